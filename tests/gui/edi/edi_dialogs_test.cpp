/*
 * Runs the EDI field chooser and identity chooser both as plain objects, whose signals the test
 * emits itself, and through the static calls that block in a modal loop. For a blocking call, the
 * test first queues an action with WhenModalOpens, which then works the dialog from inside that
 * loop. The result of the blocking call is compared afterwards: the chosen value on acceptance,
 * std::nullopt on cancel.
 */
#include "edi/messages/vda/vda_prefs.h"
#include "edi/model/data_message.h"
#include "edi/model/definition_files.h"
#include "edi/support/edi_fixture.h"
#include "gui/edi/field_select_dialog.h"
#include "gui/edi/select_identity_dialog.h"
#include "gui/support/gui_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::ElementsAre;

/// Acts on the modal dialog of that class once its loop runs; a dialog still open afterwards is cancelled.
template <typename Dialog>
void WhenModalOpens(std::function<void(Dialog&)> act) {
    // A zero timer fires once an event loop runs, which here is the modal loop of the dialog.
    // Queue it before the blocking call; queued after it, nobody would end the dialog.
    QTimer::singleShot(0, [act = std::move(act)] {
        auto* dialog = dynamic_cast<Dialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        act(*dialog);
        // An act that clicked OK or rejected has already hidden the dialog, so its result stays as
        // it is.
        if (dialog->isVisible())
            dialog->reject();
    });
}

QPushButton& OkOf(QDialog& dialog) {
    return *dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
}

QTreeWidgetItem* RowNamed(QTreeWidget& tree, const char* text) {
    // The recursive match also finds nested rows; if several rows carry the same text, the first
    // match counts.
    const QList<QTreeWidgetItem*> rows = tree.findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return rows.empty() ? nullptr : rows.front();
}

class EdiDialogsTest : public EdiTest {
protected:
    // Qt needs its application object before the first widget is built, so this runs ahead of each
    // test body.
    EdiDialogsTest() { TestApplication(); }
};

TEST_F(EdiDialogsTest, OnlyAFieldOfTheStructureCanBeChosen) {
    TDataMessage message = CreateDataMsg(StructurePath("DELFOR_D96A.msg"));
    IDataModel& model = message.DataModel();
    Node* bgm = NodeAt(message, "UNB|UNH|BGM");
    Node* composite = bgm->fields.front();
    ASSERT_FALSE(model.GetNodeIsField(composite));
    Node* field = composite->fields.front();
    const TFieldName expected{ToUtf8(model.GetFieldname(field)), ToUtf8(model.GetNodeLongName(field))};

    TEDIFieldSelectDlg dialog(message);
    SaveScreenshot(dialog, "field_select_dialog");
    QTreeWidget& tree = dialog.Tree();
    QTreeWidgetItem* segmentRow = RowNamed(tree, ToUtf8(model.GetNodeShortName(bgm)).c_str());
    ASSERT_NE(segmentRow, nullptr);
    // The composite's fields follow below it, before the segment's next field.
    QTreeWidgetItem* compositeRow = segmentRow->child(0);
    EXPECT_EQ(compositeRow->text(0).toStdString(), ToUtf8(model.GetNodeLongName(composite)));
    QTreeWidgetItem* fieldRow = compositeRow->child(0);
    EXPECT_EQ(fieldRow->text(0).toStdString(), expected.LongName);

    for (QTreeWidgetItem* row : {segmentRow, compositeRow}) {
        tree.setCurrentItem(row);
        EXPECT_FALSE(OkOf(dialog).isEnabled());
        // Emitting the signal reaches the dialog as a double click would, without mouse
        // coordinates or a shown window.
        tree.itemDoubleClicked(row, 0);
        EXPECT_EQ(dialog.result(), QDialog::Rejected) << row->text(0).toStdString();
    }
    tree.setCurrentItem(fieldRow);
    EXPECT_TRUE(OkOf(dialog).isEnabled());
    tree.itemDoubleClicked(fieldRow, 0);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Chosen(), expected);

    WhenModalOpens<TEDIFieldSelectDlg>([&](TEDIFieldSelectDlg& shown) {
        shown.Tree().setCurrentItem(RowNamed(shown.Tree(), expected.LongName.c_str()));
        OkOf(shown).click();
    });
    EXPECT_EQ(TEDIFieldSelectDlg::Execute(nullptr, message), expected);
    // A valid field is current when the dialog is rejected, so the std::nullopt below shows that
    // cancelling wins over the selection.
    WhenModalOpens<TEDIFieldSelectDlg>([&](TEDIFieldSelectDlg& shown) {
        shown.Tree().setCurrentItem(RowNamed(shown.Tree(), expected.LongName.c_str()));
        shown.reject();
    });
    EXPECT_EQ(TEDIFieldSelectDlg::Execute(nullptr, message), std::nullopt);
}

std::vector<std::string> Entries(QComboBox& box) {
    std::vector<std::string> entries;
    for (int index = 0; index < box.count(); ++index)
        entries.push_back(box.itemText(index).toStdString());
    return entries;
}

TEST_F(EdiDialogsTest, TheIdentityIsTheIndexOfTheChosenEntry) {
    {
        // Built before any address is stored, and destroyed before the addresses below are added.
        TfmSelectIdentity alone("Print", "For which identity?");
        EXPECT_THAT(Entries(alone.Identities()), ElementsAre("<default>"));
    }
    // Address 0 is the one listed as "<default>": its id "Head office" appears nowhere, while the
    // added addresses appear by id. Index 2 is therefore "Plant 3".
    VDAPrf().SetAdr(0, {.name1 = "Our Company", .id = "Head office"});
    for (const char* id : {"Plant 2", "Plant 3"})
        VDAPrf().SetAdr(VDAPrf().AddAdr(), {.name1 = "Our Company", .id = id});

    WhenModalOpens<TfmSelectIdentity>([](TfmSelectIdentity& shown) {
        EXPECT_EQ(shown.windowTitle(), "Print delivery note");
        EXPECT_THAT(Entries(shown.Identities()), ElementsAre("<default>", "Plant 2", "Plant 3"));
        EXPECT_EQ(shown.Identities().currentIndex(), 0);
        shown.Identities().setCurrentIndex(2);
        SaveScreenshot(shown, "select_identity_dialog");
        OkOf(shown).click();
    });
    EXPECT_EQ(TfmSelectIdentity::SelectIdentity("Print delivery note", "For which identity?"), 2);
    WhenModalOpens<TfmSelectIdentity>([](TfmSelectIdentity& shown) {
        // Moves off the initial entry first, so that a cancelled dialog which still returned its
        // index would give 1 and fail.
        shown.Identities().setCurrentIndex(1);
        shown.reject();
    });
    EXPECT_EQ(TfmSelectIdentity::SelectIdentity("Print", "For which identity?"), std::nullopt);
}

} // namespace
} // namespace qx5::test
