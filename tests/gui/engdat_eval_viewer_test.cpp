#include "common/dialogs/my_windows.h"
#include "common/support/scripted_dialogs.h"
#include "edi/support/edi_fixture.h"
#include "gui/engdat/engdat_eval_viewer.h"
#include "gui/support/gui_fixture.h"
#include "gui/widgets/text_viewer.h"
#include "platform/files.h"

#include <QAction>
#include <QToolBar>

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::HasSubstr;

/// A version 2 package written by hand: a drawing and a tar archive of two parts.
class EngdatEvalViewerTest : public EdiTest {
protected:
    EngdatEvalViewerTest() {
        TestApplication();
        MyWin().SetBack(dialogs);
        Spit(in / "ENG25012409153000007003001",
             "UNB+UNOA:1+O0013SENDER:OD+O0013US:OD:00007+250124:0915+1'UNH+1+ENGDAT:002::OD'MID+E-1+250124'"
             "SDE+SND:Sender Corp+++Design'RDE+RCV:Us+++Tooling'EFC+2:C\\cad\\drawing.tif+TIF'EFC+3:parts.tar'"
             "TOT+3:PCE'UNT+8+1'UNZ+1+1'");
        Spit(in / "ENG25012409153000007003002", "tiff");
        Spit(Root() / "tar" / "part" / "one.stp", "one");
        ShellRun("cd " + (Root() / "tar").native() + " && tar cf " + (in / "ENG25012409153000007003003").native() +
                 " part");
    }
    ~EngdatEvalViewerTest() override { MyWin().SetBack(nullptr); }

    static void ShellRun(const std::string& command) {
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error(command);
    }

    const Path in = Root() / "in";
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
};

TEST_F(EngdatEvalViewerTest, ExtractingAllKeepsWhatIsThereAndUnpacksArchives) {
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
    EXPECT_FALSE(FileExists(in / "parts.tar"));
    EXPECT_THAT(dialogs->Texts(), testing::Contains("2 of 2 files extracted"));
}

TEST_F(EngdatEvalViewerTest, AFileThatIsNoMessageIsOfferedForAnotherVersion) {
    const Path file = Spit(in / "ENG25012409153000009002001", "UNB+UNOA:1+A+B+250124:0915+1'UNH+1+ENGDAT:003::OD'");
    dialogs->Answer(TModalResult::mrNo);
    ExecuteENGDATEval(file);
    ASSERT_EQ(dialogs->Shown().size(), 1u);
    EXPECT_THAT(dialogs->Shown()[0].text, HasSubstr("evaluate the file as a specific ENGDAT version"));
    EXPECT_THAT(dialogs->Shown()[0].extendedText, HasSubstr("is not an ENGDAT message"));
}

} // namespace
} // namespace qx5::test
