/*
 * Drives PartnerWizardSteps, the page logic of the partner wizard, without opening a form. A test
 * picks a method, hands typed values to Next() and reads the step that comes back: a next page, a
 * refusal with box and fault text, or the finish. The object keeps the current page, the chosen
 * method and an imported document, while the typed values stay with the test and are passed in
 * again on later calls. Pages can also be entered directly through GoTo(), once a method is
 * chosen.
 */
#include "common/settings/general_settings.h"
#include "common/settings/settings.h"
#include "gui/partner_wizard/partner_wizard_steps.h"
#include "gui/support/gui_fixture.h"
#include "platform/files.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using Page = PartnerWizardPage;
using Box = PartnerWizardBox;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;

class PartnerWizardStepsTest : public GuiTest {
protected:
    PartnerWizardStepsTest() {
        Settings().Set(kBaseIn, (Root() / "BaseIn").native());
        Settings().Set(kBaseOut, (Root() / "BaseOut").native());
    }

    /// A partner typed in full, without widgets.
    NewPartnerResult Typed() const {
        // These values pass the pages that the tests walk through, so a case needs to spoil only
        // what it is about. The blanks around the name are deliberate: the summary is expected to
        // show "Gamma".
        return {.numberOrHost = "gamma.example.com",
                .name = " Gamma ",
                .ssid = ToAnsi("O0013GAMMA"),
                .sfid = ToAnsi("O0013GAMMA"),
                .ownPassword = ToAnsi("OWN"),
                .partnerPassword = ToAnsi("PARTNER"),
                .inDir = (Root() / "in").native(),
                .outDir = (Root() / "out").native()};
    }
};

TEST_F(PartnerWizardStepsTest, EachKindOfPartnerByHandTakesItsPages) {
    struct Case {
        int button;
        std::vector<Page> pages; ///< from the name page to the last
    };
    // Buttons 1 and 2 take the same pages, 3 swaps the address page for the ISDN one, and 4 goes
    // from the name straight to the directories.
    for (const Case& c : {Case{1, {Page::name, Page::tcp, Page::odetteCodes, Page::passwords, Page::directories}},
                          Case{2, {Page::name, Page::tcp, Page::odetteCodes, Page::passwords, Page::directories}},
                          Case{3, {Page::name, Page::isdn, Page::odetteCodes, Page::passwords, Page::directories}},
                          Case{4, {Page::name, Page::directories}}}) {
        PartnerWizardSteps steps;
        ASSERT_EQ(steps.ChooseMethod(c.button), PartnerWizardSteps::Method::byHand);
        NewPartnerResult typed = Typed();
        // Typed() holds a host name, so the ISDN way gets a number instead.
        if (c.button == 3)
            typed.numberOrHost = "004989123456";
        // Next() reports only the page it moves to, so the starting page is put in by hand. The
        // finishing step carries no new page and is not recorded.
        std::vector<Page> seen{steps.Current()};
        for (PartnerWizardStep step = steps.Next(typed); !step.finish; step = steps.Next(typed)) {
            // Without this stop a refusal would dereference an empty page, and the loop would
            // never reach the finish.
            ASSERT_TRUE(step.page) << step.fault;
            seen.push_back(*step.page);
        }
        EXPECT_EQ(seen, c.pages) << c.button;
        // Back walks the same way home.
        for (auto page = c.pages.rbegin() + 1; page != c.pages.rend(); ++page) {
            // Back() only names the previous page and GoTo() makes the move. The finishing Next()
            // stays on the last page, so the expected pages begin with the last but one.
            steps.GoTo(steps.Back());
            EXPECT_EQ(steps.Current(), *page) << c.button;
        }
        EXPECT_EQ(steps.Back(), Page::method);
    }
    // A fresh object for each value keeps one choice from influencing the next.
    for (int closing : {5, 6, 7})
        EXPECT_EQ(PartnerWizardSteps().ChooseMethod(closing), PartnerWizardSteps::Method::closeNow);
    EXPECT_EQ(PartnerWizardSteps().ChooseMethod(0), PartnerWizardSteps::Method::chooseDocument);
}

TEST_F(PartnerWizardStepsTest, ARefusalNamesTheBoxToMend) {
    struct Case {
        Page page;
        std::function<void(NewPartnerResult&)> typo;
        Box box;
        std::string fault;
    };
    const std::vector<Case> cases{
        {Page::name, [](NewPartnerResult& t) { t.name = "  "; }, Box::name, "The name cannot be empty!"},
        {Page::tcp, [](NewPartnerResult& t) { t.numberOrHost = " "; }, Box::host,
         "You must enter a host or IP address."},
        {Page::tcp, [](NewPartnerResult& t) { t.numberOrHost = "host:99999"; }, Box::host, "port"},
        {Page::isdn, [](NewPartnerResult& t) { t.numberOrHost = ""; }, Box::number, "You must enter an ISDN number!"},
        {Page::odetteCodes, [](NewPartnerResult& t) { t.ssid = ToAnsi("O"); }, Box::ssid,
         "cannot identify the partner"},
        {Page::odetteCodes,
         [](NewPartnerResult& t) {
             // The flag is set together with the code, and the fault must then point at the SFID
             // box although the SSID is still good.
             t.differentSfid = true;
             t.sfid = ToAnsi("O 13");
         },
         Box::sfid, "SFID"},
        {Page::passwords, [](NewPartnerResult& t) { t.ownPassword = ToAnsi(" "); }, Box::ownPassword,
         "The password must contain at least 1 character!"},
        {Page::passwords, [](NewPartnerResult& t) { t.partnerPassword = {}; }, Box::partnerPassword,
         "The password must contain at least 1 character!"},
        {Page::directories, [](NewPartnerResult& t) { t.outDir = t.inDir; }, Box::incoming, "must be different"},
    };
    for (const Case& c : cases) {
        PartnerWizardSteps steps;
        // The method must fit the page: the ISDN page belongs to button 3, the other pages here to
        // button 2. GoTo() then skips the earlier pages, so the refusal comes from the page under
        // test.
        steps.ChooseMethod(c.page == Page::isdn ? 3 : 2);
        steps.GoTo(c.page);
        NewPartnerResult typed = Typed();
        c.typo(typed);
        const PartnerWizardStep step = steps.Next(typed);
        EXPECT_TRUE(step.Refused()) << static_cast<int>(c.page);
        EXPECT_EQ(step.box, c.box) << step.fault;
        EXPECT_THAT(step.fault, HasSubstr(c.fault));
        EXPECT_EQ(steps.Current(), c.page) << "the page stays";
    }
    // The last case has a usable incoming path and fails only because both paths are equal, so the
    // comparison has to come before any folder is made.
    EXPECT_FALSE(DirectoryExists(Root() / "in")) << "nothing made for a refusal";
}

