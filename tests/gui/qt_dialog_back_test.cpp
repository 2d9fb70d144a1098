/*
 * Opens the option dialog in English and then in German, offering captions as long as the real
 * ones, and checks that none is cut off and that a click gives back the value of its option.
 */
#include "gui/support/gui_fixture.h"
#include "gui/widgets/qt_dialog_back.h"
#include "gui/widgets/toolkit_language.h"
#include "platform/format.h"
#include "support/locations.h"

#include <QApplication>
#include <QCommandLinkButton>
#include <QTimer>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::ElementsAre;

/// The names of the message types that print a delivery note, the longest of the choices the window offers.
std::vector<TTaskDialogOption> PrintOptions() {
    return {{.caption = TrEdi("VDA 4913 - Delivery note/transport data EDI"), .value = 0},
            {.caption = TrEdi("VDA 4902 - Transport label"), .value = 1},
            {.caption = TrEdi("VDA 4922 - Freight order / transport order"), .value = 2}};
}

TEST(QtDialogBack, EachOptionShowsItsWholeCaptionInEitherLanguageAndGivesItsValue) {
    TestApplication();
    BindCatalogues(BuildDir() / "share/qx5/locale");
    QtDialogBack back;
    for (const char* language : {"en", "de"}) {
        SCOPED_TRACE(language);
        UseLanguage(language);
        std::vector<std::string> cut;
        std::vector<std::string> captions;
        // QueryOptions blocks in the dialog's own event loop, so this inspection must be queued
        // before the call and runs once the dialog is up.
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            const auto buttons = dialog->findChildren<QCommandLinkButton*>();
            for (QCommandLinkButton* button : buttons) {
                captions.push_back(button->text().toStdString());
                // A button narrower than its size hint has no room for its text. The captions are
                // collected rather than checked here, so a failure names the ones that were cut.
                if (button->width() < button->sizeHint().width())
                    cut.push_back(button->text().toStdString());
            }
            SaveScreenshot(*dialog, std::string("multiple-print-options-") + language);
            // The second button stands for the option with value 1, which QueryOptions must return
            // below; the click also ends the modal loop.
            buttons.value(1)->click();
        });
        const std::optional<int> chosen =
            back.QueryOptions({.title = TrEdi("Select print option"),
                               .text = TrEdi("Multiple print options are available. Please select what to print."),
                               .buttons = {TModalResult::mrCancel}},
                              PrintOptions());
        EXPECT_EQ(chosen, 1);
        EXPECT_EQ(captions.size(), 3u);
        EXPECT_THAT(cut, ::testing::IsEmpty());
    }
    // The language outlives this test, so English is put back for whatever follows in the process.
    UseLanguage("en");
}

} // namespace
} // namespace qx5::test
