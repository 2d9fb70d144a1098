/*
 * Tests the rules behind the OFTP partner form without opening the form itself: record format and
 * line feeds, protocol level, charset conflict, the list of fixed file names and the checks that
 * run on OK. The first tests drive plain rule objects with calls in the order an operator's clicks
 * would cause, so later expectations in a test depend on the earlier calls. The tests of the OK
 * checks load a stored partner into a set of values, change some of them and pass them through the
 * steps until one gives a fault. Questions raised on the way take the answers laid in beforehand
 * through Dialogs(), in the order of asking.
 */
#include "common/partners/partners.h"
#include "foundation/text.h"
#include "gui/partners/oftp_charset_conflict.h"
#include "gui/partners/oftp_file_rules.h"
#include "gui/partners/oftp_fix_name_list.h"
#include "gui/partners/oftp_ok_checks.h"
#include "gui/partners/oftp_protocol_rules.h"
#include "gui/support/gui_fixture.h"
#include "partners/oftp_partner_edit.h"
#include "partners/sx_id.h"
#include "security/support/security_fixture.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(OftpFileRulesTest, VariableRecordsForceLineFeedsAndTheOwnChoiceComesBack) {
    OftpFileRules rules;
    rules.Load(false, false); // a partner with variable records, which has not chosen line feeds itself
    EXPECT_FALSE(rules.FormatChosen(false, TOdetFileFormat::offVariable)) << "closed while the settings are off";

    // Variable records force the line feed tick on and close its box, so the operator can't untick
    // it, while the box for the variable size opens.
    const std::optional<OftpFormatBoxes> variable = rules.FormatChosen(true, TOdetFileFormat::offVariable);
    ASSERT_TRUE(variable);
    EXPECT_TRUE(variable->setCRLF);
    EXPECT_FALSE(variable->lineFeedsEnabled);
    EXPECT_TRUE(variable->varSizeEnabled);
    // The tick that the rules force may reach them as a click as well. If it were taken as the
    // partner's choice, the later change to offText would still show it; here the choice stays
    // false, so offText shows false again.
    rules.SetCRLFClicked(true);
    EXPECT_FALSE(rules.SetCRLF()) << "a forced tick is not the partner's choice";

    const std::optional<OftpFormatBoxes> text = rules.FormatChosen(true, TOdetFileFormat::offText);
    ASSERT_TRUE(text);
    EXPECT_FALSE(text->setCRLF) << "the partner's own choice again";
    EXPECT_FALSE(rules.SetCRLF());
    // Under offText the click is the partner's own choice, so it outlasts the change to offFixed
    // and is also what RemoveCRLF() gives for storing.
    rules.RemoveCRLFClicked(true);
    EXPECT_TRUE(rules.FormatChosen(true, TOdetFileFormat::offFixed)->removeCRLF);
    EXPECT_TRUE(rules.RemoveCRLF());

    EXPECT_FALSE(OftpFileRules::FileCounterEnabled(true, true)) << "the original's counter is not the copy's";
    EXPECT_TRUE(OftpFileRules::EnablingWarning(true, false));
    EXPECT_FALSE(OftpFileRules::EnablingWarning(true, true)) << "silent while the form opens";
}

TEST(OftpProtocolRulesTest, FeaturesRaiseTheProtocolAndNegotiationComesBackWithout) {
    OftpProtocolRules rules;
    // Remembers that negotiation was on when the form opened. Features switch it off while they
    // are chosen, and this is the state that returns once they are gone.
    rules.Opened(true);
    // From level '2' (1.3) the features lead to '5' (2.0) with negotiation off, and adjusted asks
    // for the message. A second call that passes '5' has nothing to raise and leaves adjusted
    // unset.
    const OftpProtocolRules::Choice raised = rules.FeaturesChanged(true, '2');
    EXPECT_EQ(raised.protocol, '5') << "2.0";
    EXPECT_FALSE(raised.negotiable);
    EXPECT_TRUE(raised.adjusted);
    EXPECT_THAT(OftpProtocolRules::AdjustedMessage(), HasSubstr("Protocol version has been adjusted."));
    EXPECT_FALSE(rules.FeaturesChanged(true, '5').adjusted) << "already 2.0: nothing to tell";
    EXPECT_TRUE(rules.FeaturesChanged(false, '5').negotiable) << "back to how it opened";
    EXPECT_EQ(rules.FeaturesChanged(false, '5').protocol, '5') << "the version stays as raised";
    EXPECT_TRUE(OftpProtocolRules::Locked(true));
    EXPECT_EQ(OftpProtocolRules::LockHint(false), "");
}

