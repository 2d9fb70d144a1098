/*
 * Runs the main window with its page tree, settings pages, hosted pages and menus against the test
 * services, and checks what an operator would see. A test registers the option sheets it needs,
 * builds the window, calls RegisterStartup() and then Start(); Open() bundles these steps for
 * tests without hosted pages. Message boxes are answered from a queue that must be filled before
 * the action that opens them. Pages are found by their caption in the tree, so the language in use
 * decides which names a test has to look for. Two tests at the end work on OptionSheets and
 * PageTree alone, without a window.
 */
#include "common/backup/backup_manager.h"
#include "common/settings/general_settings.h"
#include "gui/jobs/job_list_frame.h"
#include "gui/main/main_window.h"
#include "gui/main/page_tree.h"
#include "gui/register_gui.h"
#include "gui/support/bare_desktop.h"
#include "gui/support/gui_fixture.h"
#include "gui/widgets/toolkit_language.h"
#include "gui/widgets/window_settings.h"
#include "jobs/list/job_list.h"
#include "jobs/register.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/format_settings.h"
#include "platform/main_loop.h"
#include "platform/pki/certificate_builder.h"
#include "security/certdb/cert_db.h"
#include "security/support/security_fixture.h"
#include "support/locations.h"
#include "transferlog/protocol_cache.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>
#include <QTest>
#include <QToolBar>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

class MainWindowTest : public GuiTest {
protected:
    // The sheets are registered before the window is built from them, and RegisterStartup() comes
    // before Start() so that the window takes part in the start. Tests that pass hosted pages or
    // look at the splash spell these steps out instead.
    void Open() {
        RegisterOptionSheets(sheets_, "qx5-test-unit");
        window_ = std::make_unique<MainWindow>(sheets_);
        window_->RegisterStartup();
        Start();
    }

    std::vector<std::string> TopNodes() const {
        std::vector<std::string> captions;
        for (int i = 0; i < window_->Tree().topLevelItemCount(); ++i)
            captions.push_back(window_->Tree().topLevelItem(i)->text(0).toStdString());
        return captions;
    }

