/*
 * Checks the text of finished pages as a browser would get them: sort order, dates and numbers in
 * the session's language, error texts and notices. Each test prepares files or messages on disk,
 * logs a client in to the running server and searches the returned HTML. A "lang" parameter
 * changes the language of the session, so later requests of the same client depend on earlier
 * ones. The second fixture adds the EDI processing to the first and fills its inbox with generated
 * messages.
 */
#include "automation/automation_manager.h"
#include "common/folders/dir_manager.h"
#include "common/startup/odette_init.h"
#include "edi/register_edi.h"
#include "edi/support/edifact_samples.h"
#include "ediprocessing/edi_auto_convert.h"
#include "ediprocessing/edi_settings.h"
#include "ediprocessing/register.h"
#include "foundation/text.h"
#include "platform/files.h"
#include "remote/message_hub.h"
#include "support/files.h"
#include "support/locations.h"
#include "web/modules/mod_odette.h"
#include "web/support/web_fixture.h"

#include <chrono>
#include <filesystem>

namespace qx5 {
namespace {

using test::RawAnswer;
using test::WebClient;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

class WebPages : public test::WebTest {
protected:
    /// A file in the first partner's incoming folder, dated 2026-12-`day` 10:00 local time.
    void Received(const std::string& name, int day) {
        const Path file = first_.inDir / name;
        test::Spit(file, name);
        // tm counts months from 0 and years from 1900, so 11 and 126 stand for December 2026.
        std::tm when{.tm_sec = 0, .tm_min = 0, .tm_hour = 10, .tm_mday = day, .tm_mon = 11, .tm_year = 126};
        // A negative value lets mktime find out itself whether daylight saving time applies, so
        // the hour stays 10 local time in any time zone.
        when.tm_isdst = -1;
        const auto time = std::chrono::system_clock::from_time_t(std::mktime(&when));
        std::filesystem::last_write_time(file, std::chrono::file_clock::from_sys(time));
    }

