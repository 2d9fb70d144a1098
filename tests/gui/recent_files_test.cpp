/*
 * Checks a list of recent files through the menu it fills and the registry key it is stored under:
 * its order and maximum, the parts of an entry, and removal by workspace.
 */
#include "common/registry.h"
#include "gui/support/gui_fixture.h"
#include "gui/widgets/recent_files.h"

#include <QMenu>

namespace qx5::test {
namespace {

constexpr std::string_view kKey = "Software\\Velmora Software\\QX5\\Varnwick\\Recent";

class RecentFilesTest : public GuiTest {
protected:
    std::vector<std::string> Captions() const {
        std::vector<std::string> captions;
        for (const QAction* item : menu.actions())
            captions.push_back(item->text().toStdString());
        return captions;
    }

    // Creates a real file, because Init drops entries whose file does not exist.
    Path File(const std::string& name) { return Spit(Root() / name, "x"); }

    QMenu menu;
};

TEST_F(RecentFilesTest, TheNewestComesFirstAndTheOldestGoesBeyondTheMaximum) {
    TRecentFiles recent(Registry(), std::string(kKey), &menu);
    // Six files go into a list that holds five, so 1.txt, the oldest, falls out.
    for (const char* name : {"1.txt", "2.txt", "3.txt", "4.txt", "5.txt", "6.txt"})
        recent.Add(File(name).string());
    EXPECT_EQ(Captions(), (std::vector<std::string>{"6.txt", "5.txt", "4.txt", "3.txt", "2.txt"}));
    recent.Add(File("4.txt").string()); // already listed: it moves up
    EXPECT_EQ(Captions(), (std::vector<std::string>{"4.txt", "6.txt", "5.txt", "3.txt", "2.txt"}));

    std::filesystem::remove(Root() / "5.txt");
    QMenu again;
    // A second list on the same key sees only what the first one stored: five entries, less the
    // deleted 5.txt, leave four.
    TRecentFiles reread(Registry(), std::string(kKey), &again);
    reread.Init();
    EXPECT_EQ(reread.Count(), 4); // the vanished file is dropped
    EXPECT_EQ(again.actions().size(), 4);
}

TEST_F(RecentFilesTest, EntriesHoldTypeFileAndWorkspace) {
    struct Case {
        std::string entry, file, type, workspace;
    };
    // An entry is an optional type before a question mark, the file, and an optional workspace
    // after "?WS:". In the second case the only question mark belongs to the workspace, so it must
    // not be taken for the end of a type.
    for (const auto& [entry, file, type, workspace] :
         {Case{"log?/a/b.txt?WS:/ws", "/a/b.txt", "log", "/ws"}, Case{"/a/b.txt?WS:/ws", "/a/b.txt", "", "/ws"},
          Case{"log?/a/b.txt", "/a/b.txt", "log", ""}, Case{"/a/b.txt", "/a/b.txt", "", ""}}) {
        EXPECT_EQ(TRecentFiles::FileNameOf(entry), file) << entry;
        EXPECT_EQ(TRecentFiles::FileTypeOf(entry), type) << entry;
        EXPECT_EQ(TRecentFiles::WorkSpaceOf(entry), workspace) << entry;
    }
    TRecentFiles recent(Registry(), std::string(kKey), &menu);
    recent.Add(File("a.txt").string(), "", "/ws/one/");
    recent.Add(File("b.txt").string(), "log", "/ws/one");
    recent.Add(File("c.txt").string(), "", "/ws/two");
    int removed = 0;
    recent.onItemRemoved = [&] { ++removed; };
    // Neither letter case nor a closing slash counts: "/WS/one" matches both "/ws/one/" and
    // "/ws/one", so two entries go, with one callback for each.
    recent.RemoveWorkSpace("/WS/one");
    EXPECT_EQ(removed, 2);
    ASSERT_EQ(recent.Count(), 1);
    EXPECT_EQ(recent.GetWorkSpace(0), "/ws/two");
}

} // namespace
} // namespace qx5::test
