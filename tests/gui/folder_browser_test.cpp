/*
 * Drives the folder browser over real files in the partners' folders and checks what it lists,
 * counts and does with them. The fixture fills the incoming folder and its backup subfolder; Show
 * switches the view, Partners and Files turn the rows into short strings, and SelectFile stands in
 * for the operator's click. Reading and file commands finish later than the call that starts them,
 * so the tests wait for Idle() before they look at rows or files. Two tests build a main window
 * instead, and one calls the scan functions directly.
 */
#include "edi/register_edi.h"
#include "filterengine/flags/ext_file_info.h"
#include "gui/folders/folder_browser.h"
#include "gui/folders/manual_post_proc.h"
#include "gui/main/main_window.h"
#include "gui/register_gui.h"
#include "gui/support/bare_desktop.h"
#include "gui/support/gui_fixture.h"
#include "gui/widgets/toolkit_language.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/format.h"
#include "support/locations.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class FolderBrowserTest : public GuiTest {
protected:
    // Six files lie on disk but four rows are expected: .hidden is left out, and both.edi, which
    // lies in the folder and in its backup, counts once. Tests that name rows or the count 4
    // depend on this set.
    FolderBrowserTest() {
        supplier_ = AddOFTPPartner("Zulieferer");
        for (const char* name : {"a10.edi", "a2.edi", "both.edi", ".hidden"})
            Spit(partner_.inDir / name, "data");
        const Path backup = partner_.inDir / std::string(kIncomingBackupFolder);
        ForceDirectories(backup);
        for (const char* name : {"both.edi", "kept.edi"}) {
            Spit(backup / name, "kept data");
            ExtFileInfo().HandleNewFile(backup / name, 17);
        }
        ExtFileInfo().Flush(backup);
    }

    // Returns once the browser is idle, so callers can read the rows straight away.
    void Show(TShowDirType view) {
        browser_.ReadPartnerList(view);
        ASSERT_TRUE(RunUntil([&] { return browser_.Idle(); }));
    }

    // Joins name and file count in the tree's current order. A partner with four files gives "Werk
    // 4"; one without a count gives just "Zulieferer", because trimmed() takes the dangling space
    // away.
    std::vector<std::string> Partners() {
        std::vector<std::string> rows;
        for (int i = 0; i < browser_.PartnerList().topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = browser_.PartnerList().topLevelItem(i);
            rows.push_back((item->text(0) + " " + item->text(2)).trimmed().toStdString());
        }
        return rows;
    }

    // The status follows the name without a separator: "kept.edi*" is kept.edi with the status
    // "*", and "done.ediE" is done.edi with "E".
    std::vector<std::string> Files() {
        std::vector<std::string> rows;
        for (int i = 0; i < browser_.Files().Count(); ++i)
            rows.push_back(browser_.Files().At(i).fileName + browser_.Files().At(i).status);
        return rows;
    }

    // Replaces the selection by the whole row of that name. A name that is not listed leaves the
    // earlier selection standing without any failure, so the file has to be in the list by then.
    void SelectFile(std::string_view name) {
        for (int i = 0; i < browser_.Files().Count(); ++i)
            if (browser_.Files().At(i).fileName == name)
                browser_.FileList().selectionModel()->select(
                    browser_.Files().index(i, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    TestPartner supplier_;
    // As a member it is built before the constructor's body writes the files; the tests therefore
    // call Show first, which reads the folders.
    FolderBrowser browser_;
};

TEST_F(FolderBrowserTest, IncomingFilesAreCountedOnceAndListedInNaturalOrder) {
    Show(TShowDirType::sdtIndir);
    EXPECT_THAT(Partners(), ElementsAre("Werk 4", "Zulieferer"));
    EXPECT_EQ(browser_.ListedPartner(), partner_.keyCode);
    // Natural order compares 2 with 10 as numbers, where a comparison by character would put
    // a10.edi first. The star marks kept.edi, which exists only in the backup folder; both.edi
    // goes without it.
    EXPECT_THAT(Files(), ElementsAre("a2.edi", "a10.edi", "both.edi", "kept.edi*"));
    browser_.resize(800, 500);
    Screenshot(browser_, "folders-incoming");

    browser_.ViewAll().trigger();
    ASSERT_TRUE(RunUntil([&] { return browser_.Idle(); }));
    EXPECT_THAT(Partners(), ElementsAre("Werk 4")) << "only partners with files";
}

TEST_F(FolderBrowserTest, CommandsAndColumnsFollowTheLanguageBothWays) {
    BindCatalogues(BuildDir() / "share/qx5/locale");
    Show(TShowDirType::sdtIndir);
    // Takes one text each from a command, the partner tree's header and the file model's header,
    // so a Retranslate that misses one of the three fails the loop below.
    const auto names = [&] {
        return std::vector<std::string>{
            browser_.ViewAll().text().toStdString(), browser_.PartnerList().headerItem()->text(1).toStdString(),
            browser_.Files().headerData(0, Qt::Horizontal, Qt::DisplayRole).toString().toStdString()};
    };
    const std::vector<std::string> english = names();
    UseLanguage("de");
    browser_.Retranslate();
    const std::vector<std::string> german = names();
    for (std::size_t i = 0; i < english.size(); ++i)
        EXPECT_NE(german[i], english[i]) << english[i];
    // The loop proves only that the texts changed; this one pins the German word itself.
    EXPECT_EQ(german[2], "Dateiname");
    // One form of dates on the page, the language's: the partners' latest files as the files' dates.
    const std::string germanDate = "[0-9]{2}\\.[0-9]{2}\\.[0-9]{4}";
    EXPECT_THAT(browser_.PartnerList().topLevelItem(0)->text(1).toStdString(), ::testing::ContainsRegex(germanDate));
    EXPECT_THAT(
        browser_.Files().data(browser_.Files().index(0, FileListModel::date), Qt::DisplayRole).toString().toStdString(),
        ::testing::ContainsRegex(germanDate));
    UseLanguage("en");
    browser_.Retranslate();
    EXPECT_EQ(names(), english) << "and back";
}

// Where no desktop program opens folders, the operator learns it in the window, with the folder to open by hand.
TEST_F(FolderBrowserTest, AFolderThatNoProgramOpensIsNamedInTheWindow) {
    const BareDesktop desktop;
    Show(TShowDirType::sdtIndir);
    const QList<QAction*> actions = browser_.PartnerList().actions();
    // The command is looked up by its English label. A reworded label stops the test at the
    // assertion, before the iterator is dereferenced.
    const auto open = std::ranges::find_if(
        actions, [](const QAction* action) { return action->text() == "Open directory in Windows Explorer"; });
    ASSERT_NE(open, actions.end());
    (*open)->trigger();
    // The message may come after the trigger has returned, so events are processed until it is
    // there; only then does Shown() have a first element to read.
    ASSERT_TRUE(RunUntil([&] {
        QApplication::processEvents();
        return !Dialogs().Shown().empty();
    }));
    EXPECT_EQ(Dialogs().Shown()[0].text,
              "No file manager is set up on this desktop to show the folder.\n\nIt lies at \"" +
                  partner_.inDir.native() + "\".");
    EXPECT_EQ(Dialogs().Shown()[0].type, TMsgDlgType::mtError);
}

TEST_F(FolderBrowserTest, PartnersSortRegardlessOfCaseAndCountsByValue) {
    AddOFTPPartner("alpha");
    const TestPartner many = AddOFTPPartner("Many");
    for (int i = 0; i < 10; ++i)
        Spit(many.inDir / ("f" + std::to_string(i)), "data");
    Show(TShowDirType::sdtIndir);
    // A comparison by character code would put the lower-case "alpha" last, after "Zulieferer".
    EXPECT_THAT(Partners(), ElementsAre("alpha", "Many 10", "Werk 4", "Zulieferer"));
    browser_.PartnerList().sortByColumn(2, Qt::AscendingOrder);
    // Compared as text, "10" would come before "4" and Many would not be last.
    EXPECT_EQ(Partners().back(), "Many 10") << "10 files are more than 4";
}

TEST_F(FolderBrowserTest, ConversionsAreOfferedWhereTheyCanWrite) {
    Spit(partner_.outDir / "out.edi", "data");
    for (const auto& [view, offered] : {std::pair{TShowDirType::sdtIndir, true}, {TShowDirType::sdtOutdir, false}}) {
        Show(view);
        // A file is selected in both views, so the disabled commands of the outgoing view come
        // from the view and not from an empty selection.
        SelectFile(view == TShowDirType::sdtIndir ? "a2.edi" : "out.edi");
        EXPECT_EQ(browser_.ToEbcdic().isEnabled(), offered);
        EXPECT_EQ(browser_.ToAscii().isEnabled(), offered);
    }
}

TEST_F(FolderBrowserTest, DeleteHitsTheListedFileAfterThePartnersAreSortedAgain) {
    Show(TShowDirType::sdtIndir);
    // Werk moves from row 0 to row 1 while its files stay listed. A delete that went by the old
    // row would look in Zulieferer's folder.
    browser_.PartnerList().sortByColumn(0, Qt::DescendingOrder);
    EXPECT_THAT(Partners(), ElementsAre("Zulieferer", "Werk 4"));
    SelectFile("kept.edi");
    // Laid down before the trigger, because the delete asks for confirmation on its way.
    Dialogs().Answer(TModalResult::mrYes);
    browser_.DeleteSelected().trigger();
    ASSERT_TRUE(RunUntil([&] { return browser_.Idle(); }));
    EXPECT_FALSE(FileExists(partner_.inDir / std::string(kIncomingBackupFolder) / "kept.edi"));
    EXPECT_TRUE(FileExists(partner_.inDir / "a2.edi"));
    EXPECT_THAT(Files(), ElementsAre("a2.edi", "a10.edi", "both.edi"));
}

TEST_F(FolderBrowserTest, AManualPostProcessingTakesOnlyKeptFilesThatHaveSomethingToDo) {
    Show(TShowDirType::sdtIndir);
    SelectFile("a2.edi");
    // a2.edi lies in the incoming folder itself and is no kept copy, so the command stays off.
    EXPECT_FALSE(browser_.ManualPostProc().isEnabled());
    SelectFile("kept.edi");
    EXPECT_TRUE(browser_.ManualPostProc().isEnabled());
    std::unique_ptr<TFileList> files = browser_.PostProcFiles();
    ASSERT_EQ(files->Count(), 1U);
    // The list shows the bare name, but the path handed on has to lead into the backup folder,
    // where the file really lies.
    EXPECT_EQ(files->GetFileLine(0).FullFileName(), partner_.inDir / std::string(kIncomingBackupFolder) / "kept.edi");

    // Its flags hold no OFTP properties: there is nothing to do.
    ManualPostProcDialog dialog(std::move(files), "Werk", partner_.keyCode, partner_.inDir);
    // The only file is dropped from the selection, which leaves none to process: the call returns
    // false and the start button stays disabled.
    EXPECT_FALSE(dialog.CollectFileInformation());
    EXPECT_THAT(dialog.Log(), ::testing::HasSubstr("kept.edi: nothing to do (removed from selection)."));
    EXPECT_THAT(dialog.Log(), ::testing::HasSubstr("No information found. Cannot continue."));
    EXPECT_FALSE(dialog.StartButton().isEnabled());
    Screenshot(dialog, "manual-postproc");
}

TEST_F(FolderBrowserTest, AConvertedCopyLiesBesideTheFile) {
    Show(TShowDirType::sdtIndir);
    SelectFile("a2.edi");
    ASSERT_TRUE(browser_.ToEbcdic().isEnabled());
    browser_.ToEbcdic().trigger();
    ASSERT_TRUE(RunUntil([&] { return browser_.Idle(); }));
    EXPECT_EQ(Slurp(partner_.inDir / "a2.edi.ebcdic"), "\x84\x81\xA3\x81") << "German EBCDIC, code page 273";
    EXPECT_EQ(Slurp(partner_.inDir / "a2.edi"), "data");
    // The wait above also brings the new file into the list; without its row, SelectFile would
    // select nothing new.
    SelectFile("a2.edi.ebcdic");
    browser_.ToAscii().trigger();
    ASSERT_TRUE(RunUntil([&] { return browser_.Idle(); }));
    EXPECT_EQ(Slurp(partner_.inDir / "a2.edi.ebcdic.ascii"), "data");
}

TEST_F(FolderBrowserTest, SentFilesAndThoseWithTheirReceiptShowApart) {
    ForceDirectories(partner_.outDir / "sent");
    ForceDirectories(partner_.outDir / "backup");
    Spit(partner_.outDir / "sent" / "waits.edi", "x");
    Spit(partner_.outDir / "backup" / "done.edi", "x");
    Spit(partner_.outDir / "new.edi", "x");
    Show(TShowDirType::sdtSent);
    // One view merges two folders: done.edi comes from "backup" and carries the E, waits.edi comes
    // from "sent" and has no status. new.edi, which lies directly in the outgoing folder, belongs
    // to the other view.
    EXPECT_THAT(Files(), ElementsAre("done.ediE", "waits.edi"));
    // For a QAction this is a property of its own, so it can be true although the browser is never
    // shown.
    EXPECT_TRUE(browser_.DeleteSelected().isVisible());
    Show(TShowDirType::sdtOutdir);
    EXPECT_THAT(Files(), ElementsAre("new.edi"));
    EXPECT_FALSE(browser_.DeleteSelected().isVisible());
}

TEST(FolderScanTest, AFolderThatIsNotSetListsAndCountsNothing) {
    std::vector<TSearchRecEx> listed;
    ReadPartnerDir({}, TShowDirType::sdtIndir, {}, [&](auto batch) { listed = batch; });
    EXPECT_THAT(listed, IsEmpty());
    // Joining an empty path and a name gives the bare name, with no separator in front.
    EXPECT_EQ(ListedFilePath({}, TShowDirType::sdtIndir, {.fileName = "x"}), Path("x"));
}

TEST_F(FolderBrowserTest, AfterExtractingAnEngdatPackageTheListShowsWhatTheExtractionMade) {
    // The evaluation reads the package through its shipped definition.
    std::filesystem::copy(BuildDir() / "share/qx5", Root(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
    RegisterEdi(GetServices());
    // A version 2 package: its message and a drawing, which goes beside an older one under a name of its own.
    Spit(partner_.inDir / "ENG25012409153000007003001",
         "UNB+UNOA:1+O0013SENDER:OD+O0013US:OD:00007+250124:0915+1'UNH+1+ENGDAT:002::OD'MID+E-1+250124'"
         "SDE+SND:Sender Corp+++Design'RDE+RCV:Us+++Tooling'EFC+2:C\\cad\\drawing.tif+TIF'TOT+2:PCE'UNT+7+1'"
         "UNZ+1+1'");
    // The message's EFC+2 segment gives this second file its real name, drawing.tif, which is
    // already taken by the file below.
    Spit(partner_.inDir / "ENG25012409153000007003002", "tiff");
    Spit(partner_.inDir / "drawing.tif", "older");
    Show(TShowDirType::sdtIndir);
    SelectFile("ENG25012409153000007003002");
    // The evaluation is a dialog of its own: the operator extracts all files and closes it.
    bool extracted = false;
    // Runs inside the dialog's modal loop and queues itself again every 10 ms until a modal widget
    // exists; it is a std::function so that it can refer to itself. `extracted` keeps a second
    // action with the same label from starting another extraction. The dialog is closed even if no
    // action matched, so the test fails at its assertion and does not hang.
    std::function<void()> extractAndClose = [&] {
        QWidget* evaluation = QApplication::activeModalWidget();
        if (!evaluation) {
            QTimer::singleShot(10, extractAndClose);
            return;
        }
        for (QAction* action : evaluation->findChildren<QAction*>())
            if (action->text() == "Extract all files" && !extracted) {
                action->trigger();
                extracted = true;
            }
        evaluation->close();
    };
    // Queued before the trigger, which returns only after the dialog has closed.
    QTimer::singleShot(0, extractAndClose);
    browser_.ShowEngdat().trigger();
    ASSERT_TRUE(extracted) << (Dialogs().Shown().empty() ? "" : Dialogs().Shown()[0].extendedText);
    ASSERT_TRUE(RunUntil([&] { return browser_.Idle(); }));
    EXPECT_THAT(Files(), ::testing::Contains("drawing(1).tif"));
}

TEST_F(FolderBrowserTest, TheWindowHostsTheFoldersBelowTheirNode) {
    OptionSheets sheets;
    MainWindow window(sheets, HostedPages());
    window.RegisterStartup();
    Start();
    window.resize(1100, 700);
    const auto found = window.Tree().findItems("Incoming", Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1);
    window.Tree().setCurrentItem(found.front());
    // This is the window's own browser, not the fixture's browser_. The cast is unchecked, so the
    // page under "dirs" has to be a FolderBrowser. Its four files are the rows that the fixture's
    // files give in the incoming view.
    auto& browser = static_cast<FolderBrowser&>(*window.Hosted("dirs"));
    ASSERT_TRUE(RunUntil([&] { return browser.Idle(); }));
    EXPECT_EQ(browser.Files().Count(), 4);
    EXPECT_TRUE(browser.ViewAll().isVisible());
    window.show();
    Screenshot(window, "window-folders");
}

TEST_F(FolderBrowserTest, WithoutEdiProcessingTheEdiNodeOffersNoBoxes) {
    OptionSheets sheets;
    MainWindow window(sheets, HostedPages());
    window.RegisterStartup();
    Start();
    // Without MatchRecursive only top-level nodes are searched. MatchExactly has the value 0, so
    // the recursive search for "Inbox" below also compares whole texts, at every depth of the
    // tree.
    const auto edi = window.Tree().findItems("EDI", Qt::MatchExactly);
    ASSERT_EQ(edi.size(), 1);
    EXPECT_EQ(edi.front()->childCount(), 0) << "no Inbox or Outbox while nothing can reach them";
    EXPECT_TRUE(window.Tree().findItems("Inbox", Qt::MatchRecursive).isEmpty());
}

} // namespace
} // namespace qx5::test
