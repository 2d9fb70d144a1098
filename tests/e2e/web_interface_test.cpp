/*
 * Starts a qx5 instance with its web interface on a local port and lets a Python script act as the
 * browser. Each test prepares users, partner and settings on disk, starts the instance, runs the
 * script in one mode, and then compares the script's verdict with the upload folder, the outgoing
 * folder and the protocol. Preparation has to come before the start. Where the protocol is read
 * while the instance still runs, the test waits for the text; after the stop it reads it once.
 */
#include "common/settings/settings.h"
#include "common/startup/odette_init.h"
#include "common/support/core_fixture.h"
#include "e2e/support/instance.h"
#include "foundation/text.h"
#include "partners/register.h"
#include "partners/support/test_partner.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "platform/format.h"
#include "platform/net/blocking_tcp.h"
#include "support/files.h"
#include "support/locations.h"
#include "support/shell.h"
#include "support/wait.h"
#include "users/remote_user_db.h"
#include "web/web_settings.h"

#include <gmock/gmock.h>

#include <regex>

namespace qx5::test {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

/// `qx5` with the web interface on a port of its own, "berta" who may use it, and a partner to send to whom no
/// line leads, so that a job stays in its outgoing folder.
class WebInterface : public ::testing::Test {
protected:
    // Fills the instance's root from the test process, before the instance is started. The name,
    // password and group given to the user here must fit the credentials that Visit sends by
    // default.
    void Prepare(const std::function<void()>& more = {}) {
        CoreServices data(qx5_.Root());
        RegisterPartners(data.GetServices());
        RegisterUsers(data.GetServices());
        ASSERT_TRUE(OdetteInit().InitModule("REMOTEUSER"));
        partner_ = AddOFTPPartner("QXB", [](TOFTPPartnerEdit& record) { record.SetAddress("127.0.0.1:1"); });
        {
            TRemoteUser berta = RemoteUserDB()->CreateNewUser("berta");
            berta.SetPassword("Berta-Pw-1");
            berta.AddToGroup(std::string(kHTTPUsers));
            berta.Save();
            RemoteUserDB()->WriteToDisk();
        }
        DefineWebSettings();
        Settings().Set(kHttpActive, true);
        Settings().Set(kHttpPort, port_);
        Settings().Set(kHttpTemp, (qx5_.Root() / "webtemp").string());
        // Runs after the common settings, so a test can add to them or override them, and before
        // the restart of the services.
        if (more)
            more();
        data.Restart();
    }

    /// The visitor's run of `mode`, judged by itself.
    ShellResult Visit(const std::string& mode, const std::string& arguments = {}) {
        // Given arguments replace the default ones entirely, so a mode that needs one more value
        // repeats user, password and partner. They reach the shell unquoted, and the caller quotes
        // what needs it.
        const std::string args = arguments.empty() ? Format("berta Berta-Pw-1 %s", partner_.keyCode) : arguments;
        return Shell(Format("/usr/bin/python3 %s %s %d %s %s",
                            ShellQuote((SourceDir() / "tests/e2e/support/web_visitor.py").string()), qx5_.Address(),
                            port_, mode, args));
    }

    // Reads the file anew at each call, which lets a wait loop see lines written since the last
    // look.
    std::string Protocol() const { return Slurp(qx5_.Root() / "Log/QX-Protocol.txt"); }

    /// The files below the temporary root, with their folders.
    std::vector<std::string> TempFiles() const {
        std::vector<std::string> names;
        // The recursive iterator would throw on a folder that does not exist, so a missing one
        // counts as holding no files.
        if (!DirectoryExists(qx5_.Root() / "webtemp"))
            return names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(qx5_.Root() / "webtemp")) {
            if (entry.is_regular_file() && !entry.path().filename().string().starts_with(".qx5-web-session"))
                names.push_back(entry.path().filename().string());
        }
        // Directory order is unspecified, and the tests compare the names in sequence.
        std::ranges::sort(names);
        return names;
    }

    Instance qx5_;
    // Binding to port 0 lets the system choose a free port. The listener is a temporary that is
    // gone after this line, which leaves the port for the instance to bind.
    const int port_ = TcpListener(0).Port();
    TestPartner partner_;
};

// The sequence of a page of another site: pick the partner, upload, create the job. Without the session's token or
// with that site's Origin nothing of it happens; with the token, from the server's own pages, all of it does. What
// the web modules write is in the transfer protocol.
TEST_F(WebInterface, AForgedSequenceCreatesNoJobAndTheSameWithTheTokenDoes) {
    Prepare();
    ASSERT_TRUE(qx5_.Start()) << qx5_.Output();

    const ShellResult forged = Visit("forge");
    EXPECT_EQ(forged.exitCode, 0) << forged.output << qx5_.Output();
    EXPECT_THAT(forged.output, testing::EndsWith("ok\n"));
    EXPECT_THAT(ListFolder(partner_.outDir), IsEmpty()) << "no job";
    // The one file left shows that the genuine upload was kept while the forged requests added
    // nothing beside it.
    EXPECT_THAT(TempFiles(), testing::ElementsAre("first.txt")) << "the user's upload only";

    const ShellResult honest = Visit("honest");
    EXPECT_EQ(honest.exitCode, 0) << honest.output << qx5_.Output();
    // The job's file may appear after the script has ended, hence the wait before its content is
    // read.
    EXPECT_TRUE(WaitUntil([&] { return FileExists(partner_.outDir / "honest.txt"); })) << qx5_.Output();
    EXPECT_EQ(Slurp(partner_.outDir / "honest.txt"), "an honest order");

    // Both entries must be present in the same reading. The pattern accepts
    // "|HTTP|REQUEST|SIMPLEJOB|CREATEJOB|" as well as "|HTTP|REQUEST#2|SIMPLEJOB|CREATEJOB|".
    const auto recorded = [&] {
        const std::string protocol = Protocol();
        // A request that overlaps another of the same session is numbered ("REQUEST#2").
        static const std::regex createJob(R"(\|HTTP\|REQUEST(#\d+)?\|SIMPLEJOB\|CREATEJOB\|)");
        return std::regex_search(protocol, createJob) &&
               protocol.find("from another site (http://evil.example).") != std::string::npos;
    };
    EXPECT_TRUE(WaitUntil(recorded)) << Protocol();
    const std::string protocol = Protocol();
    for (const std::string_view line :
         {"User \"berta\" logged in.", "Rejected login attempt from user \"berta\".",
          "Refused a request to \"/odette/simplejob\" without its page's token.",
          "Refused an upload to \"/odette/tempdir\" without its page's token.", "HTTP Client: Server started"})
        EXPECT_THAT(protocol, HasSubstr(line));
    EXPECT_EQ(qx5_.Stop(), 0);
}

