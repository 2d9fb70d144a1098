/*
 * Checks how the placeholders in a mail about received ENGDAT packages are filled, both in the
 * body and in the list of receivers. The fixture writes two package messages to disk and describes
 * them in a mail job, which `EvaluateEngdatMail` reads to replace the placeholders in place. When
 * a message cannot be read, it throws and leaves body and receivers as they were.
 */
#include "common/settings/settings.h"
#include "edi/support/edi_fixture.h"
#include "email/engdat_mail_evaluation.h"
#include "platform/files.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

/// Two received packages of version 2, written as a partner's system writes them.
class EngdatMailEvaluationTest : public EdiTest {
protected:
    // The job lists four files but only the two messages ending in `001` exist on disk. The one
    // ending in `002` and `invoice.txt` must add nothing to the file list, the text or the links.
    EngdatMailEvaluationTest() {
        Package("ENG25012409153000007002001", "cad@sender.example", "drawing.tif");
        Package("ENG25012409153000008002001", "cad@sender.example", "axle.stp");
        job.fileDir = in.native();
        job.keyCode = "ACME";
        job.files = {{"ENG25012409153000007002001", 10},
                     {"ENG25012409153000007002002", 4},
                     {"ENG25012409153000008002001", 10},
                     {"invoice.txt", 3}};
    }
    // Sender address and original file name vary; the receiver is the same in each package, which
    // lets a test see whether addresses are repeated.
    void Package(const std::string& name, const std::string& sender, const std::string& original) {
        Spit(in / name, "UNB+UNOA:1+A:OD+B:OD+250124:0915+1'UNH+1+ENGDAT:002::OD'MID+E-1+250124'"
                        "SDE+SND+++Design:::::::" +
                            sender + "'RDE+RCV+++Tooling:::::::tools@us.example'EFC+2:" + original +
                            "'TOT+2:PCE'UNT+7+1'UNZ+1+1'");
    }

    const Path in = Root() / "in";
    TMailJob job;
};

TEST_F(EngdatMailEvaluationTest, PlaceholdersTakeTheFilesTextAndAddresses) {
    // Placeholders are written in differing case here, since their names are matched without
    // regard to it.
    std::string body = "Files:\r\n%engfiles%Text:\r\n%ENGTEXT%Links: %HTTPINENG%|%HTTPIN%";
    std::vector<std::string> receivers{"boss@us.example", "%EngSend%", "%EngRecv%"};
    EvaluateEngdatMail(job, body, receivers);
    EXPECT_THAT(body, HasSubstr("Files:\r\ndrawing.tif\r\naxle.stp\r\nText:\r\n"));
    // The line of `#` separates the texts of the two packages.
    EXPECT_THAT(body, HasSubstr("\r\n\r\n########################################\r\n\r\n"));
    EXPECT_THAT(body, HasSubstr("Tooling"));
    EXPECT_THAT(body, HasSubstr("Links: |%HTTPIN%")) << "links are off: no link, and the web folder stays";
    // Both packages name the same sender and receiver, yet each address appears once, at the place
    // of its placeholder.
    EXPECT_THAT(receivers, ElementsAre("boss@us.example", "cad@sender.example", "tools@us.example"));
}

TEST_F(EngdatMailEvaluationTest, LinksPointAtTheWebInterface) {
    Settings().SetGlobalSetting("Odette|HTTP|MailPlugin|Active", true);
    Settings().SetGlobalSetting("Odette|HTTP|MailPlugin|DynURL", false);
    // The base address has no slash at its end; the expected links show that one is put in
    // between.
    Settings().SetGlobalSetting("Odette|HTTP|MailPlugin|URL", "https://gateway.example");
    std::string body = "%HTTPINENG%%httpin%";
    std::vector<std::string> receivers;
    EvaluateEngdatMail(job, body, receivers);
    // `%HTTPINENG%` gives one link for each package, each ended by a line break, while `%httpin%`
    // gives a single link to the folder without one.
    EXPECT_EQ(body, "https://gateway.example/engdat/evalengdat?file=ENG25012409153000007002001;pid=ACME\r\n"
                    "https://gateway.example/engdat/evalengdat?file=ENG25012409153000008002001;pid=ACME\r\n"
                    "https://gateway.example/partnerdb/indir?pid=ACME");
}

TEST_F(EngdatMailEvaluationTest, AnUnreadableMessageFillsNothing) {
    // Replaces only the second package. The first can still be read, so unchanged texts show that
    // nothing is filled in before all messages have been read.
    Spit(in / "ENG25012409153000008002001", "UNB+UNOA:1+A+B+250124:0915+1'UNH+1+ENGDAT:002::OD'XYZ'");
    std::string body = "%ENGFILES%";
    std::vector<std::string> receivers{"%EngSend%"};
    EXPECT_ANY_THROW(EvaluateEngdatMail(job, body, receivers));
    EXPECT_EQ(body, "%ENGFILES%");
    EXPECT_THAT(receivers, ElementsAre("%EngSend%"));
}

} // namespace
} // namespace qx5::test