    // Without further match flags the caption has to be equal as a whole, at whatever depth it
    // stands. If a caption occurs twice the first match wins, and an unknown one gives null.
    QTreeWidgetItem* Node(const std::string& caption) const {
        const auto found = window_->Tree().findItems(QString::fromStdString(caption), Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    }

    void Select(const std::string& caption) { window_->Tree().setCurrentItem(Node(caption)); }
    // Needs a current item, so it must not follow a Select() of a caption that the tree does not
    // have.
    std::string Selected() const { return window_->Tree().currentItem()->text(0).toStdString(); }
    // Takes the first spin box of the shown page, so a settings page must be open; the tests use
    // it on "!QX5".
    QSpinBox& CleanUpDays() const { return *window_->ShownSheet()->Frame()->findChild<QSpinBox*>(); }

    // The window is built on a reference to the sheets. Declared first, they are destroyed after
    // it.
    OptionSheets sheets_;
    std::unique_ptr<MainWindow> window_;
};

TEST_F(MainWindowTest, AnAdminPasswordHidesTheSettingsUntilItIsEntered) {
    // The password has to be stored before Open(), since it decides whether the window starts with
    // the settings hidden.
    Settings().Set(kAdminPassword, "geheim");
    Settings().Set(kActiveTabSheet, "");
    Open();
    EXPECT_TRUE(window_->isEnabled());
    EXPECT_THAT(TopNodes(), ElementsAre("Status"));
    EXPECT_EQ(Selected(), "Status");
    EXPECT_FALSE(window_->Commands().AdminView().isChecked());

    // The answer is queued first, because trigger() runs the password question before it returns.
    Dialogs().Answer(std::string("wrong"));
    window_->Commands().AdminView().trigger();
    EXPECT_FALSE(window_->Commands().AdminView().isChecked());
    EXPECT_THAT(TopNodes(), ElementsAre("Status"));

    Dialogs().Answer(std::string("geheim"));
    window_->Commands().AdminView().trigger();
    EXPECT_TRUE(window_->Commands().AdminView().isChecked());
    EXPECT_THAT(TopNodes(), ElementsAre("Status", "Settings"));
    ASSERT_NE(Node("!QX5"), nullptr);

    // Changes on a settings page are not lost by leaving the admin view: the page asks first.
    Select("!QX5");
    // An edit that is not saved yet gives the page a reason to hold the operator back.
    CleanUpDays().setValue(20);
    // Two questions follow. The one about saving comes last and gets Cancel, which keeps the admin
    // view, the page and its unsaved edit.
    Dialogs().Answer(TModalResult::mrYes);
    Dialogs().Answer(TModalResult::mrCancel);
    window_->Commands().AdminView().trigger();
    EXPECT_EQ(Dialogs().Texts().back(), "Save changed settings?");
    EXPECT_TRUE(window_->Commands().AdminView().isChecked());
    EXPECT_EQ(Selected(), "!QX5");
    ASSERT_NE(window_->ShownSheet(), nullptr);
    EXPECT_TRUE(window_->ShownSheet()->Frame()->Modified());

    // With Yes to both questions the edit is stored and the Settings node goes away.
    Dialogs().Answer(TModalResult::mrYes);
    Dialogs().Answer(TModalResult::mrYes);
    window_->Commands().AdminView().trigger();
    EXPECT_THAT(TopNodes(), ElementsAre("Status"));
    EXPECT_EQ(Settings().Get(kStatusCleanUp), 20);
}

TEST_F(MainWindowTest, TheSplashShowsTheStartUntilTheTransferSideIsUp) {
    // Open() cannot be used here: the splash has to be shown after RegisterStartup() and looked at
    // before Start() finishes.
    RegisterOptionSheets(sheets_, "qx5-test-unit");
    window_ = std::make_unique<MainWindow>(sheets_);
    window_->RegisterStartup();
    window_->ShowSplash();
    ASSERT_NE(window_->Splash(), nullptr);
    {
        // The operation lasts as long as this object, so the text has to be checked inside the
        // block.
        const auto cleanup = SysWatch().BeginOperation("PROTCLEANUP");
        EXPECT_EQ(window_->Splash()->ProgressText(), "Protocol cleanup...") << "while the start waits for it";
    }
    window_->Splash()->RegisterProgressHook("*");
    SysWatch().Warning("no CAPI found");
    OdetteInterface().ScreenWriteLn(kNoConnection, "Starting listeners");
    Deliver();
    EXPECT_EQ(window_->Splash()->ProgressText(), "Starting listeners");
    EXPECT_THAT(window_->Splash()->Messages(), ElementsAre("[Warning] no CAPI found", "Starting listeners"))
        << "the newest on top";
    Screenshot(*window_->Splash(), "splash");
    // The end of the start removes the splash and brings up the window; the pointer from Splash()
    // is null from then on.
    Start();
    EXPECT_EQ(window_->Splash(), nullptr);
    EXPECT_TRUE(window_->isVisible());
}

TEST_F(MainWindowTest, TheStatusPageShowsATransferInTheWindow) {
    Open();
    window_->resize(1100, 700);
    window_->show();
    TOFTPParams params(TL3Type::l3tTLS, 9, "", "partner.example", false);
    params.SetParams({.name = "Werk", .keyCode = partner_.keyCode});
    // The calls follow the course of a session, and each takes the id that BeginConnection()
    // returned. The session is left open on purpose, since the check looks for it among the live
    // connections.
    const ConnectionId line = OdetteInterface().BeginConnection(params);
    OdetteInterface().BeginSession(line);
    OdetteInterface().StartSendingFile(
        line, {.name = "orders.edi", .vName = "ORDERS", .dateTime = Now(), .size = 2'000'000, .fileId = 3}, 4096);
    OdetteInterface().AcceptSendingFile(line, true);
    // 1,300,000 of 2,000,000 bytes leave the transfer at 65 percent, so the picture shows it under
    // way.
    OdetteInterface().TransmissionStatus(line, 1'300'000);
    Deliver();
    window_->Status().View().expandAll();
    EXPECT_EQ(window_->Status().Rows().LiveConnect().Children().size(), 1U);
    Screenshot(*window_, "window-status");
}

TEST_F(MainWindowTest, TheOftpAndSecurityPagesStandInTheSettingsTree) {
    StartSecurity(GetServices());
    Open();
    window_->resize(1100, 700);
    window_->show();
    // OFTP/OFTP2 has a child with the same caption. These checks rely on Node() meeting the page
    // directly below "!QX5" first.
    ASSERT_NE(Node("Security"), nullptr);
    EXPECT_EQ(Node("TSLs")->parent(), Node("Security"));
    EXPECT_EQ(Node("Trusted issuers")->parent(), Node("Security"));
    EXPECT_EQ(Node("Security")->parent(), Node("!QX5"));
    Select("OFTP/OFTP2");
    ASSERT_NE(window_->ShownSheet(), nullptr);
    // The id is the fixed name of a page, while the caption "OFTP/OFTP2" is only what the tree
    // shows.
    EXPECT_EQ(window_->ShownSheet()->Sheet().id, "OFTP");
    Screenshot(*window_, "window-options-oftp");
    Select("Trusted issuers");
    Screenshot(*window_, "window-options-trusted-issuers");
    EXPECT_EQ(Node("EDI"), nullptr) << "the EDI pages come with the EDI processing, which does not run here";
    EXPECT_EQ(Node("UserLookup"), nullptr);

    // The Settings node lists its pages, and a page's name opens it.
    Select("Settings");
    // The overview names each label after the id of its page, with "group_" in front.
    const auto* group = window_->findChild<QLabel*>("group_OFTP");
    ASSERT_NE(group, nullptr);
    // Qt calls a widget visible only when its whole chain of parents is shown, hence the show()
    // above.
    EXPECT_TRUE(group->isVisible());
    EXPECT_THAT(group->text().toStdString(), testing::HasSubstr(">Station information<"));
    Screenshot(*window_, "window-options-overview");
    // Stands in for a click on the link. The link carries the page's id, from which the window has
    // to find the tree node.
    Q_EMIT const_cast<QLabel*>(group)->linkActivated("OFTP");
    EXPECT_EQ(Selected(), "OFTP/OFTP2");
}

TEST_F(MainWindowTest, ACertificateCommandLeavesTheShownPageAndReadsItAgain) {
    StartSecurity(GetServices());
    Open();
    window_->resize(1100, 700);
    window_->show();
    QTreeWidgetItem* oftp = Node("OFTP/OFTP2");
    ASSERT_NE(oftp, nullptr);
    // Node("Security") would return the page of that name below "!QX5", so the one below
    // OFTP/OFTP2 is looked for among its children.
    for (int i = 0; i < oftp->childCount(); ++i)
        if (oftp->child(i)->text(0) == "Security")
            window_->Tree().setCurrentItem(oftp->child(i));
    ASSERT_NE(window_->ShownSheet(), nullptr);
    ASSERT_EQ(window_->ShownSheet()->Sheet().id, "OFTP2SEC");

    // As the import of a request's answer does: the TLS certificate changes while the page is open.
    SelfSignedSpec spec;
    spec.subject = {{"C", "DE"}, {"CN", "tls.example.com"}};
    // Valid from yesterday for a month ahead, so the certificate is current at the moment of the
    // test.
    spec.notBefore = SystemNow() - std::chrono::days(1);
    spec.notAfter = SystemNow() + std::chrono::days(30);
    const Certificate tls = MakeSelfSigned(spec, GenerateRsaKey(2048));
    // The command runs while the page is left, and the page is read again afterwards. Without that
    // the page would go on showing the state from before the command.
    window_->RunBehindShownPage([&] {
        // The certificate goes into the store before the item that refers to it.
        CertDB().AddCertificate(tls, TCertDBStore::csOwn);
        CertDB().SetOwnCertItem(
            cert_item::kOftp2Tls, 0,
            {std::string(cert_item::kOftp2Tls),
             0,
             {TCertReference::CreateFromCert(tls, TCertDBStore::csOwn, {TCertUsage::cuOFTP2_TLS})}});
    });
    ASSERT_NE(window_->ShownSheet(), nullptr);
    // Counts over all lists of the page, so a certificate shown twice fails as well as a missing
    // one.
    qsizetype shown = 0;
    for (const QTreeWidget* list : window_->ShownSheet()->Frame()->findChildren<QTreeWidget*>())
        shown += list->findItems("tls.example.com", Qt::MatchRecursive).size();
    EXPECT_EQ(shown, 1) << "the page shows what the command stored";

    // A later change on the page saves over the settings, not over the new certificate.
    for (QCheckBox* box : window_->ShownSheet()->Frame()->findChildren<QCheckBox*>())
        if (box->text() == "Save copy of signed data")
            box->click();
    ASSERT_TRUE(window_->Commands().SaveSettings().isEnabled());
    window_->Commands().SaveSettings().trigger();
    // Saving writes what the page holds. If the page still held the item it read when first
    // opened, the new certificate's reference would be gone here.
    const auto item = CertDB().GetOwnCertItem(cert_item::kOftp2Tls, 0);
    ASSERT_TRUE(item);
    ASSERT_EQ(item->refs.size(), 1u);
    EXPECT_EQ(item->refs[0].GetCommonName(), "tls.example.com");
}

TEST_F(MainWindowTest, CommandsWithoutWhatTheyNeedSayWhy) {
    // Lives until the end of the test, so it still holds when the answer about the viewer arrives.
    const BareDesktop desktop;
    Open();
    for (QAction* action : window_->findChildren<QAction*>())
        if (action->text() == "Open software manual" || action->text() == "Remote support download")
            action->trigger();
    // The guide lies in share/doc/qx5 beside bin/, as installed; the desktop has no viewer to open it in, which the
    // window hears from xdg-open a moment later.
    ASSERT_TRUE(RunUntil([&] {
        QApplication::processEvents();
        return Dialogs().Texts().size() == 2;
    })) << ::testing::PrintToString(Dialogs().Texts());
    EXPECT_THAT(Dialogs().Texts(),
                ElementsAre("The download page of the remote support could not be opened.",
                            AllOf(StartsWith("It seems you have no PDF viewer software installed. Help is only "
                                             "available as PDF file.\n\nIt lies at \"/"),
                                  EndsWith("/share/doc/qx5/QX5_e.pdf\"."))));
    EXPECT_THAT(Dialogs().Shown()[1].extendedText, HasSubstr("xdg-open found no program"));
}

TEST_F(MainWindowTest, APageShowsOnlyTheCommandsThatItHasNotHidden) {
    QAction* shown = nullptr;
    QAction* hidden = nullptr;
    int retranslated = 0;
    // Both actions belong to the page's widget, and the outer pointers are set when the window
    // asks for the tool actions. They must not be used before the window has been built and
    // started.
    HostedPage page{.node = {"page", "Hosted", Ico::folders},
                    .create = [](QWidget* parent) { return new QWidget(parent); },
                    .toolActions =
                        [&](QWidget& widget) {
                            shown = new QAction("Shown", &widget);
                            hidden = new QAction("Hidden", &widget);
                            hidden->setVisible(false); // waiting for a dialog that the program lacks
                            return std::vector<QAction*>{shown, hidden};
                        },
                    .retranslate = [&](QWidget&) { ++retranslated; }};
    RegisterOptionSheets(sheets_, "qx5-test-unit");
    window_ = std::make_unique<MainWindow>(sheets_, std::vector<HostedPage>{std::move(page)});
    window_->RegisterStartup();
    Start();
    window_->show();
    EXPECT_FALSE(shown->isVisible());
    Select("Hosted");
    EXPECT_TRUE(shown->isVisible());
    // Showing a page must respect an action that the page itself has hidden, not just turn on
    // everything in the list.
    EXPECT_FALSE(hidden->isVisible());
    EXPECT_TRUE(window_->Commands().EditMenu().menuAction()->isVisible())
        << "the keyboard reaches them through the Edit menu";
    EXPECT_TRUE(window_->Commands().EditMenu().actions().contains(shown));
    Select("Status");
    EXPECT_FALSE(shown->isVisible());
    // With no page command left to offer, the Edit menu disappears as a whole.
    EXPECT_FALSE(window_->Commands().EditMenu().menuAction()->isVisible());
    // The second visit matters: leaving the page hid both actions, and coming back may bring back
    // only the one that was visible before.
    Select("Hosted");
    EXPECT_TRUE(shown->isVisible());
    EXPECT_FALSE(hidden->isVisible());
    // A new language reaches the hosted page too.
    const int before = retranslated;
    window_->Retranslate();
    EXPECT_EQ(retranslated, before + 1);
    EXPECT_EQ(window_->Caption().text().toStdString(), "Hosted");
}

TEST_F(MainWindowTest, ANodeThatAPageGrewCarriesTheCaptionOfTheNodeItGrewBelow) {
    QTreeWidgetItem* selected = nullptr;
    HostedPage page{.node = {"page", "Hosted", Ico::folders},
                    .children = {{"branch", "Archives", Ico::folders}},
                    .create = [](QWidget* parent) { return new QWidget(parent); },
                    .growBranch =
                        [](QWidget&, const std::string& id, QTreeWidgetItem& node) {
                            if (id == "branch")
                                new QTreeWidgetItem(&node, QStringList{"December"});
                        },
                    .onSelectBranch = [&](QWidget&, QTreeWidgetItem& node) { selected = &node; }};
    RegisterOptionSheets(sheets_, "qx5-test-unit");
    window_ = std::make_unique<MainWindow>(sheets_, std::vector<HostedPage>{std::move(page)});
    window_->RegisterStartup();
    Start();
    window_->show();
    Select("December");
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->text(0).toStdString(), "December");
    // The heading comes from "Archives", the nearest node above that the page declared, while the
    // page is still told exactly which item was selected.
    EXPECT_EQ(window_->Caption().text().toStdString(), "Archives");
    // Making the heading anew must arrive at the same node again, not at the text of the selected
    // item.
    window_->Retranslate();
    EXPECT_EQ(window_->Caption().text().toStdString(), "Archives");
}