// The list shows 1.2 for any level it does not know, whatever it showed before; such a level is kept until the
// operator picks another.
TEST(OftpProtocolRulesTest, AnUnknownLevelShowsAs12AndSurvivesUntilAnotherIsPicked) {
    // The character is the level as the record holds it, the number the row shown in the list. The
    // last four have no row of their own, the blank and the NUL character included, and fall back
    // to row 0.
    const struct {
        char stored;
        int index;
    } cases[] = {{'1', 0}, {'2', 1}, {'4', 2}, {'5', 3}, {'3', 0}, {'X', 0}, {' ', 0}, {'\0', 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.stored));
        EXPECT_EQ(OftpProtocolRules::ListIndex(c.stored), c.index);
        // LevelAt also takes the stored level, because row 0 alone can't tell a real '1' from an
        // unknown level shown there. With 'X' stored, row 0 gives 'X' back, while row 1 is a new
        // choice and gives '2'.
        EXPECT_EQ(OftpProtocolRules::LevelAt(c.index, c.stored), c.stored) << "unchanged, as loaded";
    }
    EXPECT_EQ(OftpProtocolRules::LevelAt(1, 'X'), '2') << "1.3 picked";
    EXPECT_EQ(OftpProtocolRules::LevelAt(0, '5'), '1') << "1.2 picked";
    EXPECT_EQ(OftpProtocolRules::LevelAt(3, '3'), '5');
}

TEST(OftpCharsetConflictTest, OnlyAnotherCharsetThanAsciiAfterConversionConflicts) {
    // A conflict needs three things together: active, converting, and a charset other than 0. The
    // last three rows each take away one of them.
    const struct {
        bool active, converts;
        int charset;
        bool conflict;
    } cases[] = {{true, true, 1, true},
                 {true, true, 2, true},
                 {true, true, 0, false},
                 {true, false, 1, false},
                 {false, true, 1, false}};
    for (const auto& c : cases)
        EXPECT_EQ(CharsetConflicts(c.active, c.converts, c.charset), c.conflict) << c.active << c.converts << c.charset;
}

class OftpFixNameListTest : public GuiTest {};

// The list keeps two orders apart: Rows() follows the sort column, Stored() the order in which the
// rules apply. The first matching rule wins, so with "*.edi" before "*" the file a.edi becomes
// EDI. Stored by description, "*" would come first and turn it into ANY.
TEST_F(OftpFixNameListTest, SortingKeepsTheOrderInWhichTheRulesApply) {
    TFixedFileNames rules;
    rules.Add({.description = "Zeta", .mask = "*.edi", .fixedName = "EDI"});
    rules.Add({.description = "Alpha", .mask = "*", .fixedName = "ANY"});
    OftpFixNameList list;
    list.Load(rules);
    EXPECT_EQ(list.Rows()[0].line.description, "Alpha") << "listed by description";
    // Asks for the stored table anew at each call. It needs at least one rule in the list, since
    // Stored() is empty for an empty list and is dereferenced here unchecked.
    const auto order = [&] {
        std::vector<std::string> names;
        const std::optional<TFixedFileNames> stored = list.Stored();
        for (const TFixNameLine& line : stored->Lines())
            names.push_back(ToUtf8(line.description));
        return names;
    };
    EXPECT_THAT(order(), ElementsAre("Zeta", "Alpha")) << "stored as the partner had them";

    TFixNameLine edited = list.Rows()[0].line; // "Alpha"
    edited.fixedName = "EVERYTHING";
    list.Replace(0, edited);
    EXPECT_THAT(order(), ElementsAre("Zeta", "Alpha")) << "an edited rule keeps its place";
    EXPECT_EQ(list.Stored()->Lines()[1].fixedName, "EVERYTHING");

    list.SortBy(0);
    EXPECT_TRUE(list.Descending()) << "again on the same column turns the order round";
    EXPECT_EQ(list.Rows()[0].line.description, "Zeta");
    // A new column starts ascending again. Column 2 sorts by the fixed name, where "EDI" comes
    // before "EVERYTHING".
    list.SortBy(2);
    EXPECT_EQ(list.Rows()[0].line.fixedName, "EDI");
    list.Add({.description = "New", .fixedName = "AAA"});
    EXPECT_EQ(list.Rows()[0].line.fixedName, "AAA") << "listed in the sort order";
    EXPECT_THAT(order(), ElementsAre("Zeta", "Alpha", "New")) << "a new rule applies after the others";
    // The rows below move up after a removal, so removing row 0 three times empties the list of
    // its three rules.
    list.Remove(0);
    list.Remove(0);
    list.Remove(0);
    EXPECT_FALSE(list.Stored()) << "an empty list stores no table";
}

