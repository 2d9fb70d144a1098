#include "support/files.h"
#include "web/support/web_fixture.h"

#include <gmock/gmock.h>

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

} // namespace
} // namespace qx5