TEST_F(MainWindowTest, TheFileMenuStartsANewJobWhicheverPageIsShown) {
    QWidget* hosted = nullptr;
    QWidget* asked = nullptr;
    HostedPage page{.node = {"page", "Hosted", Ico::folders},
                    .create = [&](QWidget* parent) { return hosted = new QWidget(parent); },
                    .newJob = [&](QWidget& widget) { asked = &widget; }};
    window_ = std::make_unique<MainWindow>(sheets_, std::vector<HostedPage>{std::move(page)});
    window_->RegisterStartup();
    Start();
    auto* newJob = window_->findChild<QAction*>("actNewJob");
    ASSERT_NE(newJob, nullptr);
    EXPECT_TRUE(newJob->isVisible());
    EXPECT_EQ(newJob->text().toStdString(), "New job...");
    newJob->trigger(); // the status page is shown, not the page that makes the job
    // The command reaches the page's own widget, although that page has not been selected.
    EXPECT_EQ(asked, hosted);
}

TEST_F(MainWindowTest, WithoutAJobWizardThereIsNoNewJobCommand) {
    Open();
    // Open() passes no hosted pages, so nothing offers a newJob function and the action is not
    // created at all.
    EXPECT_EQ(window_->findChild<QAction*>("actNewJob"), nullptr);
}

