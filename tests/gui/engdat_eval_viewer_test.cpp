/*
 * Opens handwritten ENGDAT packages in the evaluation viewer, extracts their data files and checks
 * the files on disk and the questions asked. The fixture writes a message and two data files into
 * one directory; a TEngdatEval made from the message goes to an EngdatEvalViewer, whose ExtractAll
 * does the work. Questions pass through MyWin() to scripted dialogs, so answers have to be queued
 * before the extraction starts; one test uses real message boxes instead. With kEngDatAlwaysGzip
 * set, data is taken to be gzip whatever it holds, which is how the tests make a decompression
 * fail.
 */
#include "common/dialogs/my_windows.h"
#include "common/settings/settings.h"
#include "common/support/scripted_dialogs.h"
#include "edi/support/edi_fixture.h"
#include "engdat/engdat_eval_pickup.h"
#include "gui/engdat/engdat_eval_viewer.h"
#include "gui/support/gui_fixture.h"
#include "gui/widgets/qt_dialog_back.h"
#include "gui/widgets/text_viewer.h"
#include "gui/widgets/toolkit_language.h"
#include "platform/files.h"
#include "support/locations.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QToolBar>

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

/// A version 2 package written by hand: a drawing and a tar archive of two parts.
class EngdatEvalViewerTest : public EdiTest {
protected:
    // MyWin() is pointed at the scripted dialogs before a viewer exists, so no question can open a
    // real window and block the run.
    EngdatEvalViewerTest() {
        TestApplication();
        MyWin().SetBack(dialogs);
        // The three names differ only in their last digits. 001 is the message, and its EFC+2 and
        // EFC+3 segments name the data files 002 and 003. The drawing is listed with a Windows
        // path, of which only "drawing.tif" may remain when it is extracted.
        Spit(in / "ENG25012409153000007003001",
             "UNB+UNOA:1+O0013SENDER:OD+O0013US:OD:00007+250124:0915+1'UNH+1+ENGDAT:002::OD'MID+E-1+250124'"
             "SDE+SND:Sender Corp+++Design'RDE+RCV:Us+++Tooling'EFC+2:C\\cad\\drawing.tif+TIF'EFC+3:parts.tar'"
             "TOT+3:PCE'UNT+8+1'UNZ+1+1'");
        Spit(in / "ENG25012409153000007003002", "tiff");
        Spit(Root() / "tar" / "part" / "one.stp", "one");
        // Packed from inside the tar directory, so the entries start with "part/" and unpack right
        // below the package's directory.
        ShellRun("cd " + (Root() / "tar").native() + " && tar cf " + (in / "ENG25012409153000007003003").native() +
                 " part");
    }
    // MyWin() lives on after the test, so it must not keep the dialogs of a finished one.
    ~EngdatEvalViewerTest() override { MyWin().SetBack(nullptr); }

    // Throws with the command as its text, so a package that could not be built ends the test
    // there instead of failing later in the viewer.
    static void ShellRun(const std::string& command) {
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error(command);
    }

    const Path in = Root() / "in";
    // Not const, because a test with several runs replaces it to start counting afresh.
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
};

TEST_F(EngdatEvalViewerTest, ExtractingAllKeepsWhatIsThereAndUnpacksArchives) {
    // Takes the drawing's name in advance. The extraction must leave this file alone and go to the
    // next free name, "drawing(1).tif".
    Spit(in / "drawing.tif", "older");
    EngdatEvalViewer viewer(std::make_unique<TEngdatEval>(in / "ENG25012409153000007003001"));
    EXPECT_EQ(viewer.Viewer().windowTitle().toStdString(), "ENGDAT evaluation of \"ENG25012409153000007003001\"");
    EXPECT_THAT(viewer.Viewer().Text(), HasSubstr("Tooling"));
    EXPECT_FALSE(viewer.Viewer().SaveAction().isVisible());
    viewer.Viewer().show();
    SaveScreenshot(viewer.Viewer(), "engdat_eval_viewer");

    viewer.ExtractAll();
    EXPECT_EQ(Slurp(in / "drawing.tif"), "older");
    EXPECT_EQ(Slurp(in / "drawing(1).tif"), "tiff");
    EXPECT_EQ(Slurp(in / "part" / "one.stp"), "one");
    // The archive is only a step on the way: its parts stay and the tar file goes.
    EXPECT_FALSE(FileExists(in / "parts.tar"));
    // Counts data files and not the parts that come out of them: the drawing is one, the archive
    // the other.
    EXPECT_THAT(dialogs->Texts(), testing::Contains("2 of 2 files extracted"));
}

