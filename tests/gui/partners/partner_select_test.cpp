/*
 * Runs the partner list, its dialog and two further list dialogs as real widgets, and compares the
 * rows, key codes and entries they give back with literal texts. Partners and own IDs are created
 * in the fixture's constructor, so every expected row depends on that set. A modal call blocks, so
 * the tests queue a zero-delay timer first; its callback runs inside the dialog's own event loop
 * and presses OK or closes it. The list mover rules are also checked without a window, through the
 * function that splits the entries into lists.
 */
#include "common/settings/settings.h"
#include "foundation/text.h"
#include "gui/partner_widgets/list_dialogs.h"
#include "gui/partner_widgets/partner_select.h"
#include "gui/support/gui_fixture.h"
#include "platform/error.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

/// Besides "Werk" (OFTP 2 under the default ID): "Isdn" and "Tcp" under the second and a vanished third own ID,
/// and the disabled "Alt".
class PartnerSelectTest : public GuiTest {
protected:
    // Index 7 belongs to no ID registered here, so "Tcp" has an own ID that can't be resolved,
    // while the second ID's index is looked up after it is added. The key codes are kept because
    // the frame and the dialogs identify partners by them.
    PartnerSelectTest() {
        MandantManager().AddNewID("O0013SECOND");
        const int second = *MandantManager().FindID("O0013SECOND");
        isdn_ = AddOFTPPartner("Isdn", [&](TOFTPPartnerEdit& partner) {
                    partner.SetL3Type(TL3Type::l3tISDN);
                    partner.ChangeSpecialFuncs().ownSSIDIdx = second;
                }).keyCode;
        tcp_ = AddOFTPPartner("Tcp", [](TOFTPPartnerEdit& partner) {
                   partner.SetL3Type(TL3Type::l3tTCPIP);
                   partner.ChangeSpecialFuncs().ownSSIDIdx = 7;
               }).keyCode;
        AddOFTPPartner("Alt", [](TOFTPPartnerEdit& partner) { partner.SetEnabled(false); });
    }

    // Flattens the tree to one text per row. Partners below a header are indented by two spaces,
    // so an expectation shows grouping as well as order; in a flat list they are root rows
    // themselves and have no indent. Only two levels are read.
    std::vector<std::string> Rows(TfrPartnerSelect& frame) {
        std::vector<std::string> rows;
        for (const RowRef& row : frame.Model().Root().Children()) {
            rows.push_back(Text(frame.Model(), *row));
            for (const RowRef& child : row->Children())
                rows.push_back("  " + Text(frame.Model(), *child));
        }
        return rows;
    }

    std::string isdn_;
    std::string tcp_;
};

TEST_F(PartnerSelectTest, ListsEnabledPartnersUnderTheirOwnIdOrFlat) {
    TfrPartnerSelect frame;
    frame.InitFrame();
    const std::string defaultId = ToUtf8(Trim(MandantManager().GetDefaultID()));
    // A header fills just the first of three columns, which is why its text ends in two empty
    // ones.
    EXPECT_THAT(Rows(frame), ElementsAre("OFTP (Sender SSID: " + defaultId + ") |  | ", "  Tcp | OFTP/TCP | PDX",
                                         "  Werk | OFTP/TCP | PDX", "OFTP (Sender SSID: O0013SECOND) |  | ",
                                         "  Isdn | OFTP/ISDN | PDX"))
        << "an own ID that is gone counts as the default; disabled partners are left out";

    // The type filter drops "Isdn", the one ISDN partner. The grouping setting is written directly
    // and not through the frame's action, so the list is rebuilt explicitly before it is read.
    frame.SetPartnerTypes({TPartnerType::ptOFTP_TCP, TPartnerType::ptOFTP2});
    Settings().Set(kGroupPartners, false);
    frame.RefreshList();
    EXPECT_THAT(Rows(frame), ElementsAre("Tcp | OFTP/TCP | PDX", "Werk | OFTP/TCP | PDX"));

    // The action turns the setting back on and regroups without a further refresh: the two flat
    // root rows become one header, as "Tcp" and "Werk" both count under the default ID and the
    // filter has emptied the other group.
    frame.GroupPartnersAction().trigger();
    EXPECT_TRUE(Settings().Get(kGroupPartners));
    EXPECT_EQ(frame.Model().Root().Children().size(), 1U);
}