TEST_F(MainWindowTest, TheJobListNodeCountsTheJobsThatWait) {
    RegisterJobs(GetServices());
    // Jobs of one partner join, so each job has a partner of its own.
    const auto insert = [this](const TestPartner& partner) {
        // A start time one hour ahead keeps the job waiting, so it still counts when the tree is
        // checked.
        JobPtr job = TOdetJob::Create(partner.keyCode, nullptr, Now() + std::chrono::hours(1));
        Spit(partner.outDir / "data.txt", "data");
        job->GetFileList().AddFile(partner.outDir / "data.txt");
        // The id is read now because the job is moved into the list in the next step and the
        // pointer is empty afterwards.
        const TGPID id = job->jobID;
        JobList().InsertJob(std::move(job));
        // The list takes up the new job first, then the news of it is delivered to the window.
        // Only after both steps can the tree show the new number.
        JobList().ProcessPending();
        Deliver();
        return id;
    };
    window_ = std::make_unique<MainWindow>(sheets_, HostedPages());
    window_->RegisterStartup();
    Start();
    // The node counts from the start, before anyone has looked at the page.
    const TGPID waiting = insert(partner_);
    ASSERT_NE(Node("Job list (1)"), nullptr);
    const TGPID added = insert(AddOFTPPartner("Second"));
    EXPECT_NE(Node("Job list (2)"), nullptr);
    // Retranslating writes all captions again, so the number has to be added anew and not only
    // when a job comes or goes.
    window_->Retranslate();
    EXPECT_NE(Node("Job list (2)"), nullptr) << "the count stays with a new language";
    Select("Job list (2)");
    EXPECT_EQ(window_->Caption().text().toStdString(), "Job list") << "the page's caption has no count";
    // The jobs go but their files stay on the disk.
    for (const TGPID id : {waiting, added})
        JobList().DeleteJob(TJobDeleteFiles::dontDelete, id);
    JobList().ProcessPending();
    Deliver();
    // Node() compares the whole caption, so "Job list (1)" would not pass for "Job list" here.
    EXPECT_NE(Node("Job list"), nullptr) << "no count when no job waits";
}

TEST_F(MainWindowTest, TheJobListCommandsStandInTheToolBarWhileTheJobListIsShown) {
    RegisterJobs(GetServices());
    window_ = std::make_unique<MainWindow>(sheets_, HostedPages());
    window_->RegisterStartup();
    Start();
    window_->show();
    // A waiting job is needed, because the commands checked below work on a selected row.
    JobPtr job = TOdetJob::Create(partner_.keyCode, nullptr, Now() + std::chrono::hours(1));
    Spit(partner_.outDir / "data.txt", "data");
    job->GetFileList().AddFile(partner_.outDir / "data.txt");
    const TGPID id = job->jobID;
    JobList().InsertJob(std::move(job));
    JobList().ProcessPending();
    Deliver();
    Select("Job list (1)");
    JobListFrame* frame = nullptr; // without a meta-object of its own, findChild cannot tell it from any widget
    for (QWidget* widget : window_->findChildren<QWidget*>())
        if (auto* found = dynamic_cast<JobListFrame*>(widget))
            frame = found;
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->FindTreeItem(id), nullptr);
    // Selecting the row is what enables the commands; the page alone only makes them visible.
    frame->FindTreeItem(id)->setSelected(true);
    for (QAction* action : {&frame->EditJob(), &frame->SendNow(), &frame->RemoveJob()}) {
        EXPECT_TRUE(action->isVisible()) << action->text().toStdString();
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
        EXPECT_TRUE(window_->Commands().EditMenu().actions().contains(action));
    }
    // The frame lives on when another page is shown, so its actions can still be asked for their
    // state.
    Select("Status");
    EXPECT_FALSE(frame->EditJob().isVisible());
    // This action belongs to the job list frame too, but it is offered in the first menu and so
    // does not depend on the page.
    EXPECT_TRUE(window_->menuBar()->actions().front()->menu()->actions().contains(&frame->SendTestFile()))
        << "\"Send test file\" stands in the File menu, whichever page is shown";
}