TEST_F(EngdatEvalViewerTest, TheEvaluationSpeaksTheOperatorsLanguage) {
    BindCatalogues(BuildDir() / "share/qx5/locale");
    UseLanguage("de");
    {
        // The viewer is built after the switch to German, and the block ends its life before the
        // language goes back.
        EngdatEvalViewer viewer(std::make_unique<TEngdatEval>(in / "ENG25012409153000007003001"));
        viewer.Viewer().show();
        SaveScreenshot(viewer.Viewer(), "engdat_eval_viewer_de");
        EXPECT_THAT(viewer.Viewer().Text(), AllOf(HasSubstr("Angaben zum Absender"), HasSubstr("Partnername  "),
                                                  HasSubstr("Ursprünglicher Dateiname"), HasSubstr("Segmentgruppe 1")));
        // A label without a translation would come through in English, so the English wording must
        // be absent too.
        EXPECT_THAT(viewer.Viewer().Text(), Not(HasSubstr("Party name")));
    }
    // The language holds for the whole process; left at "de", it would change the texts that later
    // tests compare.
    UseLanguage("en");
}

TEST_F(EngdatEvalViewerTest, DataThatDoesNotDecompressIsOfferedToAnotherProgram) {
    // Neither data file is gzip: each decompression fails, and the answers decide what follows.
    Settings().Set(kEngDatAlwaysGzip, true);
    const std::string drawing = "ENG25012409153000007003002";
    const std::string parts = "ENG25012409153000007003003";
    // One run: the answers in the order of the questions, the file names handed to the other
    // program, and whether the closing count is shown. Yes renames the data and opens it, No
    // leaves it and goes on to the next file, Cancel stops everything including the count.
    struct Case {
        std::vector<TModalResult> answers;
        std::vector<std::string> opened;
        bool summary;
    };
    for (const Case& run : std::vector<Case>{
             {{TModalResult::mrYes, TModalResult::mrNo}, {"drawing.tif.gz"}, true},
             {{TModalResult::mrNo, TModalResult::mrYes}, {"parts.tar.gz"}, true},
             {{TModalResult::mrCancel}, {}, false},
         }) {
        SCOPED_TRACE(run.opened.empty() ? "cancel" : run.opened[0]);
        const std::string drawingData = Slurp(in / drawing);
        // New dialogs for each run let Shown() start at zero. MyWin() still has the previous ones
        // and must be told.
        dialogs = std::make_shared<ScriptedDialogs>();
        MyWin().SetBack(dialogs);
        for (const TModalResult answer : run.answers)
            dialogs->Answer(answer);
        EngdatEvalViewer viewer(std::make_unique<TEngdatEval>(in / "ENG25012409153000007003001"));
        std::vector<std::string> opened;
        // Takes the place of starting a registered program and notes the name under which the data
        // is handed over.
        viewer.SetOpenWithRegistered([&](const Path& file) {
            EXPECT_EQ(file.parent_path(), in);
            opened.push_back(file.filename().native());
            return true;
        });
        viewer.ExtractAll();

        ASSERT_GE(dialogs->Shown().size(), 1u);
        EXPECT_THAT(dialogs->Shown()[0].text, testing::StartsWith(drawing + " -> C\\cad\\drawing.tif\r\n"));
        EXPECT_THAT(dialogs->Shown()[0].text, HasSubstr("\r\nUse external software to decomress file?"));
        EXPECT_EQ(dialogs->Shown()[0].buttons,
                  (TMyWinDialogButtons{TModalResult::mrYes, TModalResult::mrNo, TModalResult::mrCancel}));
        EXPECT_EQ(opened, run.opened);
        // One question per answer plus the count: 2 + 1 = 3 for the first two runs, 1 + 0 = 1
        // after Cancel.
        EXPECT_EQ(dialogs->Shown().size(), run.answers.size() + (run.summary ? 1 : 0));
        if (run.summary) {
            // Data passed to another program does not count as extracted, so the total stays at 0
            // even after a Yes.
            EXPECT_EQ(dialogs->Shown().back().text, "0 of 2 files extracted");
        }
        // A failed decompression may not leave a target file behind, not even a partial one.
        EXPECT_FALSE(FileExists(in / "drawing.tif"));
        EXPECT_FALSE(FileExists(in / "parts.tar"));

        // The renamed data keeps its bytes; put it back for the next run.
        for (const auto& [data, renamed] : {std::pair{drawing, "drawing.tif.gz"}, std::pair{parts, "parts.tar.gz"}}) {
            // Only the file answered with Yes was renamed; the other must still have its package
            // name. The runs share one directory, and the message finds its data by those names.
            const bool wasOpened = std::ranges::find(run.opened, renamed) != run.opened.end();
            EXPECT_EQ(FileExists(in / data), !wasOpened) << data;
            if (wasOpened)
                fs::rename(in / renamed, in / data);
        }
        EXPECT_EQ(Slurp(in / drawing), drawingData);
    }
}