TEST_F(PartnerWizardStepsTest, TheAddressTakenAndTheSummaryFollowThePages) {
    PartnerWizardSteps steps;
    steps.ChooseMethod(2);
    NewPartnerResult typed = Typed();
    steps.Next(typed);
    // The summary lists what the pages before the current one gave, so neither host nor codes
    // appear yet, although `typed` already holds them.
    EXPECT_THAT(steps.Summary(typed), ElementsAre(Pair("Name:", "Gamma"))) << "the address page shows the name";
    typed.numberOrHost = " gamma.example.com:7000 ";
    steps.Next(typed);
    // The steps keep their own trimmed copy; `typed` still has the blanks.
    EXPECT_EQ(steps.NumberOrHost(), "gamma.example.com:7000");
    steps.Next(typed);
    steps.Next(typed);
    ASSERT_EQ(steps.Current(), Page::directories);
    EXPECT_EQ(steps.NextCaption(), "Finish");
    // Passwords appear as eight stars whatever their length: "OWN" has three characters and
    // "PARTNER" seven.
    EXPECT_THAT(steps.Summary(typed),
                ElementsAre(Pair("Name:", "Gamma"), Pair("Host / IP address:", "gamma.example.com:7000"),
                            Pair("SSID:", "O0013GAMMA"), Pair("SFID:", "O0013GAMMA"), Pair("Own password:", "********"),
                            Pair("Partner password:", "********")));
    EXPECT_TRUE(steps.Next(typed).finish);
    EXPECT_TRUE(DirectoryExists(Root() / "in"));
    EXPECT_TRUE(DirectoryExists(Root() / "out"));

    // A passive partner keeps no host.
    PartnerWizardSteps passive;
    passive.ChooseMethod(2);
    passive.GoTo(Page::tcp);
    // `typed` still holds the host with port 7000, so the empty result below comes from the
    // passive flag and not from missing input.
    typed.passive = true;
    EXPECT_EQ(passive.Next(typed).page, Page::odetteCodes);
    EXPECT_EQ(passive.NumberOrHost(), "");
    EXPECT_THAT(passive.Summary(typed), ElementsAre(Pair("Name:", "Gamma"), Pair("No active connections allowed", "")));
}

TEST_F(PartnerWizardStepsTest, TheMethodPageForgetsTheDocument) {
    PartnerWizardSteps steps;
    auto setup = std::make_shared<TOFTPCommSetup>();
    // Import() returns the fault text, or nullopt on success. The same setup object is filled
    // below and imported again.
    EXPECT_TRUE(steps.Import(setup, true)) << "a document without connections is refused";
    EXPECT_EQ(steps.Current(), Page::method);
    setup->odetteID = ToAnsi("O0013BETA");
    setup->inboundConnections[TL3Type::l3tTCPIP] = {.serverHost = "oftp.beta.example", .port = 3305};
    ASSERT_EQ(steps.Import(setup, true), std::nullopt);
    EXPECT_EQ(steps.Current(), Page::station);
    EXPECT_TRUE(steps.Next(Typed()).Refused()) << "no station chosen";
    // This document has no sub-station; -1 stands for the station itself, and sub-stations count
    // from 0.
    steps.ChooseStations({{TL3Type::l3tTCPIP, -1}});
    const PartnerWizardStep step = steps.Next(Typed());
    ASSERT_EQ(step.page, Page::name);
    ASSERT_TRUE(step.defaults);
    EXPECT_EQ(step.defaults->host, "oftp.beta.example");
    // Only asked, not followed by GoTo(), so the steps are still on the name page for the next
    // line. After an import the way back leads to the stations instead of the method page.
    EXPECT_EQ(steps.Back(), Page::station);
    EXPECT_EQ(steps.Next(Typed()).page, Page::passwords) << "a document names the address and the codes";
    // Returning to the method page drops both the setup and the chosen stations, so a later choice
    // by hand cannot pick up values of the document.
    steps.GoTo(Page::method);
    EXPECT_FALSE(steps.Setup());
    EXPECT_TRUE(steps.Stations().empty());
}

} // namespace
} // namespace qx5::test
