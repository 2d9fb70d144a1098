/*
 * Operates the dialog for sorting ENGDAT messages through its named controls and compares the
 * settings that come out. ShowOptions fills the controls and Options reads them back; ShowSettings
 * runs the dialog modally on a TEngForward, which keeps the settings in a file. The dialog does
 * not need to be shown for its buttons to work, so only the modal test and the screenshots bring
 * it up.
 */
#include "gui/engdat/engdat_forward_dialog.h"
#include "gui/support/gui_fixture.h"
#include "gui/widgets/toolkit_language.h"
#include "support/locations.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

class EngForwardDialogTest : public CoreTest {
protected:
    // Throws on an unknown name, so a renamed control ends the test with that name instead of a
    // null pointer.
    template <typename T>
    T& Child(const char* name) {
        T* child = dialog.findChild<T*>(name);
        if (!child)
            throw std::runtime_error(std::string("no control ") + name);
        return *child;
    }
    void Click(const char* name) { Child<QPushButton>(name).click(); }
    void Edit(const char* name, const char* text) { Child<QLineEdit>(name).setText(text); }
    // Clears first, so that exactly the given rows are selected afterwards.
    void Select(std::initializer_list<int> rows) {
        QTreeWidget& list = Child<QTreeWidget>("lvAssigned");
        list.clearSelection();
        for (const int row : rows)
            list.topLevelItem(row)->setSelected(true);
    }

    // Has to stay above the dialog: members are built in this order, and a widget needs the
    // application to exist.
    QApplication& application = TestApplication();
    TfmEngForward dialog;
};

TEST_F(EngForwardDialogTest, RulesAreEditedAndStoredTrimmed) {
    // The number in the radio button's name is the search type: 3 checks rGrSortBy3, and checking
    // rGrSortBy4 below gives 4.
    dialog.ShowOptions({.active = true,
                        .unpack = false,
                        .searchType = 3,
                        .rules = {{"Tooling", "/srv/cad/tooling"}, {"*", "/srv/cad/rest"}}});
    EXPECT_TRUE(Child<QCheckBox>("cbActive").isChecked());
    EXPECT_TRUE(Child<QRadioButton>("rGrSortBy3").isChecked());

    // The blanks around both texts must be gone in the stored rule.
    Edit("edName", "  Design ");
    Edit("edPath", " /srv/cad/design  ");
    Click("btAdd");
    Edit("edName", "");
    Click("btAdd"); // no name: nothing added

    // A click on a rule takes it into the edits; Change replaces it.
    Select({0});
    // Selecting a row from code does not send itemClicked, so the signal is sent by hand to bring
    // the rule into the edits.
    Q_EMIT Child<QTreeWidget>("lvAssigned").itemClicked(Child<QTreeWidget>("lvAssigned").topLevelItem(0), 0);
    EXPECT_EQ(Child<QLineEdit>("edName").text(), "Tooling");
    Edit("edPath", "/srv/cad/tools");
    Click("btChange");

    // With several selected, Change and Delete do nothing.
    Select({0, 1});
    Edit("edName", "X");
    Click("btChange");
    Click("btDelete");
    // The list now holds Tooling, * and Design, so row 1 is the "*" rule and the other two remain.
    Select({1});
    Click("btDelete");
    Child<QCheckBox>("cbPack").setChecked(true);
    Child<QRadioButton>("rGrSortBy4").setChecked(true);

    const EngForwardSettings expected{.active = true,
                                      .unpack = true,
                                      .searchType = 4,
                                      .rules = {{"Tooling", "/srv/cad/tools"}, {"Design", "/srv/cad/design"}}};
    EXPECT_EQ(dialog.Options(), expected);
}

TEST_F(EngForwardDialogTest, OkSavesTheFileAndCancelKeepsIt) {
    const Path file = Root() / "EngForw.prf";
    TEngForward forward(file);
    forward.SaveOptions({.active = false, .unpack = false, .searchType = 0, .rules = {{"A", "/a"}}});
    const Bytes before = ReadFile(file);
    // Cancel comes first: it must leave active at false and the file as it was, which could not be
    // told apart once OK had saved true.
    for (const bool ok : {false, true}) {
        // Queued before ShowSettings, which returns only when the dialog has closed.
        QTimer::singleShot(0, [ok] {
            auto* shown = dynamic_cast<TfmEngForward*>(QApplication::activeModalWidget());
            ASSERT_NE(shown, nullptr);
            shown->findChild<QCheckBox*>("cbActive")->setChecked(true);
            SaveScreenshot(*shown, "engdat_forward_dialog");
            shown->findChild<QPushButton*>(ok ? "OKBtn" : "CancelBtn")->click();
        });
        TfmEngForward::ShowSettings(forward);
        EXPECT_EQ(forward.Settings().active, ok);
        EXPECT_EQ(ReadFile(file) == before, !ok);
    }
    // A second TEngForward on the same file shows that the change was written and not just kept in
    // memory.
    EXPECT_TRUE(TEngForward(file).Settings().active);
}

// Does without the fixture, whose dialog would be built before the language is switched.
TEST(EngForwardDialogGerman, ShowsItsTextsInGerman) {
    TestApplication();
    BindCatalogues(BuildDir() / "share/qx5/locale");
    UseLanguage("de");
    {
        TfmEngForward dialog;
        dialog.ShowOptions({.active = true,
                            .unpack = true,
                            .searchType = 2,
                            .rules = {{"Konstruktion", "/srv/cad/konstruktion"}, {"*", "/srv/cad/eingang"}}});
        dialog.show();
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Automatische Sortierung von ENGDAT-Nachrichten");
        EXPECT_EQ(dialog.findChild<QCheckBox*>("cbPack")->text().toStdString(), "Entpacken / Umbenennen");
        SaveScreenshot(dialog, "engdat_forward_dialog_de");
    }
    // Comes after the block, when the German dialog is gone, and gives later tests their English
    // texts back.
    UseLanguage("en");
}

} // namespace
} // namespace qx5::test