TEST_F(EngdatEvalViewerTest, DataOfferedToAnotherProgramTakesNoNameThatAnExtractedFileIsToGet) {
    // The first file comes out as "drawing.tif.gz"; the second does not decompress and is offered as that name too.
    Settings().Set(kEngDatAlwaysGzip, true);
    // Replaces the fixture's message. A failing file is offered under its name plus ".gz", so
    // "drawing.tif" would become "drawing.tif.gz", the very name the first data file is extracted
    // to.
    Spit(in / "ENG25012409153000007003001",
         "UNB+UNOA:1+O0013SENDER:OD+O0013US:OD:00007+250124:0915+1'UNH+1+ENGDAT:002::OD'MID+E-1+250124'"
         "SDE+SND:Sender Corp+++Design'RDE+RCV:Us+++Tooling'EFC+2:drawing.tif.gz+TIF'EFC+3:drawing.tif+TIF'"
         "TOT+3:PCE'UNT+8+1'UNZ+1+1'");
    ShellRun("printf first | gzip > " + (in / "ENG25012409153000007003002").native());
    Spit(in / "ENG25012409153000007003003", "raw");
    // One answer is enough, as only the second file fails to decompress.
    dialogs->Answer(TModalResult::mrYes);
    EngdatEvalViewer viewer(std::make_unique<TEngdatEval>(in / "ENG25012409153000007003001"));
    std::vector<Path> opened;
    viewer.SetOpenWithRegistered([&](const Path& file) {
        opened.push_back(file);
        return true;
    });
    viewer.ExtractAll();

    EXPECT_EQ(Slurp(in / "drawing.tif.gz"), "first");
    // Where the data went is left open; it only has to be another name with the bytes unchanged.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0], in / "drawing.tif.gz");
    EXPECT_EQ(Slurp(opened[0]), "raw") << "the partner's data stays whole";
    EXPECT_THAT(dialogs->Texts(), testing::Contains("1 of 2 files extracted"));
}

TEST_F(EngdatEvalViewerTest, TheDecompressionQuestionAsDrawn) {
    Settings().Set(kEngDatAlwaysGzip, true);
    // Real message boxes from here on. The fixture's destructor takes this back end away again.
    MyWin().SetBack(std::make_shared<QtDialogBack>());
    EngdatEvalViewer viewer(std::make_unique<TEngdatEval>(in / "ENG25012409153000007003001"));
    viewer.SetOpenWithRegistered([](const Path&) { return true; });
    std::vector<std::string> seen;
    // Each box is looked at and cancelled; the first cancel ends the extraction.
    std::function<void()> answer = [&] {
        // Runs in the event loop of the box. If none is up yet it queues itself again after 10 ms,
        // which is why it is a named std::function and not a plain lambda. It is captured by
        // reference and stays valid because ExtractAll returns only after the box is closed. A
        // click ends the polling.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(10, answer);
            return;
        }
        seen.push_back(box->text().toStdString());
        if (seen.size() == 1)
            SaveScreenshot(*box, "engdat_eval_decompression_failed");
        box->button(QMessageBox::Cancel)->click();
    };
    QTimer::singleShot(0, answer);
    viewer.ExtractAll();
    // Both data files would fail, so a single box shows that Cancel also spares the second
    // question.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_THAT(seen[0], HasSubstr("Use external software to decomress file?"));
}

TEST_F(EngdatEvalViewerTest, AFileThatIsNoMessageIsOfferedForAnotherVersion) {
    // The text breaks off after the UNH segment, so there is a header but no message to evaluate.
    const Path file = Spit(in / "ENG25012409153000009002001", "UNB+UNOA:1+A+B+250124:0915+1'UNH+1+ENGDAT:003::OD'");
    // Declines the offer to choose a version, which leaves this question as the only dialog.
    dialogs->Answer(TModalResult::mrNo);
    ExecuteENGDATEval(file);
    ASSERT_EQ(dialogs->Shown().size(), 1u);
    EXPECT_THAT(dialogs->Shown()[0].text, HasSubstr("evaluate the file as a specific ENGDAT version"));
    EXPECT_THAT(dialogs->Shown()[0].extendedText, HasSubstr("is not an ENGDAT message"));
}

} // namespace
} // namespace qx5::test
