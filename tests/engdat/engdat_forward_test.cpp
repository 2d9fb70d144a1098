/*
 * Tests the sorting rules that map a name to a target folder, and the settings file that keeps
 * them. SaveOptions stores rules that the following SetName calls are matched against, after which
 * NameFound, ForwardName and Path give the result. A new TEngForward reads the same file when it
 * is constructed, which is how the tests check what was stored and how damaged content is read.
 */
#include "common/support/core_fixture.h"
#include "engdat/engdat_forward.h"
#include "platform/files.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::ElementsAre;

class EngdatSorting : public CoreTest {
protected:
    Path SettingsFile() const { return DirMan().Decode("$DATA$\\Engpart\\EngForw.prf"); }
};

// The whole name is compared without regard to case, a part with regard to it, and "*" takes what
// is left. Thus "w" finds W as a whole name, but "xwy" does not contain "W" and falls to the star.
TEST_F(EngdatSorting, RulesAreFoundByNameThenAsPartThenByStar) {
    TEngForward forward;
    forward.SaveOptions(
        {.active = true,
         .rules = {{"W", Root() / "w"}, {"EMPTY", ""}, {"Tool", Root() / "tooling/"}, {"*", Root() / "rest"}}});
    struct Case {
        std::string value;
        bool found;
        std::string name;
        std::string path;
    };
    const std::vector<Case> cases{
        {"w", true, "W", Root() / "w/"},                 // the whole name, in other case
        {"xWy", true, "W", Root() / "w/"},               // a part, as it is written
        {"ToolShop", true, "Tool", Root() / "tooling/"}, // one trailing delimiter
        {"xwy", true, "*", Root() / "rest/"},            // a part in other case is no part
        {"empty", true, "*", Root() / "rest/"},          // a rule without a folder never matches
        {"theEMPTYone", true, "*", Root() / "rest/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        forward.SetName(c.value);
        EXPECT_EQ(forward.NameFound(), c.found);
        EXPECT_EQ(forward.ForwardName(), c.name);
        EXPECT_EQ(forward.Path(), c.path);
    }

    // A blank folder counts as none, so even the star rule fails here. ForwardName then gives back
    // the name that was asked for.
    forward.SaveOptions({.rules = {{"EMPTY", ""}, {"*", " "}}});
    for (const std::string value : {"EMPTY", "theEMPTYone", "other"}) {
        forward.SetName(value);
        EXPECT_FALSE(forward.NameFound()) << value;
        EXPECT_EQ(forward.ForwardName(), value);
    }
}

TEST_F(EngdatSorting, TheFileKeepsItsLayoutAndTrimmedRules) {
    TEngForward forward;
    forward.SaveOptions({.active = true,
                         .unpack = false,
                         .searchType = 3,
                         .rules = {{"  Design ", " $DATA$\\Sorted\\Design "}, {"Kühler", "/srv/k"}}});
    // Six bytes come before the rules: one for active, one for unpack, and searchType as four
    // bytes, lowest first, so 3 is 03 00 00 00. Each rule ends in CR LF, and "ü" is the single
    // byte FC.
    EXPECT_EQ(Slurp(SettingsFile()),
              std::string("\x01\x00\x03\x00\x00\x00", 6) + "Design=$DATA$\\Sorted\\Design\r\nK\xFChler=/srv/k\r\n");
    forward.SetName("Design");
    // The file keeps the $DATA$ placeholder; it is resolved, and the backslashes turned, when the
    // path is asked for.
    EXPECT_EQ(forward.Path(), (Root() / "Sorted/Design/").native());

    const TEngForward again;
    EXPECT_EQ(again.Settings(), forward.Settings());
    EXPECT_THAT(again.Settings().rules,
                ElementsAre(EngForwardRule{"Design", "$DATA$\\Sorted\\Design"}, EngForwardRule{"Kühler", "/srv/k"}));
}

TEST_F(EngdatSorting, MissingAndDamagedFilesGiveWhatCanBeRead) {
    EXPECT_EQ(TEngForward().Settings(), EngForwardSettings{});

    // Line ends of every kind, and a rule without "=".
    PutFile("$DATA$\\Engpart\\EngForw.prf", std::string("\x00\x01\xFF\xFF\xFF\xFF", 6) + "a=/x\nb=/y\rc\r\n");
    const EngForwardSettings read = TEngForward().Settings();
    EXPECT_FALSE(read.active);
    EXPECT_TRUE(read.unpack);
    EXPECT_EQ(read.searchType, -1);
    EXPECT_THAT(read.rules, ElementsAre(EngForwardRule{"a", "/x"}, EngForwardRule{"b", "/y"}, EngForwardRule{"c", ""}));

    // The file ends after one of the four searchType bytes. The incomplete number is dropped and
    // stays 0 instead of becoming 2, while the two flags before it are still used.
    PutFile("$DATA$\\Engpart\\EngForw.prf", std::string("\x01\x01\x02", 3));
    const EngForwardSettings cut = TEngForward().Settings();
    EXPECT_TRUE(cut.active);
    EXPECT_TRUE(cut.unpack);
    EXPECT_EQ(cut.searchType, 0);
    EXPECT_TRUE(cut.rules.empty());
}

} // namespace
} // namespace qx5::test
