/*
 * Drives the options page for user lookup lists against a real file in the test's data root. The
 * fixture writes the file, creates the page and loads it; the test then edits through the page's
 * widgets and methods, and compares the file after `SaveOptions`. Message boxes go to scripted
 * dialogs, which supply the answers and keep the texts shown.
 */
#include "common/dialogs/my_windows.h"
#include "common/folders/dir_manager.h"
#include "common/support/scripted_dialogs.h"
#include "edi/convert/user_lookup_lists.h"
#include "gui/options/user_lookup_page.h"
#include "gui/support/gui_fixture.h"
#include "platform/files.h"
#include "support/files.h"

#include <QListWidget>
#include <QTreeWidget>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using testing::ElementsAre;

class UserLookupPageTest : public GuiTest {
protected:
    UserLookupPageTest() {
        MyWin().SetBack(dialogs_);
        const Path file = DirMan().Decode(kUserLookupFile);
        ForceDirectories(file.parent_path());
        // Covers a list with one entry, a line without "=" and a list with nothing in it. The file
        // must exist before `LoadOptions` runs.
        Spit(file, "$Plants\r\n1=Ulm\r\nheadline\r\n$Empty\r\n");
        frame_ = UserLookupOptionSheet().createFrame();
        // `frame_` owns the page; `page_` is the same object under its own type.
        page_ = static_cast<UserLookupPage*>(frame_.get());
        page_->LoadOptions();
    }
    // Detaches the scripted dialogs, so that the shared `MyWin()` does not keep them for later
    // tests.
    ~UserLookupPageTest() override { MyWin().SetBack(nullptr); }

    // Empty match flags mean an exact match, case included; the list must exist, as the first hit
    // is taken unchecked.
    void Select(const QString& list) { page_->Lists().setCurrentItem(page_->Lists().findItems(list, {}).at(0)); }

    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (int i = 0; i < page_->Entries().topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = page_->Entries().topLevelItem(i);
            rows.push_back((row->text(0) + "=" + row->text(1)).toStdString());
        }
        return rows;
    }

    std::shared_ptr<ScriptedDialogs> dialogs_ = std::make_shared<ScriptedDialogs>();
    std::unique_ptr<OptionPage> frame_;
    UserLookupPage* page_;
};

TEST_F(UserLookupPageTest, ListsAndEntriesAreEditedInMemoryAndWrittenOnSaving) {
    ASSERT_EQ(page_->Lists().count(), 2);
    EXPECT_EQ(page_->Lists().item(0)->text(), "Empty") << "sorted by name";
    Select("Plants");
    EXPECT_THAT(Rows(), ElementsAre("1=Ulm")) << "a line without \"=\" is no entry";
    EXPECT_FALSE(page_->Modified());

    // The name is trimmed and compared without regard to case, so it collides with "Plants".
    EXPECT_FALSE(page_->AddList(" plants "));
    EXPECT_EQ(dialogs_->Texts().back(), "A list with the name \"plants\" already exists.");
    ASSERT_TRUE(page_->AddList("Codes"));
    EXPECT_TRUE(page_->Modified());
    page_->AddEntry(" b ", "Bee");
    page_->AddEntry("a", "");
    EXPECT_THAT(Rows(), ElementsAre("a=", "b=Bee")) << "shown, sorted by key, but the empty one is not stored";

    Select("Plants");
    QTreeWidgetItem* row = page_->Entries().topLevelItem(0);
    // Changing a cell in code raises the same change signal as typing, so the page checks and
    // trims the value.
    row->setText(1, " Neu-Ulm ");
    row->setText(0, "$1");
    EXPECT_EQ(dialogs_->Texts().back(), "A key must not be empty, begin with \"$\" or contain \"=\".");
    EXPECT_THAT(Rows(), ElementsAre("1=Neu-Ulm")) << "the refused key is put back";
    page_->resize(640, 320);
    Screenshot(*page_, "user_lookup_page");

    Select("Empty");
    // The answer is laid ready first, because the deletion asks its question before it returns.
    dialogs_->Answer(TModalResult::mrYes);
    page_->DeleteSelectedList();
    EXPECT_EQ(dialogs_->Shown().back().title, "Delete selected?");
    EXPECT_EQ(dialogs_->Texts().back(), "Permanently delete the selected list \"Empty\"?");
    EXPECT_EQ(page_->Lists().count(), 2);

    page_->SaveOptions();
    EXPECT_FALSE(page_->Modified());
    // The headline survives, "Empty" is gone, and "Codes" is added without its valueless key "a".
    EXPECT_EQ(Slurp(DirMan().Decode(kUserLookupFile)), "$Plants\r\n1=Neu-Ulm\r\nheadline\r\n$Codes\r\nb=Bee\r\n");

    // Deleting an entry is a change to save like any other.
    Select("Plants");
    page_->Entries().setCurrentItem(page_->Entries().topLevelItem(0));
    page_->DeleteSelectedEntry();
    EXPECT_TRUE(Rows().empty());
    EXPECT_TRUE(page_->Modified());
}

} // namespace
} // namespace qx5::test