    /// The names in the order the page shows them.
    static std::vector<std::string> Order(const std::string& page, const std::vector<std::string>& names) {
        // The position comes first in the pair, so sorting the pairs sorts the names by where they
        // stand. A name counts only as the whole text of an element: looking for ">M1<" does not
        // hit "M1.edi". A name that is not found has the position npos, the largest value, and so
        // moves to the end, marked as missing. The comparison with the expected order then fails
        // and says which name is absent.
        std::vector<std::pair<std::size_t, std::string>> found;
        for (const std::string& name : names)
            found.emplace_back(page.find(">" + name + "<"), name);
        std::ranges::sort(found);
        std::vector<std::string> order;
        for (const auto& [at, name] : found)
            order.push_back(at == std::string::npos ? "missing " + name : name);
        return order;
    }
};

TEST_F(WebPages, APartnersFolderIsSortedAsAskedAndItsDatesAreWrittenInTheSessionsLanguage) {
    // The newest file has the first name: a.txt is of the 31st, b.txt of the 30th and c.txt of the
    // 29th. Names ascending and dates descending therefore give the same order.
    Received("b.txt", 30);
    Received("c.txt", 29);
    Received("a.txt", 31);
    WebClient ann = LoggedIn("ann");
    const std::string dir = "/partnerdb/dir?pid=" + first_.keyCode;
    using Names = std::vector<std::string>;
    const struct {
        std::string sortby;
        Names order;
    } cases[] = {
        {"", {"a.txt", "b.txt", "c.txt"}},      {"dated", {"a.txt", "b.txt", "c.txt"}},
        {"datea", {"c.txt", "b.txt", "a.txt"}}, {"namea", {"a.txt", "b.txt", "c.txt"}},
        {"named", {"c.txt", "b.txt", "a.txt"}}, {"nonsense", {"a.txt", "b.txt", "c.txt"}},
    };
    for (const auto& [sortby, order] : cases) {
        // An empty case leaves the parameter out altogether, while "nonsense" sends an unknown
        // value; both must give the default order.
        const RawAnswer page = ann.Get(dir + (sortby.empty() ? "" : "&sortby=" + sortby));
        ASSERT_EQ(page.status, 200) << sortby;
        EXPECT_EQ(Order(page.body, order), order) << sortby;
    }
    const RawAnswer byName = ann.Get(dir + "&sortby=namea");
    // The page was sorted by name ascending, so the link in that heading has to ask for the
    // descending order.
    EXPECT_THAT(byName.body, HasSubstr("sortby=named\"")) << "the heading of the sorted column turns the order round";

    const RawAnswer english = ann.Get(dir + "&lang=en");
    EXPECT_THAT(english.body, HasSubstr("12/31/2026 10:00:00"));
    const RawAnswer german = ann.Get(dir + "&lang=de");
    EXPECT_THAT(german.body, HasSubstr("31.12.2026 10:00:00"));
    // The date must not appear with the year first in any part of the page.
    EXPECT_THAT(german.body, Not(HasSubstr("2026.12.31")));
    // This request names no language and still gets German dates, because the session remembers
    // the "lang=de" of the request before.
    const RawAnswer overview = ann.Get("/partnerdb/dir");
    EXPECT_THAT(overview.body, HasSubstr("31.12.2026 10:00:00")) << "the newest file of the partner";
}

TEST_F(WebPages, NotFoundNamesThePathAsAskedAndAModulesOwnTextStandsAlone) {
    WebClient ann = LoggedIn("ann");
    const RawAnswer page = ann.Get("/no/such/page");
    EXPECT_EQ(page.status, 404);
    EXPECT_THAT(page.body, HasSubstr(">Resource \"/no/such/page\" not found<"));
    const RawAnswer file = ann.Get("/partnerdb/get?pid=" + first_.keyCode + "&file=missing.txt");
    EXPECT_EQ(file.status, 404);
    // The module's message has to fill its element alone, without the "Resource ... not found"
    // wording that surrounds a path.
    EXPECT_THAT(file.body, HasSubstr(">No such file<"));
    const RawAnswer german = ann.Get("/no/such/page?lang=de"); // as the language link of its frame asks

    EXPECT_THAT(german.body, HasSubstr("404: Datei nicht gefunden</h1>")) << "the caption in the session's language";
    EXPECT_THAT(german.body, HasSubstr(">Ressource \"/no/such/page\" nicht gefunden<")) << "and the text";
    // Asked again without "lang", the same file now gets the German text, since the session kept
    // the language.
    EXPECT_THAT(ann.Get("/partnerdb/get?pid=" + first_.keyCode + "&file=missing.txt").body,
                HasSubstr(">Datei nicht vorhanden<"));
    // Tr without a session's language must not be affected by what a visitor chose, or logs and
    // windows of the operator would change with it.
    EXPECT_EQ(Tr("No such file"), "No such file") << "the operator's language stays";
}

TEST_F(WebPages, APasswordWithASignNoPasswordHoldsIsToldOnItsForm) {
    // The three bytes are the euro sign in UTF-8; the forms below send the same bytes as
    // %E2%82%AC.
    const std::string notice = "not \"\xe2\x82\xac\" or other signs";
    WebClient guest = Client();
    // The first request brings the session cookie, which the client then sends along with the
    // login.
    guest.Get("/");
    const RawAnswer login = guest.Post("/user/login", "user=ann&pass=pw+w%E2%82%ACrd");
    // A successful login answers with a redirect, so status 200 means that the form came back.
    EXPECT_EQ(login.status, 200);
    EXPECT_THAT(login.body, HasSubstr(notice));
    EXPECT_THAT(login.body, HasSubstr("name=\"pass\"")) << "the login form again";
    EXPECT_TRUE(Log().Contains("Rejected login attempt from user \"ann\"."));

    WebClient ann = LoggedIn("ann");
    // The old password is right and the new ones are equal, so the sign is the only reason left to
    // refuse the change.
    const RawAnswer change = ann.Post("/user/dochangepw", "oldpw=pw+word&newpw1=%E2%82%AC&newpw2=%E2%82%AC");
    EXPECT_EQ(change.status, 200);
    EXPECT_THAT(change.body, HasSubstr(notice));
    EXPECT_THAT(change.body, HasSubstr("name=\"newpw1\""));
    // This other notice would send the user looking for a typing error that is not there.
    EXPECT_THAT(change.body, Not(HasSubstr("The new passwords are empty or differ.")));
    // A new client has to log in with the old password, which shows that the refused change stored
    // nothing. Login puts the password into the form as it is given, here with a plain space.
    EXPECT_TRUE(Client().Login("ann", "pw word")) << "the password stays";
}

TEST_F(WebPages, TheMessageBoxShowsItsStatesInTheReadersLanguageWhicheverTheyWereWrittenIn) {
    // The file is named after its user. Each row holds its state as written text: the first in
    // English, the second in German and the third in words that are no known state. The page has
    // to recognise a state in either language before it can show it in the reader's.
    test::Spit(DirMan().Decode(std::string(kMessageBoxFolder)) / "ann.msg",
               "\"2026-12-30 08:00:00\",Acme,1,FILE1,\"Start sending\",\r\n"
               "\"2026-12-30 09:00:00\",Acme,2,FILE2,\"Empfang gestartet\",\r\n"
               "\"2026-12-30 10:00:00\",Acme,3,FILE3,\"Something else\",\r\n");
    ClientServerMessages().SetActive(true); // takes in the users made since the start
    WebClient ann = LoggedIn("ann");
    const RawAnswer german = ann.Get("/sysmsgs/msgbox?action=all&lang=de");
    EXPECT_THAT(german.body, HasSubstr("<td>Senden gestartet</td>"));
    EXPECT_THAT(german.body, HasSubstr("<td>Empfang gestartet</td>"));
    EXPECT_THAT(german.body, HasSubstr("<td>Something else</td>")) << "a text of its own stands as written";
    EXPECT_THAT(german.body, HasSubstr("30.12.2026 08:00:00"));
    const RawAnswer english = ann.Get("/sysmsgs/msgbox?action=all&lang=en");
    EXPECT_THAT(english.body, HasSubstr("<td>Start sending</td>"));
    // Stored in German and asked for in English, this row proves the translation back; the German
    // page alone could have copied it.
    EXPECT_THAT(english.body, HasSubstr("<td>Start receiving</td>"));
    EXPECT_THAT(english.body, HasSubstr("12/30/2026 09:00:00"));
}

TEST(FileSizes, BytesAreWholeAndLargerUnitsHaveTwoDecimalsInTheSessionsLanguage) {
    using Shown = std::pair<std::string, std::string>;
    // 1024 is still written in bytes and 1536 already as 1.50 KB. Whole bytes get the language's
    // grouping mark, as in 1,024 and 1.024, larger units its decimal mark. The last case needs a
    // 64-bit literal, because 5 << 30 does not fit into an int.
    const struct {
        std::int64_t bytes;
        std::string_view language;
        Shown shown;
    } cases[] = {
        {0, "en", {"0", "B"}},           {150, "en", {"150", "B"}},         {1024, "en", {"1,024", "B"}},
        {1024, "de", {"1.024", "B"}},    {1536, "en", {"1.50", "KB"}},      {1536, "de", {"1,50", "KB"}},
        {3 << 20, "de", {"3,00", "MB"}}, {5LL << 30, "en", {"5.00", "GB"}},
    };
    for (const auto& [bytes, language, shown] : cases)
        EXPECT_EQ(SizeForDisplay(bytes, language), shown) << bytes << " " << language;
}

/// The pages with the EDI processing running beside the server.
class WebEdiPages : public WebPages {
protected:
    WebEdiPages() {
        // The base class has already filled the root folder and started the server, so files that
        // exist are kept and only the rest is added.
        std::filesystem::copy(test::BuildDir() / "share/qx5", Root(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
        RegisterEdi(GetServices());
        // Set before the EDI module starts, so that received files are not converted automatically
        // during a test.
        Settings().Set(kEdiAutoConv, false);
        RegisterAutomation(GetServices());
        RegisterEdiProcessing(GetServices());
        // A failed expectation would let the constructor go on, and the tests would then use a
        // null EDIAutoProc. The exception stops the test here and carries the logged errors along.
        if (!OdetteInit().InitModule("AUTOMATION") || !OdetteInit().InitModule("EDI") || !EDIAutoProc())
            throw Exception("The EDI processing did not start: " + JoinStrings(Log().Errors(), "; "));
    }
    ~WebEdiPages() override {
        // The modules end in the reverse order of their start. This runs before the base
        // destructor, so the server is still there.
        OdetteInit().FinalizeModule("EDI");
        OdetteInit().FinalizeModule("AUTOMATION");
    }

    /// A received file of DELFORs with these references from the partner, named after the first.
    void Received(const std::vector<std::string>& references, const std::string& keyCode) {
        std::string messages;
        for (const std::string& each : references)
            messages += test::DelforMessage(each);
        const std::string& reference = references.front();
        MemoryStream stream{Bytes(test::Interchange(messages, static_cast<int>(references.size())))};
        // The archive reports failure by a null item, which must not reach SetAction below.
        TMsgListItem* item = EDIAutoProc()->AddToDatabase(stream, keyCode, TEDIViewMode::evmInbox);
        if (!item)
            throw Exception("not archived");
        EDIAutoProc()->MsgList_In().BeginUpdate();
        // The source action gives the item the time and the file name that the list shows:
        // references M1 and M4 become two messages of one "M1.edi", dated 30 December 2026 at
        // midnight.
        item->SetAction(TActionKind::source, 1, DateTime::From({2026, 12, 30}),
                        (Root() / "edi/in" / reference).string() + ".edi");
        EDIAutoProc()->MsgList_In().EndUpdate();
    }
};

TEST_F(WebEdiPages, TheEdiListIsSortedByTheColumnItNames) {
    // Received in the order M2, M3, M1 with M4, so that no expected order can come about just
    // because the list was left unsorted.
    Received({"M2"}, first_.keyCode);
    Received({"M3"}, second_.keyCode);
    Received({"M1", "M4"}, first_.keyCode);
    WebClient ann = LoggedIn("ann");
    // By partner, M3 of "Second" stands apart from the three of "First"; by file, M4 goes with M1 in "M1.edi".
    using Names = std::vector<std::string>;
    // Messages of the same partner or the same file are equal for that column, and their order
    // among themselves is left open. Each case therefore lists only messages whose order the
    // column decides, for example M4 before M2 by file, since "M1.edi" comes before "M2.edi".
    const struct {
        std::string sortby;
        Names order;
    } cases[] = {
        {"messageno_asc", {"M1", "M2", "M3", "M4"}},
        {"messageno_dsc", {"M4", "M3", "M2", "M1"}},
        {"partner_asc", {"M1", "M3"}},
        {"partner_asc", {"M4", "M3"}},
        {"partner_dsc", {"M3", "M1"}},
        {"partner_dsc", {"M3", "M2"}},
        {"filename_asc", {"M1", "M2", "M3"}},
        {"filename_asc", {"M4", "M2"}},
        {"filename_dsc", {"M3", "M2", "M4"}},
    };
    for (const auto& [sortby, order] : cases) {
        const RawAnswer page = ann.Post("/edi/in", "partner=all&msgtype=all&fulltext=&sortby=" + sortby);
        ASSERT_EQ(page.status, 200) << sortby;
        EXPECT_EQ(Order(page.body, order), order) << sortby;
        EXPECT_THAT(page.body, HasSubstr("<button type=\"submit\" name=\"sortby\" value=\"" + sortby + "\""))
            << "filtering keeps the sort";
    }
    // %7C is the encoded "|", so the server receives "DELFOR|96A|" and has to mark exactly this
    // option as selected.
    const RawAnswer filtered = ann.Post("/edi/in", "msgtype=DELFOR%7C96A%7C&partner=all&fulltext=");
    EXPECT_THAT(filtered.body, HasSubstr("<td>EDIFACT DELFOR 96A</td>")) << "the type as the window names it";
    EXPECT_THAT(filtered.body, HasSubstr("<option value=\"DELFOR|96A|\" selected>EDIFACT DELFOR 96A</option>"));
    // No sort is asked for here, so only the presence of the messages is checked and not their
    // order.
    EXPECT_THAT(Order(filtered.body, {"M1", "M2", "M3"}), Not(Contains(StartsWith("missing"))));
    EXPECT_THAT(filtered.body, HasSubstr("<td>M1.edi</td>"));
    // The source was stored with its full path below the root folder; the page may show no more
    // than the file name.
    EXPECT_THAT(filtered.body, Not(HasSubstr(Root().string()))) << "no folder of the server";
    const RawAnswer german = ann.Get("/edi/in?lang=de");
    EXPECT_THAT(german.body, HasSubstr("15.03.2024"));
    EXPECT_THAT(german.body, HasSubstr("30.12.2026 00:00:00")) << "the time the file came";
    EXPECT_THAT(german.body, Not(HasSubstr("2024-03-15")));
}

} // namespace
} // namespace qx5
