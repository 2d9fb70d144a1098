#include "support/files.h"
#include "support/locations.h"
#include "web/support/web_fixture.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <regex>

namespace qx5 {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

/// The page of a partner's folders, made of tags of every kind: strings found and missing, an included file whose
/// own tag is expanded and whose last tag is never closed, and actions that do not exist.
class TemplatePages : public test::WebTest {
protected:
    TemplatePages()
        : WebTest([](const Path& templates) {
              test::Spit(templates / "partnerdb/indir.xsl",
                         "<xsl:template match=\"/\" mode=\"page\" priority=\"1\"><p id=\"t\">"
                         "[<%rs::partnerdb/allpartners%>][<%rs::partnerdb/nosuch%>][<%$include:partnerdb/piece.inc%>]"
                         "[<%/partnerdb/nosuchaction%>][<%/nosuchmodule/x%>][plain]</p></xsl:template>");
              test::Spit(templates / "partnerdb/piece.inc", "in:<%rs::partnerdb/sent%>:end<%unfinished");
          }) {}
};

TEST_F(TemplatePages, EachKindOfTagYieldsItsTextAndWhatIsMissingYieldsNothingOrItsName) {
    const test::RawAnswer page = LoggedIn("ann").Get("/partnerdb/dir?pid=" + first_.keyCode);
    ASSERT_EQ(page.status, 200) << page.body;
    EXPECT_THAT(page.body, HasSubstr("<p id=\"t\">[All partners][rs::partnerdb/nosuch][in:Sent:end][][][plain]</p>"));
    EXPECT_THAT(page.body, Not(HasSubstr("unfinished")));
    EXPECT_THAT(page.body, Not(HasSubstr("<%")));
}

/// A page whose included file lies outside the templates folder, as a name with ".." would put it.
class TemplateOutside : public test::WebTest {
protected:
    TemplateOutside()
        : WebTest([](const Path& templates) {
              test::Spit(templates.parent_path() / "secret.txt", "the secret");
              test::Spit(templates / "partnerdb/indir.xsl", "<xsl:template match=\"/\" mode=\"page\" priority=\"1\">"
                                                            "<p><%$include:../secret.txt%></p></xsl:template>");
          }) {}
};

TEST_F(TemplateOutside, AnIncludeOutsideTheTemplatesFolderFailsThePageAndShowsNothingOfTheFile) {
    const test::RawAnswer page = LoggedIn("ann").Get("/partnerdb/dir?pid=" + first_.keyCode);
    EXPECT_EQ(page.status, 500);
    EXPECT_THAT(page.body, Not(HasSubstr("the secret")));
}

// The shipped sheets write each order and type out, so that they are settled once when the sheet is compiled, not
// worked out from the page ("{$order}") for every list. (The style library's own sort kept such a worked-out order in
// the sheet that every page shares: two pages sorting at once took each other's order and freed it twice, which ended
// the program, "malloc(): unaligned tcache chunk detected". Our sort works it out for its list alone.)
TEST(ShippedSheets, SortByNoOrderOrTypeThatThePageWorksOut) {
    const std::regex worksOut(R"(<xsl:sort\b[^>]*\b(order|data-type|case-order|lang)="[^"]*\{)");
    int sorts = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(test::SourceDir() / "data/http")) {
        if (entry.path().extension() != ".xsl")
            continue;
        const std::string sheet = test::Slurp(entry.path());
        for (std::size_t at = sheet.find("<xsl:sort"); at != std::string::npos; at = sheet.find("<xsl:sort", at + 1))
            ++sorts;
        EXPECT_FALSE(std::regex_search(sheet, worksOut)) << entry.path();
    }
    EXPECT_GT(sorts, 10) << "the sheets were found";
}

} // namespace
} // namespace qx5