TEST_F(PartnerSelectTest, DialogOffersOkOnlyForAPartnerAndGivesItsKeyCode) {
    TDlgSelectPartner dialog;
    dialog.Prepare();
    TfrPartnerSelect& frame = dialog.Frame();
    // With grouping on, the first root row is a header and not a partner, so making it current
    // selects nothing.
    const TreeRow& header = *frame.Model().Root().Children().front();
    frame.View().setCurrentIndex(frame.Model().IndexOf(header));
    EXPECT_EQ(frame.Selected(), nullptr);
    EXPECT_FALSE(dialog.OkButton().isEnabled());
    // Qt ignores click() on a disabled button, so the dialog must not have been accepted.
    dialog.OkButton().click();
    EXPECT_NE(dialog.result(), QDialog::Accepted);

    frame.SetSelected(tcp_);
    EXPECT_TRUE(dialog.OkButton().isEnabled());
    EXPECT_EQ(dialog.SelectedName(), "Tcp");
    Screenshot(dialog, "select_partner");

    // ExecuteKeyCode makes its own dialog and returns only when that closes, so the callback has
    // to fetch it as the active modal widget. The timer must be queued before the call; afterwards
    // there would be nothing left to press.
    QTimer::singleShot(0, [&] {
        auto* shown = dynamic_cast<TDlgSelectPartner*>(QApplication::activeModalWidget());
        ASSERT_NE(shown, nullptr);
        shown->Frame().SetSelected(isdn_);
        shown->OkButton().click();
    });
    EXPECT_EQ(TDlgSelectPartner::ExecuteKeyCode("Partner", "Choose", {}, {}), isdn_);
    // Closing the window gives no value at all, which a caller can tell apart from a chosen name.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_EQ(TDlgSelectPartner::ExecuteName("Partner", "Choose", {}), std::nullopt);
}

TEST_F(PartnerSelectTest, CheckBoxesTakeInitialKeysAndGiveCheckedOnes) {
    TDlgSelectPartner dialog;
    dialog.SetCheckBoxes(true);
    // Keys are separated by commas. "NOSUCH" belongs to no partner and is missing from what comes
    // back.
    dialog.SetInitialChecked(tcp_ + ",NOSUCH," + isdn_);
    dialog.Prepare();
    EXPECT_TRUE(dialog.OkButton().isEnabled());
    EXPECT_EQ(dialog.Frame().GetCheckedKeyCodes(), tcp_ + "," + isdn_) << "in list order";
    EXPECT_EQ(dialog.Frame().GetCheckedNames(), "Tcp,Isdn");
    dialog.Frame().SetChecked("");
    EXPECT_EQ(dialog.Frame().GetCheckedNames(), "Tcp,Isdn") << "an empty text changes nothing";
    Screenshot(dialog, "select_partners_checked");
    // A text that isn't empty replaces the whole set: "Tcp" and "Isdn" lose their checks and
    // "Werk" alone is left. Turning the check boxes off afterwards leaves no checked key.
    dialog.Frame().SetChecked(partner_.keyCode);
    EXPECT_EQ(dialog.Frame().GetCheckedNames(), "Werk");
    dialog.Frame().SetCheckBoxes(false);
    EXPECT_EQ(dialog.Frame().GetCheckedKeyCodes(), "");
}

// Gives each text its position, counted from 1, as its object, so a test can tell which source
// entry a moved one came from: "C" in {"A", "B", "C"} carries 3.
ListEntries Entries(std::initializer_list<const char*> texts) {
    ListEntries entries;
    int tag = 0;
    for (const char* text : texts)
        entries.push_back({text, ++tag});
    return entries;
}

std::vector<std::string> TextsOf(const ListEntries& entries) {
    std::vector<std::string> texts;
    for (const ListEntry& entry : entries)
        texts.push_back(entry.text);
    return texts;
}

