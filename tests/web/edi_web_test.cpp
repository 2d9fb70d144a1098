/*
 * Checks the web pages that list EDI messages, and the dates in them. The fixture starts the EDI
 * modules beside the web server and archives sample interchanges for two partners; the tests then
 * log in as different users, request the inbox or outbox with filters and search the returned HTML
 * for table cells and options. A separate test needs no server: it runs the frame's own date
 * template through xsltproc and compares the output line by line with ShownDate.
 */
#include "automation/automation_manager.h"
#include "common/startup/odette_init.h"
#include "edi/register_edi.h"
#include "edi/support/edifact_samples.h"
#include "ediprocessing/edi_auto_convert.h"
#include "ediprocessing/edi_settings.h"
#include "ediprocessing/register.h"
#include "platform/stream.h"
#include "support/files.h"
#include "support/locations.h"
#include "support/shell.h"
#include "web/modules/mod_edi.h"
#include "web/support/web_fixture.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <sstream>

namespace qx5 {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

/// The web server beside the EDI processing, whose inbox holds a DELFOR of "First" and an interchange of two DELJITs
/// of "Second", and whose outbox one DELFOR of "Second".
class EdiWeb : public test::WebTest {
protected:
    // The order counts: the shipped files and the setting are in place before the services are
    // registered, these before the modules start, and archiving needs the running modules.
    EdiWeb() {
        // Files that the base fixture has already put there are kept.
        std::filesystem::copy(test::BuildDir() / "share/qx5", Root(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
        Settings().Set(kEdiAutoConv, false);
        RegisterEdi(GetServices());
        RegisterAutomation(GetServices());
        RegisterEdiProcessing(GetServices());
        // AUTOMATION starts before EDI, and a failure of the first skips the second. EDIAutoProc
        // is tested too, because Archive dereferences it. ASSERT macros cannot be used in a
        // constructor, hence EXPECT.
        EXPECT_TRUE(OdetteInit().InitModule("AUTOMATION") && OdetteInit().InitModule("EDI") && EDIAutoProc());
        Archive(test::Interchange(test::DelforMessage("FIRST-1")), first_.keyCode, TEDIViewMode::evmInbox);
        Archive(test::Interchange(Deljit("SECOND-1") + Deljit("SECOND-2"), 2), second_.keyCode, TEDIViewMode::evmInbox);
        Archive(test::Interchange(test::DelforMessage("SECOND-OUT")), second_.keyCode, TEDIViewMode::evmOutbox);
    }
    ~EdiWeb() override {
        // Stopped in the reverse order of the start.
        OdetteInit().FinalizeModule("EDI");
        OdetteInit().FinalizeModule("AUTOMATION");
    }

    // UNT carries the number of segments including UNH and itself, here UNH, BGM, DTM and UNT, and
    // repeats the reference of UNH; both must be adjusted if a segment is added. The document
    // number has the prefix "JIT-", so a cell that holds exactly "SECOND-1" shows the message
    // reference.
    static std::string Deljit(std::string_view reference) {
        return Format("UNH+%s+DELJIT:D:96A:UN'BGM+241+JIT-%s+9'DTM+137:20240316:102'UNT+4+%s'", reference, reference,
                      reference);
    }

    // Returns void because ASSERT_NE leaves the function with a plain return. Such a failure ends
    // this call, not the constructor that made it.
    static void Archive(const std::string& data, const std::string& keyCode, TEDIViewMode box) {
        MemoryStream stream{Bytes(data)};
        ASSERT_NE(EDIAutoProc()->AddToDatabase(stream, keyCode, box), nullptr);
    }
};

TEST_F(EdiWeb, TheBoxesListTheirMessagesAndAllInAnyCaseFiltersNothing) {
    test::WebClient ann = LoggedIn("ann");
    // The partner decodes to " ALL " with a blank on each side, so trimming is covered as well as
    // case.
    const test::RawAnswer inbox = ann.Get("/edi/in?partner=%20ALL%20&msgtype=All");
    ASSERT_EQ(inbox.status, 200) << inbox.body;
    for (const char* shown : {"<td>FIRST-1</td>", "<td>SECOND-1</td>", "<td>SECOND-2</td>", "First", "Second"})
        EXPECT_THAT(inbox.body, HasSubstr(shown)) << shown;
    EXPECT_THAT(inbox.body, Not(HasSubstr("<td>SECOND-OUT</td>")));

    const test::RawAnswer outbox = ann.Get("/edi/out");
    ASSERT_EQ(outbox.status, 200);
    EXPECT_THAT(outbox.body, HasSubstr("<td>SECOND-OUT</td>"));
    EXPECT_THAT(outbox.body, Not(HasSubstr("<td>FIRST-1</td>")));
}

TEST_F(EdiWeb, APartnerAndATypeNarrowTheListAndAreShownAsChosen) {
    test::WebClient ann = LoggedIn("ann");
    const test::RawAnswer second = ann.Get("/edi/in?partner=" + second_.keyCode);
    EXPECT_THAT(second.body, HasSubstr("<td>SECOND-1</td>"));
    EXPECT_THAT(second.body, Not(HasSubstr("<td>FIRST-1</td>")));
    // The filter's select box must come back with the requested partner chosen, or the next submit
    // would lose it.
    EXPECT_THAT(second.body, HasSubstr("<option value=\"" + second_.keyCode + "\" selected>"));

    // %7C is the bar, so the value is "DELFOR|96A|": type, release and an empty last part.
    const test::RawAnswer delfor = ann.Get("/edi/in?msgtype=DELFOR%7C96A%7C");
    EXPECT_THAT(delfor.body, HasSubstr("<td>FIRST-1</td>"));
    EXPECT_THAT(delfor.body, Not(HasSubstr("<td>SECOND-1</td>")));
}

TEST_F(EdiWeb, ALimitedUserSeesOnlyThePartnersOfItsGroupsInTheListAndItsChoices) {
    test::WebClient lim = LoggedIn("lim");
    const test::RawAnswer inbox = lim.Get("/edi/in");
    ASSERT_EQ(inbox.status, 200);
    EXPECT_THAT(inbox.body, HasSubstr("<td>FIRST-1</td>"));
    // The open end of the text covers both messages of the other partner.
    EXPECT_THAT(inbox.body, Not(HasSubstr("<td>SECOND-")));
    // The choice list would give away the other partner's key even where its messages are hidden.
    EXPECT_THAT(inbox.body, Not(HasSubstr("<option value=\"" + second_.keyCode + "\"")));
    // Asking for the other partner by name gives nothing of it.
    EXPECT_THAT(lim.Get("/edi/in?partner=" + second_.keyCode).body, Not(HasSubstr("<td>SECOND-")));
}

TEST_F(EdiWeb, AGuestIsSentToLogInAndAnOverlongOrForeignFilterIsRefused) {
    const test::RawAnswer guest = Client().Get("/edi/in");
    // The exact status is left open; what counts is that the list is not delivered.
    EXPECT_NE(guest.status, 200);
    EXPECT_THAT(guest.body, Not(HasSubstr("<td>FIRST-1</td>")));
    test::WebClient ann = LoggedIn("ann");
    // 101 characters are refused as a bad request, while a short search text finds its message.
    EXPECT_EQ(ann.Get("/edi/in?fulltext=" + std::string(101, 'x')).status, 400);
    EXPECT_THAT(ann.Get("/edi/in?fulltext=FIRST").body, HasSubstr("<td>FIRST-1</td>"));
}

TEST_F(EdiWeb, TheDatesAreInTheReadersLanguage) {
    test::WebClient ann = LoggedIn("ann");
    // The same day in both forms; the language is taken from the request.
    EXPECT_THAT(ann.Get("/edi/in?lang=en").body, HasSubstr("<td class=\"num\">03/15/2024</td>"));
    EXPECT_THAT(ann.Get("/edi/in?lang=de").body, HasSubstr("<td class=\"num\">15.03.2024</td>"));
}

// The list writes its dates in the reader's form itself, once for each date, where the frame's "date" template of
// the other pages costs a row more than all the rest: both must agree, whatever the text. `xsltproc` applies the
// template as the frame holds it.
TEST(EdiListDates, AreWrittenAsTheFramesDateTemplateWritesThem) {
    const std::string frame = test::Slurp(test::SourceDir() / "data/http/templates/index.xsl");
    const std::size_t begin = frame.find("<xsl:template name=\"date\">");
    ASSERT_NE(begin, std::string::npos);
    // The search starts at the template's own beginning, since other templates close with the same
    // tag, and the end is moved behind the closing tag so that the cut piece is complete.
    const std::size_t end = frame.find("</xsl:template>", begin) + std::string_view("</xsl:template>").size();
    // Dates in several notations, with and without a time, followed by near misses such as mixed
    // separators, a one-digit month or a trailing blank. The values go into the XML without
    // escaping and are read back by line, so they must not hold markup characters or line breaks.
    const std::vector<std::string> values = {
        "2024-03-15",   "2026-12-30 00:00:00", "2026-12-30T10:00:00", "2024.03.15", "2024.03.15 08:00",
        "Invalid date", "Ungültiges Datum",    "2024-03.15",          "2024-3-15",  "2024-03-1x",
        "20240315",     "2024-03-15x",         "2024-03-15 ",         "",           "2024/03/15",
        "2024-03-15T"};
    const test::TempDir folder;
    // One stylesheet run handles all values, one output line for each. The brackets make an empty
    // result or a trailing blank visible.
    test::Spit(folder.Get() / "dates.xsl",
               "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
               "<xsl:output method=\"text\" encoding=\"UTF-8\"/><xsl:template match=\"/\"><xsl:for-each "
               "select=\"/qx5/v\">[<xsl:call-template name=\"date\"><xsl:with-param name=\"value\" select=\".\"/>"
               "</xsl:call-template>]&#10;</xsl:for-each></xsl:template>" +
                   frame.substr(begin, end - begin) + "</xsl:stylesheet>");
    for (const std::string language : {"de", "en"}) {
        std::string xml = "<qx5><session lang=\"" + language + "\"/>";
        for (const std::string& value : values)
            xml += "<v>" + value + "</v>";
        test::Spit(folder.Get() / "dates.xml", xml + "</qx5>");
        std::istringstream written(test::ShellOutput("xsltproc dates.xsl dates.xml", folder.Get()));
        // The lines come in the order of the values. If the output is too short, the line stays
        // empty and the comparison fails, because the brackets are missing.
        for (const std::string& value : values) {
            std::string line;
            std::getline(written, line);
            EXPECT_EQ(line, "[" + ShownDate(value, language == "de") + "]") << language << ": " << value;
        }
    }
}

} // namespace
} // namespace qx5