class OftpOkChecksTest : public GuiTest {
protected:
    OftpOkChecksTest() { StartSecurity(GetServices()); }

    // Reads the partner's stored values. An unknown key marks the test as failed but lets it run
    // on, since the ASSERT macros can't be used in a function that returns a value.
    OftpPartnerValues Loaded(const std::string& keyCode) {
        TOFTPPartnerEdit record;
        EXPECT_TRUE(record.SetPartner(keyCode));
        return LoadOftpPartner(record);
    }

    /// Runs the steps as the form runs them, and gives the first fault.
    std::optional<FormFault> Run(OftpOkChecks& checks, OftpPartnerValues& values) {
        // The values are passed by reference because the steps may change them as well as judge
        // them: a question answered with yes can set the group or switch off the domain check.
        if (auto fault = checks.CheckEntries(values))
            return fault;
        // The entries are checked for a disabled partner too; the checks of its setup and
        // connection are not reached.
        if (!values.enabled)
            return std::nullopt;
        if (auto fault = checks.CheckSetup(values, TSxID('O', values.ssidICD, values.ssidCode, values.ssidCSA).SxID()))
            return fault;
        return checks.CheckConnection(values);
    }
};

TEST_F(OftpOkChecksTest, EachFaultNamesItsPageAndBox) {
    // Each row spoils a partner that is otherwise accepted, so the fault can come from that change
    // alone. For the address, 36 letters, a colon and "7000" make 41 characters, one more than
    // allowed. Rows that also set a flag switch on the settings to which the box belongs. An empty
    // box name means that the fault belongs to the page as a whole.
    const struct {
        const char* what;
        std::function<void(OftpPartnerValues&)> change;
        std::string message, page, box;
    } cases[] = {
        {"no name", [](OftpPartnerValues& v) { v.name = " "; }, "The partner name cannot be empty!", "general", "name"},
        {"a port that makes the address too long",
         [](OftpPartnerValues& v) { v.host = std::string(36, 'h'), v.port = "7000"; },
         "The address must not be longer than 40 characters.", "general", "port"},
        {"a root folder", [](OftpPartnerValues& v) { v.outDir = "/o"; },
         "Root directories are not allowed!\r\nYou must use at least one sub directory!", "general", "outgoing"},
        {"the same folders", [](OftpPartnerValues& v) { v.outDir = v.inDir; },
         "Incoming and outgoing directories must be different!", "general", "outgoing"},
        {"no password", [](OftpPartnerValues& v) { v.partnerPassword = " "; },
         "The password must contain at least 1 character!", "general", "partnerPassword"},
        {"a template with a slash",
         [](OftpPartnerValues& v) { v.extendedFileSettings = true, v.receiveTemplate = "a/b"; }, "Invalid file name",
         "file", "receiveTemplate"},
        {"a mask with a bar", [](OftpPartnerValues& v) { v.ediActive = true, v.ediFileMask = "*|*"; },
         "Invalid file name", "edi", "ediFileMask"},
        {"encryption without a certificate", [](OftpPartnerValues& v) { v.outCrypt = true; },
         "Sending encrypted files is enabled, but no partner certificate is specified for usage \"File "
         "encryption\". Update the partners certificate settings or diable sending of encrypted files for this "
         "partner.",
         "security", ""},
    };
    for (const auto& c : cases) {
        OftpPartnerValues values = Loaded(partner_.keyCode);
        c.change(values);
        // The function answers whether the partner has a certificate for a usage. False for every
        // usage is what makes the row with encryption fail.
        OftpOkChecks checks({partner_.keyCode, false}, [](TCertUsage) { return false; });
        const std::optional<FormFault> fault = Run(checks, values);
        ASSERT_TRUE(fault) << c.what;
        EXPECT_EQ(fault->message, c.message) << c.what;
        EXPECT_EQ(fault->page, c.page) << c.what;
        EXPECT_EQ(fault->box, c.box) << c.what;
    }
    // The unchanged partner passes with the same answer about certificates, which shows that the
    // faults above come from the changes.
    OftpPartnerValues values = Loaded(partner_.keyCode);
    OftpOkChecks checks({partner_.keyCode, false}, [](TCertUsage) { return false; });
    EXPECT_FALSE(Run(checks, values)) << testing::PrintToString(Dialogs().Texts());
    values.enabled = false;
    values.outDir = "/";
    EXPECT_FALSE(Run(checks, values)) << "a disabled partner skips the checks of its setup";
}