TEST_F(MainWindowTest, AnotherStartBringsTheWindowBack) {
    Open();
    window_->hide(); // as in the tray
    window_->BringToFront();
    EXPECT_TRUE(window_->isVisible());
    // A minimized window still counts as visible in Qt, so this case has to be checked with
    // isMinimized().
    window_->setWindowState(Qt::WindowMinimized);
    window_->BringToFront();
    EXPECT_FALSE(window_->isMinimized());
}

TEST_F(MainWindowTest, WithoutAPasswordTheAdminViewCannotBeLeft) {
    Open();
    EXPECT_TRUE(window_->Commands().AdminView().isChecked());
    // Triggering a checkable action turns its check mark over before the window can react. The
    // window has to set it back, and it does so without a message.
    window_->Commands().AdminView().trigger();
    EXPECT_TRUE(window_->Commands().AdminView().isChecked());
    EXPECT_THAT(TopNodes(), ElementsAre("Status", "Settings"));
    EXPECT_THAT(Dialogs().Shown(), IsEmpty());
}

TEST_F(MainWindowTest, AChangedPageSavesDiscardsOrStays) {
    // Only the former setting holds a password here, and that must be enough to start with the
    // settings hidden.
    Settings().Set(kFormerAdminPassword, "old");
    Open();
    window_->resize(1000, 700);
    window_->show();
    // The password that an older installation kept in the ini file still counts.
    Dialogs().Answer(std::string("old"));
    window_->Commands().AdminView().trigger();
    Select("!QX5");
    ASSERT_NE(window_->ShownSheet(), nullptr);
    EXPECT_FALSE(window_->Commands().SaveSettings().isEnabled());
    EXPECT_EQ(window_->Caption().text().toStdString(), "General settings");
    EXPECT_EQ(window_->ShownSheet()->Frame()->findChild<QLineEdit*>()->text(), "old");

    CleanUpDays().setValue(20);
    EXPECT_TRUE(window_->Commands().SaveSettings().isEnabled());
    EXPECT_THAT(window_->Caption().text().toStdString(), EndsWith("(unsaved changes)"));
    Screenshot(*window_, "window-options");

    // Selecting another node is the attempt to leave. The tree has to return to the old node when
    // the question is cancelled.
    Dialogs().Answer(TModalResult::mrCancel);
    Select("Status");
    EXPECT_EQ(Selected(), "!QX5") << "Cancel stays on the page";
    EXPECT_TRUE(window_->ShownSheet()->Frame()->Modified());

    Dialogs().Answer(TModalResult::mrNo);
    Select("Status");
    EXPECT_EQ(Selected(), "Status");
    // The status page is not a settings page, so there is no shown sheet.
    EXPECT_EQ(window_->ShownSheet(), nullptr);
    // 14 is the value from before the edit: neither the 20 entered above nor anything else was
    // stored.
    EXPECT_EQ(Settings().Get(kStatusCleanUp), 14) << "No discards";

    Select("!QX5");
    EXPECT_EQ(CleanUpDays().value(), 14);
    CleanUpDays().setValue(21);
    Dialogs().Answer(TModalResult::mrYes);
    Select("Status");
    EXPECT_EQ(Settings().Get(kStatusCleanUp), 21) << "Yes saves";
    // Written past the page, straight into the settings. Opening and leaving the page without an
    // edit must not change the number to suit the spin box.
    Settings().Set(kStatusCleanUp, 5000);
    Select("!QX5");
    EXPECT_EQ(CleanUpDays().value(), 5000) << "a stored value is shown as it is";
    EXPECT_FALSE(window_->ShownSheet()->Frame()->Modified());
    // No answer is queued, because a page without changes is left without a question.
    Select("Status");
    EXPECT_EQ(Settings().Get(kStatusCleanUp), 5000);
    // The secret has moved into the encrypted area.
    EXPECT_EQ(Settings().Get(kAdminPassword), "old");
    EXPECT_EQ(Settings().Get(kFormerAdminPassword), "");

    Select("!QX5");
    CleanUpDays().setValue(30);
    // Saving by command stores the edit and keeps the page open; the mark in the caption and the
    // enabled command both go back.
    window_->Commands().SaveSettings().trigger();
    EXPECT_EQ(Settings().Get(kStatusCleanUp), 30);
    EXPECT_FALSE(window_->Commands().SaveSettings().isEnabled());
    EXPECT_EQ(window_->Caption().text().toStdString(), "General settings");
}