TEST_F(WebInterface, UploadsBeyondTheirLimitsAreRefusedBeforeAByteIsStoredAndASessionsFilesGoWithIt) {
    // One upload may take 1 MB and a session 2 MB, so the two limits can be hit separately.
    Prepare([] {
        Settings().Set(kHttpMaxUploadMB, 1);
        Settings().Set(kHttpSessionSpaceMB, 2);
    });
    ASSERT_TRUE(qx5_.Start()) << qx5_.Output();

    const ShellResult limited = Visit("limits");
    // Fatal on failure, because the rest of the test takes its input from this output.
    ASSERT_EQ(limited.exitCode, 0) << limited.output << qx5_.Output();
    EXPECT_THAT(TempFiles(), testing::ElementsAre("a.bin", "b.bin")) << "nothing of the refused ones";
    EXPECT_TRUE(WaitUntil([&] { return Protocol().find("Upload of at least") != std::string::npos; })) << Protocol();

    // The script's first line holds two words that identify its session. They are handed to the
    // logout run in place of the credentials, so that it ends this session and does not open
    // another. The size check guards the two index accesses.
    const std::vector<std::string> session = SplitStrings(limited.output.substr(0, limited.output.find('\n')), ' ');
    ASSERT_EQ(session.size(), 2U) << limited.output;
    const ShellResult logout = Visit("logout", ShellQuote(session[0]) + " " + session[1]);
    EXPECT_EQ(logout.exitCode, 0) << logout.output;
    EXPECT_THAT(TempFiles(), IsEmpty()) << "the session's files went with it";
    EXPECT_EQ(qx5_.Stop(), 0);
}

// One user who asks for more than a user's share: many logins at once, uploads at once in several sessions.
TEST_F(WebInterface, AUserStaysWithinTheSpaceOfAllTheirSessionsAndTheirNumberOfSessions) {
    // 8 << 20 is 8,388,608 bytes, the 8 MB set below as session space. Two uploads of the full 4
    // MB fill it, whereas three sessions with 8 MB each would reach 24 MB if the space were not
    // shared by the user.
    constexpr std::int64_t kSpace = 8 << 20;
    Prepare([] {
        Settings().Set(kHttpMaxUploadMB, 4);
        Settings().Set(kHttpSessionSpaceMB, 8);
        Settings().Set(kHttpSessionsPerUser, 3);
    });
    ASSERT_TRUE(qx5_.Start()) << qx5_.Output();

    const ShellResult greedy = Visit("greedy");
    EXPECT_EQ(greedy.exitCode, 0) << greedy.output << qx5_.Output();
    EXPECT_THAT(greedy.output, testing::EndsWith("ok\n"));
    std::int64_t stored = 0;
    // Counts every regular file, including the session files that TempFiles leaves out, so the
    // bound covers all that lies on disk.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(qx5_.Root() / "webtemp"))
        stored += entry.is_regular_file() ? static_cast<std::int64_t>(entry.file_size()) : 0;
    EXPECT_LE(stored, kSpace);
    // Which of the simultaneous uploads win is not fixed, so only this name is asked for.
    EXPECT_THAT(TempFiles(), testing::Contains("last.bin"));
    EXPECT_EQ(qx5_.Stop(), 0);
    const std::string protocol = Protocol();
    EXPECT_THAT(protocol, HasSubstr("User \"berta\" is logged in 3 times already"));
    EXPECT_THAT(protocol, HasSubstr("An upload of user \"berta\" was refused: with "));
}

TEST_F(WebInterface, AnUploadThatTheDiskHasNoRoomForIsRefusedBeforeAByteIsStored) {
    Prepare([] {
        // 1 << 30 megabytes are 2^50 bytes. With limits that high, neither of them refuses the
        // upload first, and the free disk space decides.
        Settings().Set(kHttpMaxUploadMB, 1 << 30);
        Settings().Set(kHttpSessionSpaceMB, 1 << 30);
    });
    ASSERT_TRUE(qx5_.Start()) << qx5_.Output();

    const ShellResult disk =
        Visit("disk", Format("berta Berta-Pw-1 %s %s", partner_.keyCode, ShellQuote(qx5_.Root().string())));
    EXPECT_EQ(disk.exitCode, 0) << disk.output << qx5_.Output();
    EXPECT_THAT(TempFiles(), testing::ElementsAre("small.bin")) << "nothing of the refused one";
    EXPECT_EQ(qx5_.Stop(), 0);
    // Read after the stop, so no wait is needed.
    EXPECT_THAT(Protocol(), HasSubstr("was refused for want of disk space"));
}

} // namespace
} // namespace qx5::test