TEST_F(OftpOkChecksTest, ACopyOfferedTheGroupOfItsSsidJoinsIt) {
    OftpPartnerValues values = Loaded(partner_.keyCode);
    values.name = "Werk 2";
    OftpOkChecks checks({partner_.keyCode, true}, [](TCertUsage) { return true; });
    // The answers are used up in this order, so they must follow the order of the questions: first
    // the group, then the folder.
    Dialogs().Answer(TModalResult::mrYes); // a new SSID group for the two
    Dialogs().Answer(TModalResult::mrYes); // use the shared outgoing folder
    EXPECT_FALSE(Run(checks, values)) << testing::PrintToString(Dialogs().Texts());
    EXPECT_FALSE(values.group.empty());
    // The form's values hold the group by name, the stored partner by key code, so the name is
    // translated before the two are compared.
    EXPECT_EQ(Partners().FindPartner(partner_.keyCode)->group, Partners().NameToKeyCode(values.group))
        << "the partner copied from is put into the new group";
    EXPECT_TRUE(checks.RefreshList());
}

TEST_F(OftpOkChecksTest, AnIpAddressAsTlsHostAsksAboutTheDomainCheck) {
    const TestPartner tls = AddOFTPPartner("Tls", [](TOFTPPartnerEdit& p) {
        p.SetL3Type(TL3Type::l3tTLS);
        p.SetAddress("10.0.0.1");
    });
    OftpPartnerValues values = Loaded(tls.keyCode);
    OftpOkChecks checks({tls.keyCode, false}, [](TCertUsage) { return true; });
    Dialogs().Answer(0); // cancel and edit the host name
    // Calls this step directly, so no question of an earlier step can use up the answer. A fault
    // with an empty message still keeps the form open and leads to the host box.
    const std::optional<FormFault> fault = checks.CheckConnection(values);
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->message, "") << "no error box after the question";
    EXPECT_EQ(fault->box, "host");
    Dialogs().Answer(1); // disable the domain check and save
    EXPECT_FALSE(checks.CheckConnection(values));
    EXPECT_TRUE(values.noDomainCheck);
    // No answer is laid in for this call: noDomainCheck was set in the values by the call before,
    // so the question doesn't come up again.
    EXPECT_FALSE(checks.CheckConnection(values)) << "asked no more";
}

} // namespace
} // namespace qx5::test