TEST_F(MainWindowTest, TheLanguageMenuOffersTheInstalledCataloguesAndTranslatesTheWindow) {
    // The catalogues have to be bound before the window is built, because the menu offers the
    // languages found there.
    BindCatalogues(BuildDir() / "share/qx5/locale");
    Open();
    // Looks the menu up on each call by either of its names, since the switch of language changes
    // the caption. Throwing ends the test at once if there is no such menu.
    const auto languageMenu = [this]() -> QMenu& {
        for (QMenu* menu : window_->menuBar()->findChildren<QMenu*>())
            if (menu->menuAction()->text() == "Language" || menu->menuAction()->text() == "Sprache")
                return *menu;
        throw std::logic_error("no language menu");
    };
    std::vector<std::string> offered;
    for (const QAction* item : languageMenu().actions())
        offered.push_back(item->text().toStdString() + (item->isChecked() ? " (checked)" : ""));
    EXPECT_THAT(offered, ElementsAre("German", "English (checked)"));

    Select("!QX5"); // a settings page that is shown is made again in the new language
    // The first entry is German and the last is English, in both languages, so the position is
    // used instead of the text.
    languageMenu().actions().front()->trigger();
    EXPECT_EQ(window_->menuBar()->actions().front()->text().toStdString(), "&Datei");
    EXPECT_EQ(window_->Caption().text().toStdString(), "Allgemeine Einstellungen");
    // The boxes are collected after the switch, because the page was built again and pointers to
    // its former widgets would be invalid.
    const QList<QCheckBox*> boxes = window_->ShownSheet()->Widget()->findChildren<QCheckBox*>();
    EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(),
                            [](const QCheckBox* box) { return box->text() == "In den Infobereich minimieren"; }));
    EXPECT_THAT(TopNodes(), ElementsAre("Status", "Einstellungen"));
    EXPECT_TRUE(Node("Dienst")) << "every page's name follows the language";
    // The overview is not the page shown at the moment, yet its texts have to be translated as
    // well.
    const auto* overview = window_->findChild<QLabel*>("group_QX5");
    ASSERT_NE(overview, nullptr);
    EXPECT_THAT(overview->text().toStdString(), testing::HasSubstr(">Datensicherung<")) << "and so does the overview";
    EXPECT_TRUE(languageMenu().actions().front()->isChecked());
    offered.clear();
    for (const QAction* item : languageMenu().actions())
        offered.push_back(item->text().toStdString());
    EXPECT_THAT(offered, ElementsAre("Deutsch", "Englisch")) << "the languages named in the language in use";
    EXPECT_EQ(Settings().Get(kLanguage), "de");
    EXPECT_EQ(Formats().decimalSeparator, ',') << "numbers and dates follow the language";
    // Asks Qt's own translation, in the context that its standard buttons use, and not the
    // catalogues of the program.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), "Abbrechen")
        << "and so do the toolkit's standard buttons";

    // Going back shows that the switch works in both directions, and it leaves English in use at
    // the end.
    languageMenu().actions().back()->trigger();
    EXPECT_EQ(window_->menuBar()->actions().front()->text().toStdString(), "&File");
    EXPECT_THAT(TopNodes(), ElementsAre("Status", "Settings"));
    EXPECT_EQ(Formats().decimalSeparator, '.');
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), "Cancel");
}

TEST_F(MainWindowTest, TheWindowComesBackWithItsPageAndSize) {
    Open();
    window_->resize(900, 640);
    window_->show();
    Select("!QX5");
    window_->close();
    // Closing the window asks the main loop to end with success; the test itself goes on.
    EXPECT_EQ(MainThread().QuitRequested(), EXIT_SUCCESS);
    EXPECT_EQ(Settings().Get(kWindowWidth), 900);
    EXPECT_EQ(Settings().Get(kActiveTabSheet), "") << "a settings page is stored as the Settings node";

    // Replaces what was stored on closing, so the second window has to open the page from the
    // setting and not its first choice.
    Settings().Set(kActiveTabSheet, "status");
    // The old window is destroyed before Reopen(), so that the new one starts from the stored
    // settings alone.
    window_.reset();
    Reopen();
    Open();
    EXPECT_EQ(window_->width(), 900);
    EXPECT_EQ(Selected(), "Status");
}

TEST_F(MainWindowTest, APageThatRefusesItsInputKeepsTheOperatorOnIt) {
    Open();
    window_->resize(1000, 700);
    window_->show();
    Select("Backup");
    // The first check box of the page is the switch of the daily backup, and the first line edit
    // is its path.
    auto* active = window_->ShownSheet()->Frame()->findChild<QCheckBox*>();
    ASSERT_NE(active, nullptr);
    auto* path = window_->ShownSheet()->Frame()->findChild<QLineEdit*>();
    EXPECT_FALSE(path->isEnabled()) << "the daily backup's controls follow its switch";
    active->setChecked(true);
    EXPECT_TRUE(path->isEnabled());
    // Yes asks for the save, but the switch is on and the path is still empty. The page refuses,
    // nothing is stored and the selection stays.
    Dialogs().Answer(TModalResult::mrYes);
    Select("Status");
    EXPECT_EQ(Selected(), "Backup");
    EXPECT_EQ(Dialogs().Texts().back(), "A path for the daily backup must be selected.");
    EXPECT_FALSE(Settings().Get(kDailyBackupActive));
    // By mouse the view selects the clicked row after it asked to change pages; the page it stays on stays marked.
    Dialogs().Answer(TModalResult::mrCancel);
    QTreeWidget& tree = window_->Tree();
    // A real click is needed, as setCurrentItem() would not go through the view's own handling of
    // the mouse.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(Node("Proxy")).center());
    // Lets anything the window has put off until after the click take place before the selection
    // is checked.
    QApplication::processEvents();
    EXPECT_EQ(Selected(), "Backup");
    // The current item and the selected rows are separate in Qt, so both have to point at the page
    // that stayed.
    ASSERT_EQ(tree.selectedItems().size(), 1);
    EXPECT_EQ(tree.selectedItems().front()->text(0).toStdString(), "Backup");

    // A folder that exists satisfies the page, and the same edit can now be saved.
    path->setText(QString::fromStdString(Root().string()));
    window_->Commands().SaveSettings().trigger();
    EXPECT_TRUE(Settings().Get(kDailyBackupActive));
    EXPECT_EQ(Settings().Get(kBackupDestinationPath), Root().string());
    Screenshot(*window_, "window-backup");
    // The save above left nothing unsaved, so these changes of page need no answers.
    for (const char* page : {"Proxy", "Windows Service"}) {
        Select(page);
        Screenshot(*window_, std::string("window-") + page);
    }
}

