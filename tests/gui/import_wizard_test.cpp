/*
 * Drives the import and update window through its own click and timer methods and checks what an
 * operator would see: page index, button texts, status text, warnings and dialogs. Each window
 * test gets its wizard from the fixture's Open, whose folder chooser answers from a fixture member
 * instead of a real dialog. A test therefore sets the folder, the lock or a damaged table before
 * the step that starts the run. A last test checks the command line parser alone, without a
 * window.
 */
#include "common/support/core_fixture.h"
#include "gui/support/gui_fixture.h"
#include "gui/updateqx/import_wizard.h"
#include "partners/oftp_partner_read.h"
#include "partners/register.h"
#include "platform/system/single_instance.h"
#include "support/locations.h"
#include "updateqx/command_line.h"
#include "updateqx/register.h"
#include "updateqx/support/old_generations.h"

#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>

namespace qx5 {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;

// Holds what stands in for the operator's folder dialog: the answer to give and the titles that
// were asked for.
class ImportWizard : public test::CoreTest {
protected:
    // The application object has to exist before the first widget, or Qt aborts. The two
    // registrations come before Open, which asks UpdaterFactory for what the wizard is built on.
    ImportWizard() {
        test::TestApplication();
        RegisterPartners(GetServices());
        RegisterUpdater(GetServices());
    }

    // The chooser is set before the window is shown and its events are processed, because with
    // autoUpdate the run can be over by the time this returns. The lambda refers to the fixture,
    // so a wizard must not outlive its test.
    std::unique_ptr<TForm2> Open(TForm2::Options options = {}) {
        auto wizard = std::make_unique<TForm2>(UpdaterFactory(), options);
        wizard->SetFolderChooser([this](const std::string& title) -> std::optional<Path> {
            titles.push_back(title);
            return folder;
        });
        wizard->show();
        QApplication::processEvents();
        return wizard;
    }

    static std::string Text(const QPushButton* button) { return button->text().toStdString(); }

