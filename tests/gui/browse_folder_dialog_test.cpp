/*
 * Checks that the folder browser lists a folder when it is first opened, asks again after a
 * failure and closes its connection at the end. The fixture plays the server through the dialog's
 * three callbacks: it counts connections, records each folder asked for and answers from a map.
 */
#include "gui/support/gui_fixture.h"
#include "gui/widgets/browse_folder_dialog.h"

#include <QTreeWidget>
#include <gmock/gmock.h>
#include <map>

namespace qx5::test {
namespace {

using ::testing::ElementsAre;

class BrowseFolderDialogTest : public GuiTest {
protected:
    BrowseFolderDialogTest() {
        dialog_.initialDir = "/in";
        dialog_.onInit = [this]() -> std::optional<std::string> {
            ++connections_;
            return std::nullopt;
        };
        dialog_.onFinalize = [this] { --connections_; };
        dialog_.onListDir = [this](const std::string& dir) {
            asked_.push_back(dir);
            // The counter goes down for this folder alone, as the name is compared first. Starting
            // at 1, the first request fails and the second succeeds.
            if (dir == "/flaky" && failures_-- > 0)
                return BrowseFolderDialog::Listing{.message = "timeout"};
            // An empty name asks for the top level, and the answer also names the root.
            if (dir.empty())
                return BrowseFolderDialog::Listing{.success = true, .subDirs = {"data", "flaky"}, .root = "/"};
            const auto found = server_.find(dir);
            return BrowseFolderDialog::Listing{
                .success = true, .subDirs = found == server_.end() ? std::vector<std::string>{} : found->second};
        };
    }

    QTreeWidgetItem& Item(const char* caption) {
        // The caption must already be in the tree: front() on an empty result is undefined. An
        // entry can thus be fetched once its parent has been listed.
        return *dialog_.Tree().findItems(caption, Qt::MatchRecursive).front();
    }

    std::map<std::string, std::vector<std::string>> server_{{"/data", {"orders"}}, {"/data/orders", {}}};
    std::vector<std::string> asked_;
    int failures_ = 1;
    int connections_ = 0;
    // Declared last and so destroyed first, while the members its callbacks use still exist.
    BrowseFolderDialog dialog_;
};

TEST_F(BrowseFolderDialogTest, FoldersAreListedWhenFirstOpenedAndAFailedListingIsTriedAgain) {
    ASSERT_TRUE(dialog_.Populate());
    EXPECT_EQ(dialog_.SelectedDir(), "/in");
    EXPECT_EQ(Item("/").childCount(), 2);

    Item("data").setExpanded(true);
    Item("orders").setExpanded(true);
    Item("orders").setExpanded(false);
    Item("orders").setExpanded(true);
    EXPECT_THAT(asked_, ElementsAre("", "/data", "/data/orders")) << "a folder is listed once";
    EXPECT_EQ(Item("orders").childCount(), 0);

    Item("flaky").setExpanded(true);
    EXPECT_THAT(Dialogs().Texts(), ElementsAre("Error listing directory"));
    EXPECT_FALSE(Item("flaky").isExpanded());
    Item("flaky").setExpanded(true);
    EXPECT_EQ(asked_.back(), "/flaky");
    // The five requests are the top level, "/data", "/data/orders" and "/flaky" twice.
    EXPECT_EQ(asked_.size(), 5U);

    dialog_.done(QDialog::Accepted);
    EXPECT_EQ(connections_, 0) << "the connection is closed with the dialog";
}

} // namespace
} // namespace qx5::test