TEST_F(MainWindowTest, EveryCaptionOfThePageTreeShowsWholeInEitherLanguageAndTheTreeFollowsTheWindow) {
    BindCatalogues(BuildDir() / "share/qx5/locale");
    RegisterOptionSheets(sheets_, "qx5-test-unit");
    window_ = std::make_unique<MainWindow>(sheets_, HostedPages());
    window_->RegisterStartup();
    Start();
    window_->resize(1024, 700); // the first start's size on a small screen
    window_->show();
    window_->Commands().AdminView().trigger();
    QTreeWidget& tree = window_->Tree();
    // Collects the captions that do not fit. A caption is cut when its left edge, the icon and the
    // text together exceed the width of the view: 40 + 16 + 150 = 206 would be too wide for 200.
    const auto cut = [&tree] {
        // Rows in closed branches have no place on the screen, so everything is opened and laid
        // out before measuring.
        tree.expandAll();
        QApplication::processEvents();
        std::vector<std::string> captions;
        const QFontMetrics metrics(tree.font());
        for (QTreeWidgetItemIterator item(&tree); *item; ++item) {
            const QRect row = tree.visualItemRect(*item);
            if (row.left() + tree.iconSize().width() + metrics.horizontalAdvance((*item)->text(0)) >
                tree.viewport()->width())
                captions.push_back((*item)->text(0).toStdString());
        }
        return captions;
    };
    for (const char* language : {"en", "de"}) {
        UseLanguage(language);
        // UseLanguage() changes the language in use; the texts of a window that already exists
        // change only with this call.
        window_->Retranslate();
        EXPECT_THAT(cut(), IsEmpty()) << language;
        std::vector<std::string> order;
        // The sheets give the expected order in the current language, so the test needs no list of
        // names for either one.
        for (const OptionSheets::Node& node : sheets_.Tree())
            order.push_back(node.sheet->TreeCaption());
        // The settings are the last top node, behind whatever hosted pages come before them.
        const QTreeWidgetItem* settings = tree.topLevelItem(tree.topLevelItemCount() - 1);
        std::vector<std::string> shown;
        for (int i = 0; i < settings->childCount(); ++i)
            shown.push_back(settings->child(i)->text(0).toStdString());
        EXPECT_EQ(shown, order) << language << ": the settings in the order of their captions";
        Screenshot(*window_, std::string("window-settings-tree-") + language);
    }
    const int narrow = tree.width();
    window_->resize(1600, 700);
    // The new layout may arrive some events later, so the test waits for it, for at most ten
    // seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tree.width() > narrow; }, 10'000)) << "the tree keeps its share";
    UseLanguage("en");
}