    // Empty means the operator cancelled the choice, which is the state each test starts in.
    std::optional<Path> folder;
    std::vector<std::string> titles;
};

TEST_F(ImportWizard, TheChoiceNamesTheButtonAndAnImportRunsItsGroups) {
    const auto wizard = Open();
    EXPECT_EQ(wizard->windowTitle().toStdString(), "Velmora Software - Data Import and Update");
    EXPECT_EQ(Text(wizard->NextButton()), "Update");
    EXPECT_EQ(Text(wizard->FinishButton()), "Cancel");
    wizard->SelectImport(3);
    EXPECT_EQ(Text(wizard->NextButton()), "Import");
    test::SaveScreenshot(*wizard, "updateqx-import");

    // The chooser reads this during the click, so the folder has to be named and filled first.
    folder = Root() / "radudu";
    test::MakeRaduduFolder(*folder);
    wizard->btnNextClick();
    EXPECT_TRUE(wizard->Succeeded());
    EXPECT_THAT(titles, ElementsAre("Select Radudu RE data folder"));
    EXPECT_EQ(wizard->Pages()->currentIndex(), 2);
    const std::string status = wizard->StatusText()->toPlainText().toStdString();
    // Both groups must appear in the status text, and the closing line must be the last thing in
    // it, so nothing was reported after the end.
    EXPECT_THAT(status, HasSubstr("Processing update \"V4I_CopyFiles\"."));
    EXPECT_THAT(status, HasSubstr("Processing update \"V5OFTPGroups\"."));
    EXPECT_TRUE(status.ends_with("Update finished"));
    EXPECT_FALSE(wizard->NextButton()->isEnabled());
    EXPECT_EQ(Text(wizard->FinishButton()), "Finish");
    // Looks the partner up in the tables, which shows that the import brought data over and not
    // just messages.
    EXPECT_TRUE(TOFTPPartnerRead().SetPartner(test::kAcmeKey));
    test::SaveScreenshot(*wizard, "updateqx-status");
}

// The folder stays empty here, so the chooser reports a cancelled choice to the copying step.
TEST_F(ImportWizard, ACancelledFolderChoiceFailsTheRunWithoutACountdown) {
    const auto wizard = Open({.onlyUpdate = false, .autoUpdate = false});
    wizard->SelectImport(2);
    wizard->btnNextClick();
    EXPECT_FALSE(wizard->Succeeded());
    EXPECT_THAT(titles, ElementsAre("Select Halden QX / Solvix program folder"));
    EXPECT_THAT(Log().Warnings(), ElementsAre("Copying Halden QX files cancelled."));
    // The cancelled copy ends the run before the next group starts, so neither that group nor the
    // closing line is logged.
    EXPECT_FALSE(Log().Contains("Processing update \"V5OFTPGroups\"."));
    EXPECT_FALSE(Log().Contains("Update finished"));
    EXPECT_EQ(Text(wizard->FinishButton()), "Finish");
    test::SaveScreenshot(*wizard, "updateqx-failed");
}

TEST_F(ImportWizard, OnlyUpdateWaitsWhileTheMainProgramRunsAndCountsDownAfterASuccess) {
    // Holding this lock file makes the wizard believe that the main program is running. It must be
    // taken before Open, since autoUpdate starts without a click.
    auto lock = LockFile::TryLock(DirMan().MakeFolder("$DATA$") / ".qx5.lock");
    const auto wizard = Open({.onlyUpdate = true, .autoUpdate = true});
    EXPECT_EQ(wizard->Pages()->currentIndex(), 1);
    EXPECT_THAT(Dialogs().Texts(),
                ElementsAre(HasSubstr("Please close any running instances of !QX5 before starting the data update.")));
    EXPECT_FALSE(wizard->Ran());
    test::SaveScreenshot(*wizard, "updateqx-update");

    // Releasing the lock lets the same window run after all; the click repeats the start that was
    // refused at opening.
    lock.reset();
    wizard->btnNextClick();
    EXPECT_TRUE(wizard->Succeeded());
    EXPECT_TRUE(Log().Contains("Processing update \"V5OFTPGroups\"."));
    EXPECT_FALSE(Log().Contains("Processing update \"MsgListUpdate\"."));
    // A number in the button text marks a running countdown; the failing tests expect the bare
    // "Finish" instead.
    EXPECT_EQ(Text(wizard->FinishButton()), "Finish (30)");
    wizard->Timer1Timer();
    EXPECT_EQ(Text(wizard->FinishButton()), "Finish (29)");
    test::SaveScreenshot(*wizard, "updateqx-countdown");
    // Ticks are called directly, so the test need not wait half a minute. The first took 30 to 29,
    // and 29 more reach 0, where the window closes itself.
    for (int second = 0; second < 29; ++second)
        wizard->Timer1Timer();
    EXPECT_EQ(Text(wizard->FinishButton()), "Finish (0)");
    EXPECT_FALSE(wizard->isVisible());
}

TEST_F(ImportWizard, AFailedUnattendedUpdateStaysOpenWithoutACountdown) {
    // The table is spoilt before Open because the unattended run starts there, without a click.
    PutFile("$DBASE$\\Partner.dbf", "not a table");
    const auto wizard = Open({.onlyUpdate = true, .autoUpdate = true});
    EXPECT_TRUE(wizard->Ran());
    EXPECT_FALSE(wizard->Succeeded());
    EXPECT_FALSE(Log().Contains("Update finished"));
    EXPECT_EQ(Text(wizard->FinishButton()), "Finish");
    EXPECT_TRUE(wizard->FinishButton()->isEnabled());
    // The button text alone would not reveal a timer still running behind it, which could close
    // the window before anyone reads the error.
    for (const QTimer* timer : wizard->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
        EXPECT_FALSE(timer->isActive());
    EXPECT_TRUE(wizard->isVisible());
}

TEST_F(ImportWizard, TheWindowSpeaksTheChosenLanguage) {
    BindCatalogues(test::BuildDir() / "share/qx5/locale");
    SetMessageLanguage(*ParseUpdaterCommandLine({"lang=de"}).language);
    const auto wizard = Open();
    // The texts are copied while German is set, and English is restored before they are compared,
    // because the language outlives this window and other tests expect English.
    const std::string title = wizard->windowTitle().toStdString();
    const std::string next = Text(wizard->NextButton());
    test::SaveScreenshot(*wizard, "updateqx-import-de");
    SetMessageLanguage("en");
    EXPECT_EQ(title, "Velmora Software - Datenimport und Aktualisierung");
    EXPECT_EQ(next, "Aktualisieren");
}

TEST(UpdaterCommandLine, WordsAreComparedAsTheyStand) {
    // "LANG=fr" comes after "lang=de" and still does not replace it, so the key counts in lower
    // case only.
    const auto options = ParseUpdaterCommandLine({"AUTOUPDATE", "lang=de", "LANG=fr", "autoupdate"});
    EXPECT_TRUE(options.onlyUpdate);
    EXPECT_TRUE(options.autoUpdate);
    EXPECT_EQ(options.language, "de");
    // With two equals signs the value is what follows the last one: "lang=x=en" gives "en".
    EXPECT_EQ(ParseUpdaterCommandLine({"lang=x=en"}).language, "en");
    EXPECT_FALSE(ParseUpdaterCommandLine({"onlyupdate"}).onlyUpdate);
    const auto console = ParseUpdaterCommandLine({"-Console", "-import", "v3", "-source", "/old"});
    EXPECT_TRUE(console.console);
    EXPECT_EQ(console.import, ImportSource::HaldenQX);
    EXPECT_EQ(console.source, Path("/old"));
    // An unknown import source and an option without its value both throw instead of falling back
    // to a default.
    EXPECT_THROW(ParseUpdaterCommandLine({"-import", "v9"}), Exception);
    EXPECT_THROW(ParseUpdaterCommandLine({"-source"}), Exception);
}

} // namespace
} // namespace qx5