TEST(ListMoverRules, NumberedAndPlainEntries) {
    // Numbers come from the position in the full source, before chosen entries are taken out. "B"
    // is removed as " 2 - B", and "C" stays " 3 - C" instead of moving up to 2.
    const ListMoverLists numbered = LoadListMover(Entries({"A", "B", "C"}), {{" 2 - B", {}}}, true);
    EXPECT_THAT(TextsOf(numbered.available), ElementsAre(" 1 - A", " 3 - C"));
    EXPECT_EQ(std::any_cast<int>(numbered.available[1].object), 3) << "an offered entry keeps its object";

    // "BETA" doesn't equal "beta", so nothing is taken out. The offered entries are sorted, which
    // puts "Alpha" ahead of "beta".
    const ListMoverLists plain = LoadListMover(Entries({"beta", "Alpha", "gamma"}), {{"BETA", {}}}, false);
    EXPECT_THAT(TextsOf(plain.available), ElementsAre("Alpha", "beta", "gamma")) << "case matters when matching";

    // With numbering on, a chosen text must carry its number: "A" where " 1 - A" is offered raises
    // an exception and is not skipped.
    EXPECT_THROW(LoadListMover(Entries({"A"}), {{"A", {}}}, true), Exception);
}

TEST_F(PartnerSelectTest, ListMoverMovesEntriesAndWritesTheChosenOnOk) {
    TListMover mover;
    mover.setWindowTitle("Columns");
    mover.SourceText().setText("Available");
    mover.DestText().setText("Shown");
    mover.Helptext1().setText("Choose the columns to show.");
    mover.Helptext2().setText("They are shown in this order.");
    const ListEntries source = Entries({"A", "B", "C", "D"});
    // "B" is already chosen, so the source box holds " 1 - A", " 3 - C" and " 4 - D", and row 1 is
    // "C". Included entries go to the end of the chosen list.
    mover.Load(source, {{" 2 - B", 2}}, true);
    mover.ListBoxSource().item(1)->setSelected(true); // " 3 - C"
    mover.Include();
    EXPECT_THAT(TextsOf(mover.Chosen()), ElementsAre(" 2 - B", " 3 - C"));
    Screenshot(mover, "list_mover");
    mover.ListBoxDest().item(0)->setSelected(true);
    mover.Exclude();
    EXPECT_EQ(mover.ListBoxSource().item(1)->text().toStdString(), " 2 - B") << "sorted in";
    // The chosen list holds just " 3 - C" here; the rest follow it in source order, so the result
    // isn't sorted by number.
    mover.IncludeAll();
    EXPECT_EQ(mover.ListBoxSource().count(), 0);
    EXPECT_THAT(TextsOf(mover.Chosen()), ElementsAre(" 3 - C", " 1 - A", " 2 - B", " 4 - D"));
    mover.ExcludeAll();
    EXPECT_THAT(mover.Chosen(), IsEmpty());

    // The same mover is loaded afresh, so the earlier moves don't count. With "B" chosen, row 2 of
    // the source box is " 4 - D". On OK the caller's list is overwritten, and the added entry
    // brings its object 4 from the source.
    ListEntries dest{{" 2 - B", 2}};
    QTimer::singleShot(0, [] {
        auto* shown = dynamic_cast<TListMover*>(QApplication::activeModalWidget());
        shown->ListBoxSource().item(2)->setSelected(true); // " 4 - D"
        shown->Include();
        shown->accept();
    });
    EXPECT_EQ(mover.LoadAndDisplay(source, dest, true), QDialog::Accepted);
    EXPECT_THAT(TextsOf(dest), ElementsAre(" 2 - B", " 4 - D"));
    EXPECT_EQ(std::any_cast<int>(dest[1].object), 4);

    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_EQ(mover.LoadAndDisplay(source, dest, true), QDialog::Rejected);
    EXPECT_EQ(dest.size(), 2U) << "Cancel keeps the list";
}

TEST_F(PartnerSelectTest, SelectFromListStartsOnTheFirstEntry) {
    TfmSelectFromList dialog;
    QTimer::singleShot(0, [&] { dialog.accept(); });
    dialog.exec();
    EXPECT_EQ(dialog.SelectedIndex(), -1) << "an empty list chooses nothing";
    // The same dialog runs twice. The test never selects a row, so index 0 in the second run comes
    // from the dialog itself once there are entries.
    dialog.List().addItems({"one", "two"});
    QTimer::singleShot(0, [&] { dialog.accept(); });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.SelectedIndex(), 0);
}

} // namespace
} // namespace qx5::test
