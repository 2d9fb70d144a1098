/*
 * Drives two option pages through loading, editing and saving without the options dialog around
 * them, and compares their controls with the stored settings. The postprocessing page is taken
 * through several program paths to see which of them raise a warning, while the ENGDAT page is
 * checked for its defaults and for noticing edits. Check boxes are found by caption and edits by
 * position, and warnings are read from the texts that Dialogs() records.
 */
#include "common/settings/settings.h"
#include "gui/options/more_pages.h"
#include "gui/support/gui_fixture.h"
#include "oftp/postproc/external_op.h"

#include <QCheckBox>
#include <QLineEdit>

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class ReceivedFilesPagesTest : public CoreTest {
protected:
    // Widgets can only be built once a QApplication exists, so it is set up before a test creates
    // its page.
    ReceivedFilesPagesTest() { TestApplication(); }

    // The whole caption is compared, so new wording on a page must be repeated here. A missing box
    // throws, which fails the test and names the caption.
    static QCheckBox& Box(QWidget& page, const char* text) {
        for (QCheckBox* box : page.findChildren<QCheckBox*>())
            if (box->text() == text)
                return *box;
        throw std::runtime_error(std::string("no check box ") + text);
    }
};

TEST_F(ReceivedFilesPagesTest, AMissingProgramIsWarnedAboutAndStoredAllTheSame) {
    const OptionSheet sheet = PostProcessOptionSheet();
    EXPECT_EQ(sheet.parentId, "");
    EXPECT_EQ(sheet.TreeCaption(), "Postprocessing");
    std::unique_ptr<OptionPage> page = sheet.createFrame();
    page->LoadOptions();
    EXPECT_TRUE(Box(*page, "Log no error if the the specified file doesn't exist.").isChecked());
    const QList<QLineEdit*> edits = page->findChildren<QLineEdit*>();
    ASSERT_EQ(edits.size(), 2);

    struct Case {
        const char* program;
        bool noError;
        const char* warning; ///< none when empty
    };
    // A missing absolute path is warned about, in words that depend on noError; a path with a
    // placeholder or an existing program brings no warning.
    const Case cases[] = {
        {"  /nowhere/convert  ", true, "Postprocessing will not be executed until the file is present"},
        {"/nowhere/convert", false, "Postprocessing will fail until the file is present"},
        {"%p/convert", false, ""}, // depends on the partner's folder
        {"/bin/sh", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        // Dialogs() keeps the texts of earlier cases, so only those after this count belong to the
        // current one: the second case skips the text that the first one left.
        const std::size_t shown = Dialogs().Texts().size();
        Box(*page, "Process received files").setChecked(true);
        Box(*page, "Log no error if the the specified file doesn't exist.").setChecked(c.noError);
        edits[0]->setText(c.program);
        edits[1]->setText(" %f ");
        // Set by hand, so that the check after saving shows that SaveOptions clears the flag.
        page->SetModified(true);
        page->SaveOptions();
        std::vector<std::string> texts = Dialogs().Texts();
        texts.erase(texts.begin(), texts.begin() + static_cast<std::ptrdiff_t>(shown));
        if (*c.warning)
            EXPECT_THAT(texts,
                        ElementsAre(AllOf(HasSubstr("does not exits or cannot be accessed"), HasSubstr(c.warning))));
        else
            EXPECT_THAT(texts, IsEmpty());
        EXPECT_TRUE(Settings().Get(kExecuteBatch));
        // Blanks around the path are dropped, and a path that was warned about is stored like the
        // others.
        EXPECT_EQ(Settings().Get(kPostProcProgram), QString(c.program).trimmed().toStdString());
        EXPECT_EQ(Settings().Get(kPostProcParameter), "%f");
        EXPECT_EQ(Settings().Get(kNoErrorIfFileIsMissing), c.noError);
        EXPECT_FALSE(page->Modified());
    }
    page->resize(520, 340);
    SaveScreenshot(*page, "postprocessing");
}

TEST_F(ReceivedFilesPagesTest, TheEngdatSwitchesStandBelowOftpWithTheirDefaults) {
    const OptionSheet sheet = EngDatOptionSheet();
    EXPECT_EQ(sheet.parentId, "OFTP");
    EXPECT_EQ(sheet.caption(), "ENGDAT settings");
    std::unique_ptr<OptionPage> page = sheet.createFrame();
    page->LoadOptions();
    QCheckBox& search = Box(*page, "Search received ENGPART files");
    QCheckBox& gzip = Box(*page, "Always decompress received ENGDAT files using gzip");
    EXPECT_TRUE(search.isChecked());
    EXPECT_FALSE(gzip.isChecked());
    search.setChecked(false);
    gzip.setChecked(true);
    // Nothing here calls SetModified, so the page must have noticed the two clicked boxes itself.
    EXPECT_TRUE(page->Modified());
    page->resize(420, 160);
    SaveScreenshot(*page, "engdat-options");
    page->SaveOptions();
    // Read by path name instead of through a typed key, which also pins the names the values are
    // stored under.
    EXPECT_FALSE(Settings().GetSetting("Odette|General|EngpartSearch").As<bool>());
    EXPECT_TRUE(Settings().GetSetting("Odette|General|EngDatAlwaysGzip").As<bool>());
}

} // namespace
} // namespace qx5::test
