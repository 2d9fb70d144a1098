/*
 * Tests the decisions of the partner manager apart from its page: sorting, which actions a
 * selection allows, names and visibility of SSID groups, and what a copy of a partner becomes.
 * Sorting keeps state between calls, while the other rules are static functions that judge their
 * arguments and, for groups, the partners stored at that moment. The group test therefore builds
 * up its partners step by step and asks the same question again after each change.
 */
#include "common/partners/partners.h"
#include "gui/partners/partner_manager_rules.h"
#include "gui/support/gui_fixture.h"
#include "partners/oftp_partner_edit.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class PartnerManagerRulesTest : public GuiTest {};

TEST_F(PartnerManagerRulesTest, TheSortColumnTurnsRoundWhenChosenAgain) {
    PartnerManagerRules rules;
    EXPECT_TRUE(rules.Before("alpha", "Beta")) << "without regard to case";
    // The rules start on column 0 ascending, so this first call already chooses the same column
    // again and turns the order round.
    rules.SortBy(0);
    EXPECT_TRUE(rules.Descending());
    EXPECT_TRUE(rules.Before("Beta", "alpha"));
    rules.SortBy(2);
    EXPECT_EQ(rules.SortColumn(), 2);
    EXPECT_FALSE(rules.Descending()) << "another column starts ascending";
}

TEST_F(PartnerManagerRulesTest, TheActionsFollowTheSelection) {
    const TPartnerInfo oftp2{.keyCode = "A", .typ = TPartnerType::ptOFTP2};
    const TPartnerInfo isdn{.keyCode = "B", .typ = TPartnerType::ptOFTP_ISDN};
    const TPartnerInfo sftp{.keyCode = "C", .typ = TPartnerType::ptSFTP};
    // The first argument is the selected partner or null, the second tells whether a group is
    // selected. Null with false means that neither is, and then even Edit is closed.
    const PartnerActionStates forTls = PartnerManagerRules::ActionStates(&oftp2, false);
    EXPECT_TRUE(forTls.copyEnabled);
    EXPECT_TRUE(forTls.sendsEnabled);
    EXPECT_EQ(forTls.editCaption, "Edit partner");
    EXPECT_FALSE(PartnerManagerRules::ActionStates(&isdn, false).sendsEnabled) << "contact data goes over TCP";
    EXPECT_FALSE(PartnerManagerRules::ActionStates(&sftp, false).copyEnabled) << "only OFTP partners are copied";
    EXPECT_TRUE(PartnerManagerRules::ActionStates(&isdn, false).copyEnabled);
    const PartnerActionStates forGroup = PartnerManagerRules::ActionStates(nullptr, true);
    EXPECT_EQ(forGroup.editCaption, "Edit SSID group");
    EXPECT_EQ(forGroup.removeHint, "Delete the selected SSID group");
    EXPECT_FALSE(forGroup.copyEnabled);
    EXPECT_FALSE(PartnerManagerRules::ActionStates(nullptr, false).editEnabled);
}

TEST_F(PartnerManagerRulesTest, GroupsHaveUniqueNamesAndHideWhenAllTheirMembersAreDisabled) {
    // Groups and partners share one set of names, compared without regard to case: "werk" meets
    // the partner "Werk", which is no group.
    EXPECT_EQ(PartnerManagerRules::GroupNameFault("werk"),
              "A SSID group or partner named \"werk\" already exists. Group names have to be unique.");
    EXPECT_EQ(PartnerManagerRules::GroupNameFault(""), "SSID group names cannot be emtpy");
    const std::string nord = Partners().AddGroup("Nord");
    Partners().SaveGroups();
    // The second argument is the key code of the group being renamed. It leaves that group out of
    // the comparison, so a change of case alone is no clash with itself.
    EXPECT_FALSE(PartnerManagerRules::GroupNameFault("NORD", nord)) << "its own name in other letter case";
    EXPECT_EQ(PartnerManagerRules::ProposedGroupName(), "New SSID group");
    Partners().AddGroup("New SSID group");
    EXPECT_EQ(PartnerManagerRules::ProposedGroupName(), "New SSID group (2)");

    // The answer for the same group changes with its members: none, so it is shown; the disabled
    // "Alt" alone, so it is hidden; then the enabled "Lager" as well, so it is shown again.
    EXPECT_FALSE(PartnerManagerRules::HidesGroup(nord)) << "an empty group stays in sight";
    const TestPartner alt = AddOFTPPartner("Alt", [&](TOFTPPartnerEdit& p) {
        p.SetGroup(nord);
        p.SetEnabled(false);
    });
    EXPECT_TRUE(PartnerManagerRules::HidesGroup(nord));
    // "Alt" is the sole member of "Nord" at this point, so removing it takes the group along.
    // "Werk" belongs to no group and can't be the last of one.
    EXPECT_THAT(PartnerManagerRules::RemovalOf(*Partners().FindPartner(alt.keyCode)).text,
                HasSubstr("the group Nord will be deleted as well"));
    EXPECT_FALSE(PartnerManagerRules::RemovalOf(*Partners().FindPartner(partner_.keyCode)).lastOfGroup);
    AddOFTPPartner("Lager", [&](TOFTPPartnerEdit& p) { p.SetGroup(nord); });
    EXPECT_FALSE(PartnerManagerRules::HidesGroup(nord));

    EXPECT_FALSE(PartnerManagerRules::CanJoin(*Partners().FindPartner(alt.keyCode), nord)) << "already a member";
    EXPECT_TRUE(PartnerManagerRules::CanJoin(*Partners().FindPartner(partner_.keyCode), nord));
    EXPECT_THAT(PartnerManagerRules::GroupConflictText({TFitsInGroup::figWrongSSID}), HasSubstr("different SSID."));
    EXPECT_THAT(PartnerManagerRules::GroupConflictText({TFitsInGroup::figWrongConnectionType}),
                HasSubstr("different connection type."));
}

TEST_F(PartnerManagerRulesTest, ACopyOffersItsOwnConnectionTypeFirst) {
    std::vector<std::string> captions;
    for (const TTaskDialogOption& option : PartnerManagerRules::CopyTypeOptions(TPartnerType::ptOFTP_TCP))
        captions.push_back(option.caption);
    EXPECT_THAT(captions, ElementsAre("Keep connection type (OFTP/TCP)", "Change to OFTP/ISDN", "Change to OFTP2"));

    // The arguments are the name, the present mode, the present type and the type chosen. The same
    // type gives "(Copy)" and keeps the mode; another type lends its caption to the name, sets the
    // mode that goes with it and reports modeChanged. The parentheses around the expected value
    // keep the commas in its braces from splitting the macro's arguments.
    EXPECT_EQ(PartnerManagerRules::CopyOf("Werk", OftpMode::tcp, TPartnerType::ptOFTP_TCP, TPartnerType::ptOFTP_TCP),
              (PartnerCopy{.name = "Werk (Copy)", .mode = OftpMode::tcp}));
    EXPECT_EQ(PartnerManagerRules::CopyOf("Werk", OftpMode::tcp, TPartnerType::ptOFTP_TCP, TPartnerType::ptOFTP2),
              (PartnerCopy{.name = "Werk (OFTP2)", .mode = OftpMode::tls, .modeChanged = true}));
    EXPECT_EQ(PartnerManagerRules::CopyOf("Werk", OftpMode::tls, TPartnerType::ptOFTP2, TPartnerType::ptOFTP_ISDN),
              (PartnerCopy{.name = "Werk (OFTP/ISDN)", .mode = OftpMode::isdn, .modeChanged = true}));
}

} // namespace
} // namespace qx5::test