TEST_F(MainWindowTest, ThePageCommandsStayInSightInLongerLanguagesAndNarrowerWindows) {
    BindCatalogues(BuildDir() / "share/qx5/locale");
    // Set before the window is built, so it comes up in German and its pages are found by their
    // German names.
    UseLanguage("de");
    window_ = std::make_unique<MainWindow>(sheets_, HostedPages());
    window_->RegisterStartup();
    Start();
    window_->resize(1024, 700);
    window_->show();
    Select("Posteingang");
    auto* bar = window_->findChild<QToolBar*>("tlbFileActions");
    ASSERT_NE(bar, nullptr);
    // Lists the commands whose buttons cannot be seen whole. Hidden actions and separators are
    // passed over; a button counts as cut off when the tool bar has hidden it or when it reaches
    // beyond the bar's edge.
    const auto cutOff = [bar] {
        std::vector<std::string> commands;
        for (QAction* action : bar->actions()) {
            const QWidget* button =
                action->isVisible() && !action->isSeparator() ? bar->widgetForAction(action) : nullptr;
            if (button && !(button->isVisible() && bar->rect().contains(button->geometry())))
                commands.push_back(action->text().toStdString());
        }
        return commands;
    };
    for (const int width : {1024, 640}) {
        // The second round makes the same window narrower, so the bar has to adapt while it is
        // shown.
        window_->resize(width, 700);
        EXPECT_TRUE(QTest::qWaitFor([&] { return cutOff().empty(); }, 10'000))
            << width << " pixels wide: " << ::testing::PrintToString(cutOff()) << " cut off";
        Screenshot(*window_, Format("window-edi-inbox-german-%d", width));
    }
    window_->resize(1600, 700);
    // Room gained must be used again, which shows that the narrow form is not kept once it has
    // been taken.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->toolButtonStyle() == Qt::ToolButtonTextBesideIcon; }, 10'000))
        << "the texts come back beside the icons where there is room";
    UseLanguage("en");
}

TEST(OptionSheetsTest, PagesFindTheirParentsWhateverTheOrderOfRegistration) {
    OptionSheets sheets;
    const auto page = [](std::string id, std::string parent, int order = 0) {
        return OptionSheet{.id = id, .parentId = parent, .sortOrder = order, .caption = [id] { return id; }};
    };
    // Registered before its parent "SecMain", which in turn comes before its own parent "QX5". The
    // links can therefore be resolved only when the tree is asked for.
    sheets.Add(page("SecTSL", "SecMain"));
    // The parent is written in lower case while the page's id is "QX5", so ids are matched without
    // regard to case.
    sheets.Add(page("SecMain", "qx5"));
    sheets.Add(page("OFTP", "", 1));
    // No page has the id "Nobody", so this one is left out of the tree, which keeps two top nodes.
    sheets.Add(page("Orphan", "Nobody"));
    sheets.Add(page("QX5", ""));
    sheets.Add(page("Proxy", "QX5"));
    const std::vector<OptionSheets::Node> tree = sheets.Tree();
    ASSERT_EQ(tree.size(), 2U);
    EXPECT_EQ(tree[0].sheet->id, "QX5");
    EXPECT_EQ(tree[1].sheet->id, "OFTP") << "a higher sort order comes later";
    ASSERT_EQ(tree[0].children.size(), 2U);
    // "Proxy" was added last but stands before "SecMain": with equal sort order the caption
    // decides.
    EXPECT_EQ(tree[0].children[0].sheet->id, "Proxy");
    EXPECT_EQ(tree[0].children[1].sheet->id, "SecMain");
    ASSERT_EQ(tree[0].children[1].children.size(), 1U);
    EXPECT_EQ(tree[0].children[1].children[0].sheet->id, "SecTSL");
}

// The settings stand in the order of their captions: a switch of language sorts them anew and keeps the page shown
// and the branches as they were; a branch of many pages opens folded.
TEST(PageTreeTest, TheSettingsFollowTheLanguageInOrderAndAFoldedBranchOpensFolded) {
    // This test has no fixture that would create the application, and PageTree holds a widget.
    TestApplication();
    bool german = false;
    OptionSheets sheets;
    // The caption is a function that reads the flag on each call, so one change of german
    // translates all pages. The flag is captured by reference and must outlive the sheets.
    const auto page = [&german](std::string id, std::string en, std::string de, std::string parent = "") {
        return OptionSheet{.id = id, .parentId = parent, .caption = [&german, en, de] { return german ? de : en; }};
    };
    sheets.Add(page("users", "Users", "Benutzer"));
    sheets.Add(page("backup", "Backup", "Sicherung"));
    sheets.Add(page("proxy", "Proxy", "Proxy"));
    OptionSheet types = page("types", "Message types", "Nachrichtentypen");
    types.branchFolded = true;
    sheets.Add(std::move(types));
    sheets.Add(page("delfor", "DELFOR", "DELFOR", "types"));
    sheets.Add(page("groups", "Groups", "Gruppen", "users"));

    PageTree tree;
    QTreeWidgetItem* settings = tree.AddNode(nullptr, "Settings", Ico::settings, {});
    tree.AddOptionNodes(settings, sheets.Tree());
    settings->setExpanded(true); // as the window opens it
    const auto captions = [settings] {
        std::vector<std::string> shown;
        for (int i = 0; i < settings->childCount(); ++i)
            shown.push_back(settings->child(i)->text(0).toStdString());
        return shown;
    };
    ASSERT_THAT(captions(), ElementsAre("Backup", "Message types", "Proxy", "Users"));
    // These pointers are used again after the switch, so Retranslate() has to move the existing
    // items and not replace them.
    QTreeWidgetItem* folded = settings->child(1);
    QTreeWidgetItem* opened = settings->child(3);
    EXPECT_FALSE(folded->isExpanded());
    EXPECT_TRUE(opened->isExpanded());
    tree.Widget().setCurrentItem(settings->child(2));

    german = true;
    // Sorting takes items out of the widget, and Qt forgets whether a removed item was open and
    // which one was current. Both have to be restored afterwards, which the checks below cover.
    tree.Retranslate();
    // "Users" stood last and becomes "Benutzer" in first place, while "Backup" moves to the end as
    // "Sicherung".
    EXPECT_THAT(captions(), ElementsAre("Benutzer", "Nachrichtentypen", "Proxy", "Sicherung"));
    EXPECT_EQ(tree.Widget().currentItem()->text(0), "Proxy");
    EXPECT_FALSE(folded->isExpanded());
    // The opened branch changed its place from last to first, so its state has to follow the item
    // and not the position.
    EXPECT_TRUE(opened->isExpanded());
    EXPECT_EQ(opened->child(0)->text(0), "Gruppen");
}

} // namespace
} // namespace qx5::test

namespace qx5::test {
namespace {

TEST_F(MainWindowTest, TheFileMenuStartsTheDataImportOnlyWhenTheOperatorAgrees) {
    Open();
    window_->show();
    QMenu* file = window_->menuBar()->actions().front()->menu();
    const QList<QAction*> entries = file->actions();
    const auto found = std::ranges::find_if(
        entries, [](const QAction* action) { return action->text() == QStringLiteral("Import data from Halden/QX"); });
    // The entry is compared by its whole text, so this stops the test before the iterator is used
    // if the menu does not offer it.
    ASSERT_NE(found, entries.end());
    QAction* import = *found;
    // popup() returns at once, unlike exec(), so the picture can be taken while the menu is open.
    file->popup(window_->mapToGlobal(QPoint(0, 0)));
    Screenshot(*file, "main-file-menu");
    file->hide();

    Dialogs().Answer(TModalResult::mrNo);
    import->trigger();
    // Exactly one box: after No there is no further message and nothing is started.
    ASSERT_EQ(Dialogs().Shown().size(), 1u);
    EXPECT_EQ(Dialogs().Shown().back().title, "Close !QX5 and start import?");
    EXPECT_TRUE(window_->isVisible());

    // The tests' program folder holds no importer: the window stays open and says so.
    Dialogs().Answer(TModalResult::mrYes);
    import->trigger();
    // The question was the box before this one, so the last box has to be the report of the failed
    // start.
    EXPECT_EQ(Dialogs().Shown().back().text, "Error starting importer.");
    EXPECT_TRUE(window_->isVisible());
}

} // namespace
} // namespace qx5::test
