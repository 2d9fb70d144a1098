#include "channels/channel_manager.h"
#include "common/backup/backup_manager.h"
#include "common/folders/dir_manager.h"
#include "common/partners/partners.h"
#include "common/settings/own_station_info.h"
#include "common/support/core_fixture.h"
#include "e2e/support/instance.h"
#include "engdat/engdat_eval.h"
#include "engdat/engpart/engpart_profile.h"
#include "foundation/text.h"
#include "gui/certificates/cert_wizard.h"
#include "gui/certificates/simple_cert_list.h"
#include "gui/contact/contact_export_wizard.h"
#include "gui/engdat/select_engpart_frame.h"
#include "gui/jobs/new_job/engpart_job_flow.h"
#include "gui/jobs/new_job/file_job_flow.h"
#include "gui/jobs/new_job/job_step_sequence.h"
#include "gui/jobs/new_job/new_job_wizard.h"
#include "gui/jobs/new_job/package_build_flow.h"
#include "gui/main/main_window.h"
#include "gui/partner_widgets/odette_codes.h"
#include "gui/partner_widgets/partner_select.h"
#include "gui/partner_wizard/partner_host_page.h"
#include "gui/partner_wizard/partner_method_page.h"
#include "gui/partner_wizard/partner_name_page.h"
#include "gui/partner_wizard/partner_odette_page.h"
#include "gui/partner_wizard/partner_password_page.h"
#include "gui/partner_wizard/partner_station_page.h"
#include "gui/partner_wizard/partner_wizard.h"
#include "gui/register_gui.h"
#include "gui/support/caption_checks.h"
#include "gui/support/gui_fixture.h"
#include "gui/widgets/accept_edit.h"
#include "gui/widgets/toolkit_language.h"
#include "packages/package_download.h"
#include "partners/mandant_manager.h"
#include "partners/oftp_partner_edit.h"
#include "partners/oftp_partner_read.h"
#include "partners/register.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "programs/qx5/data_folders.h"
#include "programs/qx5/engine_host.h"
#include "programs/qx5/instance_manager.h"
#include "programs/qx5/wiring.h"
#include "restarter/backup_restore.h"
#include "security/certdb/cert_db.h"
#include "security/validation/security_settings.h"
#include "support/files.h"
#include "support/locations.h"
#include "support/shell.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::HasSubstr;

/// Answers the next modal dialog of type `T` through its widgets, once it is shown. A dialog that the answer leaves
/// open is rejected, so that a failing step ends the test instead of hanging it.
template <class T>
void WhenShown(std::function<void(T&)> answer) {
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, answer = std::move(answer)] {
        auto* dialog = dynamic_cast<T*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        try {
            answer(*dialog);
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what();
        }
        if (auto* open = dynamic_cast<QDialog*>(dialog); open && open->isVisible()) {
            ADD_FAILURE() << "the answer left " << open->windowTitle().toStdString() << " open";
            open->reject();
        }
    });
    timer->start();
}

/// The first child that is a `T` and matches; by `dynamic_cast`, as not every widget declares its class to Qt.
template <class T>
T& Find(QWidget& parent, const std::function<bool(T&)>& match) {
    for (QWidget* widget : parent.findChildren<QWidget*>())
        if (auto* child = dynamic_cast<T*>(widget); child && match(*child))
            return *child;
    throw std::runtime_error("no such control");
}

QPushButton& Button(QWidget& parent, const QString& text) {
    return Find<QPushButton>(parent, [&](QPushButton& button) { return button.text().remove('&') == text; });
}

void Click(QAbstractButton& button) {
    ASSERT_TRUE(button.isVisible() && button.isEnabled()) << button.text().toStdString();
    QTest::mouseClick(&button, Qt::LeftButton);
}

void Type(QLineEdit& edit, const QString& text) {
    edit.setFocus();
    edit.selectAll();
    QTest::keyClicks(&edit, text);
}

/// Puts `file` into a file dialog's name box, as pasted, and presses Return. Typed key by key, the leading "/" would
/// let the box's completer pop up with the root folder's listing and take the keys that follow.
void ChooseFile(QFileDialog& dialog, const Path& file) {
    auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setFocus();
    name->setText(QString::fromStdString(file.native()));
    QTest::keyClick(name, Qt::Key_Return);
}

/// The control of the form row whose label is `label`.
template <class T = QLineEdit>
T& Field(QWidget& parent, const QString& label) {
    for (QFormLayout* form : parent.findChildren<QFormLayout*>())
        for (int row = 0; row < form->rowCount(); ++row) {
            QLayoutItem* caption = form->itemAt(row, QFormLayout::LabelRole);
            QLayoutItem* field = form->itemAt(row, QFormLayout::FieldRole);
            auto* text = caption ? qobject_cast<QLabel*>(caption->widget()) : nullptr;
            auto* edit = field ? qobject_cast<T*>(field->widget()) : nullptr;
            if (text && edit && text->text().contains(label))
                return *edit;
        }
    throw std::runtime_error("no field " + label.toStdString());
}

/// Waits, with the window alive, until `condition` holds.
bool Await(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(120)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QTest::qWait(20);
    }
    return true;
}

/// Installations as the operator finds them after setting up the program, one at a time in this process: each on its
/// own data root, with the program's engine and its window. An installation is closed into a folder and opened
/// again from it, as a restart of the program would.
class MouseWalk : public ::testing::Test {
protected:
    MouseWalk() { TestApplication(); }
    ~MouseWalk() override {
        if (data_)
            Close();
    }

    /// Starts the installation on `root`, an empty folder on its first start.
    void Launch(const Path& root) {
        const bool empty = std::filesystem::is_empty(root);
        data_.emplace(root);
        if (empty)
            Settings().Set(kUseTSL, false); // the lists of trusted issuers are not fetched from the internet here
        data_->GetServices().Add<TInstanceManager>(CommandLine{});
        RegisterEngine(data_->GetServices());
        RegisterPartnerEditPages(data_->GetServices(), false);
        sheets_.emplace();
        RegisterOptionSheets(*sheets_, "qx5-test-unit");
        window_.emplace(*sheets_, HostedPages());
        window_->RegisterStartup();
        host_.emplace(EngineListeners());
        EXPECT_TRUE(host_->Start());
        Deliver();
        window_->resize(1100, 720);
        window_->show();
        Deliver();
    }

    /// Ends the installation as the program ends.
    void Close() {
        window_->close();
        host_->Stop();
        window_.reset();
        sheets_.reset();
        host_.reset();
        data_.reset();
    }

    /// Waits until `condition` holds, while the window and the engine go on.
    bool AwaitDelivering(const std::function<bool()>& condition, std::chrono::seconds limit) {
        return Await(
            [&] {
                Deliver();
                return condition();
            },
            limit);
    }

    ScriptedDialogs& Dialogs() { return data_->Dialogs(); }
    LogRecorder& Log() { return data_->Log(); }

    void Deliver() {
        for (int round = 0; round < 3; ++round) {
            data_->ProcessEvents();
            QApplication::processEvents();
        }
    }

    QTreeWidgetItem* Node(const QString& caption, const QString& parent = {}) {
        for (QTreeWidgetItem* item : window_->Tree().findItems(caption, Qt::MatchRecursive | Qt::MatchExactly))
            if (parent.isEmpty() || (item->parent() && item->parent()->text(0) == parent))
                return item;
        return nullptr;
    }

    /// Clicks the node in the window's tree.
    void Open(const QString& caption, const QString& parent = {}) {
        QTreeWidgetItem* item = Node(caption, parent);
        ASSERT_NE(item, nullptr) << caption.toStdString();
        QTreeWidget& tree = window_->Tree();
        tree.scrollToItem(item);
        const QRect place = tree.visualItemRect(item);
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, place.center());
        Deliver();
        ASSERT_EQ(tree.currentItem(), item) << caption.toStdString();
    }

    /// Runs a command of the menu bar, as a click on the menu and its entry would.
    void Menu(const QString& menu, const QString& entry) {
        for (QAction* top : window_->menuBar()->actions())
            if (top->text().remove('&') == menu && top->menu())
                for (QAction* action : top->menu()->actions())
                    if (action->text().remove('&') == entry) {
                        ASSERT_TRUE(action->isEnabled() && action->isVisible()) << entry.toStdString();
                        action->trigger();
                        Deliver();
                        return;
                    }
        FAIL() << "no menu entry " << menu.toStdString() << " > " << entry.toStdString();
    }

    void Save() {
        ASSERT_TRUE(window_->Commands().SaveSettings().isEnabled());
        window_->Commands().SaveSettings().trigger();
        Deliver();
    }

    /// A caption as the window shows it in the language in use.
    static QString T(const char* text) { return QString::fromStdString(Tr(text)); }

    /// Chooses the language in View > Language, by its name there.
    void ChooseLanguage(const QString& name) {
        for (QMenu* menu : window_->menuBar()->findChildren<QMenu*>())
            if (menu->menuAction()->text() == T("Language"))
                for (QAction* entry : menu->actions())
                    if (entry->text() == name) {
                        entry->trigger();
                        Deliver();
                        return;
                    }
        FAIL() << "no language " << name.toStdString();
    }

    /// A picture of a dialog of this station, whose captions must show whole and in the language in use.
    void Look(QWidget& dialog, const std::string& name) {
        Shot(dialog, station_ + name);
        EXPECT_THAT(CutCaptions(dialog), testing::IsEmpty()) << name;
        EXPECT_THAT(UntranslatedCaptions(dialog), testing::IsEmpty()) << name;
    }

    /// A partner made by hand, as the README's first transfer does: "Add partner" on the partner page, then the
    /// wizard's "Create new OFTP/TCP partner" with a name, an address, an Odette ID and one password both ways.
    void AddPartnerByHand(const std::string& name, const std::string& address, const std::string& odetteId,
                          const std::string& password) {
        Open(T("Partners"));
        QAction* add = nullptr;
        for (QAction* action : window_->findChildren<QAction*>())
            if (action->text() == T("Add partner") && action->isVisible())
                add = action;
        ASSERT_NE(add, nullptr);
        WhenShown<TfmNewAddressWizard>([&](TfmNewAddressWizard& wizard) {
            Look(wizard, "2-partner-1-method");
            Click(wizard.PageOf<PartnerMethodPage>(TfmNewAddressWizard::Page::method).MethodButton(2));
            ASSERT_EQ(wizard.CurrentPage(), TfmNewAddressWizard::Page::name);
            Type(wizard.PageOf<PartnerNamePage>(TfmNewAddressWizard::Page::name).NameBox(),
                 QString::fromStdString(name));
            Look(wizard, "2-partner-2-name");
            Click(wizard.NextButton());
            ASSERT_EQ(wizard.CurrentPage(), TfmNewAddressWizard::Page::tcp);
            Type(wizard.PageOf<PartnerHostPage>(TfmNewAddressWizard::Page::tcp).HostBox(),
                 QString::fromStdString(address));
            Look(wizard, "2-partner-3-address");
            Click(wizard.NextButton());
            ASSERT_EQ(wizard.CurrentPage(), TfmNewAddressWizard::Page::odetteCodes);
            wizard.PageOf<PartnerOdettePage>(TfmNewAddressWizard::Page::odetteCodes)
                .OdetteCodes()
                .SSIDSimple()
                .SetText(ToAnsi(odetteId));
            Look(wizard, "2-partner-4-odette-id");
            Click(wizard.NextButton());
            ASSERT_EQ(wizard.CurrentPage(), TfmNewAddressWizard::Page::passwords);
            Type(wizard.PageOf<PartnerPasswordPage>(TfmNewAddressWizard::Page::passwords).OwnPassword(),
                 QString::fromStdString(password));
            Type(wizard.PageOf<PartnerPasswordPage>(TfmNewAddressWizard::Page::passwords).PartnerPassword(),
                 QString::fromStdString(password));
            Look(wizard, "2-partner-5-passwords");
            Click(wizard.NextButton());
            ASSERT_EQ(wizard.CurrentPage(), TfmNewAddressWizard::Page::directories);
            Look(wizard, "2-partner-6-folders");
            Click(wizard.NextButton());
        });
        const std::size_t before = Partners().GetPartners().size();
        add->trigger();
        Deliver();
        Shot("2-partners");
        EXPECT_EQ(Partners().GetPartners().size(), before + 1) << ::testing::PrintToString(Dialogs().Texts());
    }

    /// Into the folder that QX5_SCREENSHOTS names, as the screen tests do.
    static void Shot(QWidget& widget, const std::string& name) {
        const char* folder = std::getenv("QX5_SCREENSHOTS");
        if (!folder)
            return;
        QApplication::processEvents();
        widget.grab().save(QString::fromStdString(std::string(folder) + "/walk-" + name + ".png"));
    }
    void Shot(const std::string& name) { Shot(*window_, station_ + name); }

    /// Step 1: the own Odette ID on the OFTP page, in the dialog behind its "…" button.
    void EnterOwnId(const std::string& code) {
        Open("OFTP/OFTP2");
        QWidget& page = *window_->ShownSheet()->Widget();
        WhenShown<QDialog>([&](QDialog& dialog) {
            std::vector<TAcceptEdit*> boxes;
            for (auto* widget : dialog.findChildren<QWidget*>())
                if (auto* box = dynamic_cast<TAcceptEdit*>(widget); box && box->isVisible())
                    boxes.push_back(box);
            ASSERT_FALSE(boxes.empty());
            Type(boxes.front()->Edit(), QString::fromStdString(code.substr(1)));
            Shot(dialog, station_ + "1-own-id");
            Click(*dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok));
        });
        Click(Find<QToolButton>(page, [](QToolButton& button) { return button.toolTip() == T("Edit SSID/SFID"); }));
        Deliver();
        Shot("1-oftp-page");
        Save();
        EXPECT_EQ(ToUtf8(Trim(TOwnStationInfo::GetOwnOdetteID())), code);
    }

    /// Step 2: a self-signed certificate in the list `group` of the OFTP 2 security page, through the certificate
    /// wizard behind its "Add certificate" button.
    void MakeCertificate(const QString& group, const std::string& name, const std::string& address,
                         const std::string& shot) {
        Open("Security", "OFTP/OFTP2");
        QWidget& page = *window_->ShownSheet()->Widget();
        auto& box = Find<QGroupBox>(page, [&](QGroupBox& found) { return found.title() == group; });
        auto& list = Find<TfrSimpleCertList>(box, [](TfrSimpleCertList&) { return true; });
        auto& items = *list.findChild<QTreeWidget*>();
        if (items.topLevelItemCount() > 0) // the default own ID's row, where the list has one for each
            items.setCurrentItem(items.topLevelItem(0));
        WhenShown<TfmSelectCertWizard>([&](TfmSelectCertWizard& wizard) {
            Shot(wizard, station_ + shot + "-1-method");
            Click(Button(wizard, "Create self signed certificate"));
            ASSERT_EQ(wizard.Page(), WizardPage::tshNewDataOrFromExistingCert);
            Click(wizard.NextButton());
            ASSERT_EQ(wizard.Page(), WizardPage::tshSelectFields);
            Type(Field(wizard, "Common name"), QString::fromStdString(name));
            Type(Field(wizard, "Location"), "Kassel");
            Type(Field(wizard, "Company"), "QX5 walk");
            Type(Field(wizard, "Email"), "edi@example.com");
            auto& country = Field<QComboBox>(wizard, "Country");
            country.setFocus();
            country.setCurrentIndex(country.findText("Germany"));
            ASSERT_GE(country.currentIndex(), 0);
            Shot(wizard, station_ + shot + "-2-fields");
            Click(wizard.NextButton());
            ASSERT_EQ(wizard.Page(), WizardPage::tshAlternativeSubject);
            Type(Field(wizard, "Host name"), QString::fromStdString(name));
            Type(Field(wizard, "IP address"), QString::fromStdString(address));
            Shot(wizard, station_ + shot + "-3-alternative");
            Click(wizard.NextButton());
            ASSERT_EQ(wizard.Page(), WizardPage::tshSelectAlgorithm);
            Click(wizard.NextButton());
            ASSERT_TRUE(Await([&] { return wizard.Page() != WizardPage::tshGenerateCert; }));
            ASSERT_EQ(wizard.Page(), WizardPage::tshCertPreview) << wizard.Description().text().toStdString();
            Shot(wizard, station_ + shot + "-4-preview");
            Click(wizard.NextButton());
            if (wizard.Page() == WizardPage::tshUsages) {
                Shot(wizard, station_ + shot + "-5-usages");
                Click(wizard.NextButton());
            }
        });
        Click(Find<QToolButton>(list, [](QToolButton& button) { return button.toolTip() == "Add certificate"; }));
        Deliver();
        Shot(shot);
        Save();
    }

    /// The station information of the default own ID, which the setup document carries.
    void EnterStationInformation(const std::vector<std::pair<QString, QString>>& values) {
        Open("Station information");
        auto& tree = *window_->ShownSheet()->Widget()->findChild<QTreeWidget*>();
        for (const auto& [caption, value] : values) {
            const auto rows = tree.findItems(caption, Qt::MatchRecursive | Qt::MatchExactly);
            ASSERT_FALSE(rows.isEmpty()) << caption.toStdString();
            tree.scrollToItem(rows.front());
            QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(rows.front()).center());
            Deliver();
            QLineEdit* editor = nullptr;
            for (auto* open : tree.viewport()->findChildren<QLineEdit*>())
                if (open->isVisible())
                    editor = open;
            ASSERT_NE(editor, nullptr) << "no editor opened on " << caption.toStdString();
            Type(*editor, value);
            QTest::keyClick(editor, Qt::Key_Return);
            Deliver();
            EXPECT_EQ(rows.front()->text(1), value);
        }
        Shot("2-station-information");
        Save();
    }

    /// The OFTP 2 preferences that the setup document offers partners: files signed and encrypted, and signed
    /// receipts, both ways.
    void RequireSecuredFiles() {
        Open("PDX", "OFTP/OFTP2");
        QWidget& page = *window_->ShownSheet()->Widget();
        for (const QString group : {"Inbound file preferences", "Outbound file preferences"}) {
            auto& box = Find<QGroupBox>(page, [&](QGroupBox& found) { return found.title() == group; });
            for (const QString row : {"Encrypted files", "Signed files", "Send signed EERPs", "Require signed EERPs"}) {
                QComboBox* choice = nullptr;
                try {
                    choice = &Field<QComboBox>(box, row);
                } catch (const std::exception&) {
                    continue; // each group has one of the two receipt rows
                }
                choice->setFocus();
                choice->setCurrentIndex(choice->findText("required"));
                ASSERT_GE(choice->currentIndex(), 0);
            }
        }
        auto& cipher = Field<QComboBox>(page, "Primary cipher");
        cipher.setFocus();
        cipher.setCurrentIndex(cipher.count() - 1);
        Shot("3-pdx-preferences");
        Save();
    }

    /// Step 3: the setup document of the own ID, through Tools > "Export contact data".
    void ExportSetup(const Path& file, const std::string& password) {
        WhenShown<ContactExportWizard>([&](ContactExportWizard& wizard) {
            Shot(wizard, station_ + "3-export-1-method");
            Click(wizard.PDXFile());
            Type(wizard.Password(), QString::fromStdString(password));
            Shot(wizard, station_ + "3-export-2-pdx");
            WhenShown<QFileDialog>([&](QFileDialog& dialog) {
                Shot(dialog, station_ + "3-export-3-file");
                ChooseFile(dialog, file);
            });
            Click(wizard.NextButton());
        });
        Menu("Tools", "Export contact data");
        EXPECT_TRUE(std::filesystem::exists(file))
            << file << "\n"
            << ::testing::PrintToString(Dialogs().Texts()) << ::testing::PrintToString(Log().Errors());
    }

    /// Ticks the station that the document offers for OFTP 2, by a click on it and the space bar.
    static void CheckOftp2Station(QTreeWidget& stations) {
        QTreeWidgetItem* station = nullptr;
        for (QTreeWidgetItemIterator at(&stations); *at; ++at)
            if ((*at)->text(0) == "OFTP2 stations")
                station = (*at)->childCount() ? (*at)->child(0) : *(++at);
        ASSERT_NE(station, nullptr);
        stations.scrollToItem(station);
        QTest::mouseClick(stations.viewport(), Qt::LeftButton, {}, stations.visualItemRect(station).center());
        QTest::keyClick(&stations, Qt::Key_Space);
        EXPECT_EQ(station->checkState(0), Qt::Checked);
    }

    /// Step 4: the partner from its setup document, through "Add partner" on the partner page and the wizard's import.
    /// `ownPassword` is the one that this station's own setup document gave to its partners.
    void AddPartnerFromSetup(const Path& file, const std::string& ownPassword) {
        Open("Partners");
        QAction* add = nullptr;
        for (QAction* action : window_->findChildren<QAction*>())
            if (action->text() == "Add partner" && action->isVisible())
                add = action;
        ASSERT_NE(add, nullptr);
        WhenShown<TfmNewAddressWizard>([&](TfmNewAddressWizard& wizard) {
            Shot(wizard, station_ + "4-partner-1-method");
            WhenShown<QFileDialog>([&](QFileDialog& dialog) { ChooseFile(dialog, file); });
            Click(wizard.PageOf<PartnerMethodPage>(TfmNewAddressWizard::Page::method).MethodButton(0));
            for (int step = 2; wizard.isVisible() && step < 12; ++step) {
                Shot(wizard,
                     station_ + "4-partner-" + std::to_string(step) + "-" + wizard.Title().text().toStdString());
                const auto page = wizard.CurrentPage();
                if (page == TfmNewAddressWizard::Page::station)
                    CheckOftp2Station(wizard.PageOf<PartnerStationPage>(TfmNewAddressWizard::Page::station).Stations());
                if (page == TfmNewAddressWizard::Page::passwords)
                    Type(Field(wizard, "Own password:"), QString::fromStdString(ownPassword));
                Click(wizard.NextButton());
                Deliver();
                if (wizard.isVisible() && wizard.CurrentPage() == page) {
                    ADD_FAILURE() << "the wizard stays on " << wizard.Title().text().toStdString() << ": "
                                  << ::testing::PrintToString(Dialogs().Texts());
                    return;
                }
            }
        });
        const std::size_t before = Partners().GetPartners().size();
        add->trigger();
        Deliver();
        Shot("4-partners");
        EXPECT_EQ(Partners().GetPartners().size(), before + 1);
    }

    /// Clicks the row of `view` that shows `text`.
    static void ClickRow(QAbstractItemView& view, const QString& text) {
        const QModelIndexList found = view.model()->match(view.model()->index(0, 0), Qt::DisplayRole, text, 1,
                                                          Qt::MatchRecursive | Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty()) << text.toStdString();
        view.scrollTo(found.front());
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(found.front()).center());
        ASSERT_EQ(view.currentIndex(), found.front());
    }

    /// Step 5: a job that sends `file` to the partner `partner`, through File > "New job..." and its wizard.
    void SendWithWizard(const QString& partner, const Path& file) {
        WhenShown<NewJobWizard>([&](NewJobWizard& wizard) {
            for (int step = 1; wizard.isVisible() && step < 8; ++step) {
                const NewJobStep page = wizard.Step();
                if (page == NewJobStep::partner) {
                    auto& view =
                        Find<QAbstractItemView>(wizard.Flow<JobStepSequence>(NewJobStep::partner).PartnerSelect(),
                                                [](QAbstractItemView&) { return true; });
                    ClickRow(view, partner);
                }
                if (page == NewJobStep::files) {
                    WhenShown<QFileDialog>([&](QFileDialog& dialog) { ChooseFile(dialog, file); });
                    // The ENGDAT files page has a button of that name too, on a page that is not shown.
                    Click(Find<QToolButton>(wizard, [](QToolButton& button) {
                        return button.isVisible() && button.defaultAction() &&
                               button.defaultAction()->text() == T("Add file(s)");
                    }));
                    EXPECT_EQ(wizard.Flow<FileJobFlow>(NewJobStep::files).Files().topLevelItemCount(), 1);
                }
                Shot(wizard, station_ + "5-job-" + std::to_string(step) + "-" + wizard.Title().text().toStdString());
                Click(wizard.NextButton());
                Deliver();
                if (wizard.isVisible() && wizard.Step() == page) {
                    ADD_FAILURE() << "the wizard stays on " << wizard.Title().text().toStdString() << ": "
                                  << ::testing::PrintToString(Dialogs().Texts());
                    return;
                }
            }
        });
        // The job list's count reaches the tree as an engine event. A partner that listens takes the file and sends
        // its receipt at once, and the job leaves the list with it, often before the tree is looked at again: the
        // node's captions are recorded as it shows them.
        QStringList shown;
        const QMetaObject::Connection recording =
            QObject::connect(&window_->Tree(), &QTreeWidget::itemChanged, [&](QTreeWidgetItem* item, int column) {
                if (column == 0 && item == JobListNode())
                    shown.push_back(item->text(0));
            });
        Menu(T("File"), T("New job..."));
        const bool listed =
            AwaitDelivering([&] { return shown.contains(T("Job list") + " (1)"); }, std::chrono::seconds(10));
        QObject::disconnect(recording);
        ASSERT_TRUE(listed) << shown.join(", ").toStdString();
        QTreeWidgetItem* jobs = JobListNode();
        ASSERT_NE(jobs, nullptr);
        Open(jobs->text(0));
        Shot("5-job-list");
    }

    /// The job list's node, whatever count it shows.
    QTreeWidgetItem* JobListNode() {
        QTreeWidget& tree = window_->Tree();
        for (int i = 0; i < tree.topLevelItemCount(); ++i)
            if (QTreeWidgetItem* node = tree.topLevelItem(i);
                node->text(0) == T("Job list") || node->text(0).startsWith(T("Job list") + " ("))
                return node;
        return nullptr;
    }

    std::string station_;
    /// The two installations' roots. The fixture's, not the test's: an installation that a failed or ended test leaves
    /// open is closed after the test's own folders are gone, and closing it still writes to its root.
    const TempDir sender_;
    Instance receiver_;
    std::optional<CoreServices> data_;
    std::optional<OptionSheets> sheets_;
    std::optional<MainWindow> window_;
    std::optional<EngineHost> host_;
};

TEST_F(MouseWalk, FromAnEmptyInstallationToASecuredTransfer) {
    const TempDir exchange;
    const auto configure = [&](const std::string& name, const std::string& address) {
        station_ = name + "-";
        EnterOwnId("O0013" + name);
        MakeCertificate("OFTP2 certificates", name + ".example.com", address, "2-certificate");
        MakeCertificate("TLS settings", name + "-tls.example.com", address, "2-tls-certificate");
        EnterStationInformation({{"Host name*", QString::fromStdString(address)},
                                 {"Station name*", QString::fromStdString(name + " plant")},
                                 {"Company name*", QString::fromStdString(name + " Parts")},
                                 {"Name*", "Ana Walker"}});
        RequireSecuredFiles();
        ExportSetup(exchange / (name + ".xml"), "WALK" + name);
        // The document is well-formed XML that names the station, read by a parser that shares nothing with ours.
        EXPECT_EQ(ShellOutput("/usr/bin/python3 -c \"import sys, xml.etree.ElementTree as t; "
                              "print(sum('O0013" +
                                  name + "' in (e.text or '') for e in t.parse(sys.argv[1]).iter()) > 0)\" " +
                                  ShellQuote((exchange / (name + ".xml")).native()),
                              exchange.Get()),
                  "True\n");
    };

    Launch(sender_.Get());
    configure("QXA", LoopbackAddress());
    Close();

    std::filesystem::create_directories(receiver_.Root());
    Launch(receiver_.Root());
    configure("QXB", receiver_.Address());
    AddPartnerFromSetup(exchange / "QXA.xml", "WALKQXB");
    Close();
    ASSERT_TRUE(receiver_.Start()) << receiver_.Output();

    Launch(sender_.Get());
    station_ = "QXA-";
    AddPartnerFromSetup(exchange / "QXB.xml", "WALKQXA");
    {
        // What the partner got from the two setup documents: OFTP 2 over TLS, files signed and encrypted, and the
        // receipt signed.
        TOFTPPartnerRead partner;
        ASSERT_TRUE(partner.SetPartner(Partners().GetPartners().front().keyCode));
        EXPECT_EQ(partner.GetL3Type(), TL3Type::l3tTLS);
        EXPECT_TRUE(partner.GetOutSignFiles());
        EXPECT_TRUE(partner.GetOutCryptFiles());
        EXPECT_TRUE(partner.GetOutSignEERP());
    }
    Spit(exchange / "ORDERS.EDI", "UNA:+.? 'UNB+UNOC:3+QXA+QXB'");
    SendWithWizard("QXB plant", exchange / "ORDERS.EDI");

    // Step 6: the file arrives at the partner, and its receipt comes back.
    const Path arrived = receiver_.Root() / "Odette" / "In" / "QXA plant" / "ORDERS.EDI";
    const bool came = AwaitDelivering([&] { return std::filesystem::exists(arrived); }, std::chrono::seconds(60));
    Open("Status");
    Shot("6-status");
    ASSERT_TRUE(came) << ::testing::PrintToString(Log().Errors()) << receiver_.Output()
                      << ShellOutput("find Odette State -type f; cat Log/QX-Protocol.txt | grep -v swevent",
                                     receiver_.Root())
                      << ShellOutput("grep -v swevent Log/QX-Protocol.txt", sender_.Get());
    EXPECT_EQ(Slurp(arrived), Slurp(exchange / "ORDERS.EDI"));
    // The session judges the receipt's signature and keeps no copy of it; the protocol says what it found.
    const Path protocolFile = sender_ / "Log" / "QX-Protocol.txt";
    EXPECT_TRUE(
        AwaitDelivering([&] { return Slurp(protocolFile).find("The signature of the receipt") != std::string::npos; },
                        std::chrono::seconds(60)));
    EXPECT_TRUE(AwaitDelivering([&] { return Node("Job list") != nullptr; }, std::chrono::seconds(10)))
        << "the job still waits for its receipt";
    Open("Status");
    Shot("6-receipt");
    const std::string protocol = Slurp(protocolFile);
    EXPECT_THAT(protocol, HasSubstr("ReceiveEERP|ORDERS.EDI"));
    EXPECT_THAT(protocol, HasSubstr("Hint|The signature of the receipt is valid.")) << protocol;
    // The receiver writes the receipt it sent into its protocol through its event queue, so the line may follow
    // the receipt's arrival at the sender by a moment.
    const Path receiverProtocol = receiver_.Root() / "Log" / "QX-Protocol.txt";
    AwaitDelivering([&] { return Slurp(receiverProtocol).find("SendEERP|ORDERS.EDI") != std::string::npos; },
                    std::chrono::seconds(10));
    EXPECT_THAT(Slurp(receiverProtocol), HasSubstr("SendEERP|ORDERS.EDI"));
    // The session ends with its own goodbye after the receipt; only then does closing ask nothing.
    EXPECT_TRUE(AwaitDelivering(
        [] {
            TChannelHandler* manager = FindChannelManager();
            return manager == nullptr || manager->AllIdle();
        },
        std::chrono::seconds(30)))
        << "a line is still busy after the receipt";
}

/// The README's first transfer, step by step as it reads, in the window's language chosen first in View > Language.
class ReadmeWalk : public MouseWalk, public ::testing::WithParamInterface<const char*> {};

TEST_P(ReadmeWalk, TheFirstTransferOfTheReadmeArrivesAndItsReceiptComesBack) {
    BindCatalogues(BuildDir() / "share/qx5/locale");
    const std::string language = GetParam();
    const QString languageName = language == "de" ? "German" : "English";
    const TempDir exchange;
    const auto configure = [&](const std::string& own, const std::string& partner, const std::string& address) {
        station_ = language + "-" + own + "-";
        ChooseLanguage(languageName);
        EnterOwnId("O0013QX" + own);
        AddPartnerByHand(partner, address, "O0013QX" + partner, "TESTPW1");
    };

    // Each new data root starts in English, as the program does; the language is chosen in its window.
    UseLanguage("en");
    std::filesystem::create_directories(receiver_.Root());
    Launch(receiver_.Root());
    configure("B", "A", LoopbackAddress());
    Close();
    ASSERT_TRUE(receiver_.Start()) << receiver_.Output();

    UseLanguage("en");
    Launch(sender_.Get());
    configure("A", "B", receiver_.Address());
    Spit(exchange / "orders.edi", "UNA:+.? 'UNB+UNOC:3+QXA+QXB'");
    SendWithWizard("B", exchange / "orders.edi");

    // The file is in B's folder of partner A, named in capitals; once the receipt is in, A keeps its copy in backup/.
    const Path arrived = receiver_.Root() / "Odette" / "In" / "A" / "ORDERS.EDI";
    const bool came = AwaitDelivering([&] { return std::filesystem::exists(arrived); }, std::chrono::seconds(60));
    Open(T("Status"));
    Shot("3-status");
    ASSERT_TRUE(came) << ::testing::PrintToString(Log().Errors()) << receiver_.Output()
                      << ShellOutput("grep -v swevent Log/QX-Protocol.txt", sender_.Get());
    EXPECT_EQ(Slurp(arrived), Slurp(exchange / "orders.edi"));
    EXPECT_TRUE(AwaitDelivering(
        [&] { return !ShellOutput("find Odette/Out -path '*backup*' -name orders.edi", sender_.Get()).empty(); },
        std::chrono::seconds(60)))
        << ShellOutput("find Odette -type f", sender_.Get());
    Open(T("Status"));
    Shot("4-receipt");
    EXPECT_TRUE(AwaitDelivering(
        [] {
            TChannelHandler* manager = FindChannelManager();
            return manager == nullptr || manager->AllIdle();
        },
        std::chrono::seconds(30)));
    Close();
    UseLanguage("en");
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, ReadmeWalk, ::testing::Values("en", "de"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "de" ? "German" : "English";
                         });

TEST_F(MouseWalk, EveryPageShowsItsCaptionsWholeAndInTheLanguageChosenLastAtTheFirstStartsSize) {
    BindCatalogues(BuildDir() / "share/qx5/locale");
    Launch(sender_.Get());
    window_->resize(1024, 700); // the first start's size on a small screen
    Deliver();
    if (!window_->Commands().AdminView().isChecked())
        window_->Commands().AdminView().trigger();
    // Each language as the menu switches to it, from the other one: a page made before the switch must follow.
    for (const QString& language : {QString("German"), QString("Englisch")}) {
        bool chosen = false;
        for (QMenu* menu : window_->menuBar()->findChildren<QMenu*>())
            if (menu->menuAction()->text() == "Language" || menu->menuAction()->text() == "Sprache")
                for (QAction* entry : menu->actions())
                    if (!chosen && entry->text() == language) {
                        entry->trigger();
                        chosen = true;
                    }
        ASSERT_TRUE(chosen) << language.toStdString();
        Deliver();
        window_->Tree().expandAll();
        const std::string code = language == "German" ? "de" : "en";
        int index = 0;
        for (QTreeWidgetItemIterator item(&window_->Tree()); *item; ++item, ++index) {
            window_->Tree().setCurrentItem(*item);
            Deliver();
            const std::string page = (*item)->text(0).toStdString();
            EXPECT_THAT(CutCaptions(*window_), testing::IsEmpty()) << code << ", page " << page;
            if (code == "de") {
                EXPECT_THAT(UntranslatedCaptions(*window_), testing::IsEmpty()) << code << ", page " << page;
            }
            std::string name = page;
            std::replace_if(
                name.begin(), name.end(), [](char c) { return c == '/' || c == ' '; }, '-');
            Shot(Format("page-%02d-%s-%s", index, code, name));
        }
    }
}

TEST_F(MouseWalk, AManualBackupRestoredIntoAnEmptyRootBringsTheWholeStationBack) {
    // A station as an operator leaves it: its own ID and a secret in the settings, a partner, an own certificate and a
    // job that waits for a partner that does not answer yet.
    {
        CoreServices data(sender_.Get());
        RegisterPartners(data.GetServices());
        Settings().Set(kUseTSL, false);
        Settings().Set(kUpdateDecryptionPassword, "walk-secret");
        TOwnStationInfo::ChangeOwnOdetteID("0013", "QXA", "");
        AddOFTPPartner("QXB", [&](TOFTPPartnerEdit& record) { record.SetAddress(receiver_.Address()); });
    }
    Launch(sender_.Get());
    station_ = "QXA-backup-";
    MakeCertificate("OFTP2 certificates", "qxa.example.com", LoopbackAddress(), "backup-certificate");
    const std::size_t certificates = FindCertDB()->CopyAllOwnCerts().size();
    ASSERT_GT(certificates, 0U);
    const TempDir exchange;
    Spit(exchange / "ORDERS.EDI", "UNA:+.? 'UNB+UNOC:3+QXA+QXB'");
    SendWithWizard("QXB", exchange / "ORDERS.EDI");

    // What "Create backup" on the backup page starts once the operator has chosen the archive.
    const Path archive = exchange / "QX5_Backup-walk.qx5bkp";
    Backup().ExecuteZip({.file = archive, .type = TBackupType::btManualAndDaily, .lowPriority = true});
    ASSERT_TRUE(AwaitDelivering([&] { return !Backup().Busy() && FileExists(archive); }, std::chrono::seconds(60)))
        << ::testing::PrintToString(Log().Errors());
    Close();

    const TempDir restored;
    ASSERT_GT(RestoreDataBackup(archive, restored.Get()), 0);
    Launch(restored.Get());
    station_ = "QXA-restored-";
    EXPECT_EQ(ToUtf8(Trim(TOwnStationInfo::GetOwnOdetteID())), "O0013QXA");
    EXPECT_EQ(Settings().Get(kUpdateDecryptionPassword), "walk-secret");
    const auto partners = Partners().GetPartners();
    ASSERT_EQ(partners.size(), 1U);
    TOFTPPartnerRead partner;
    ASSERT_TRUE(partner.SetPartner(partners.front().keyCode));
    EXPECT_EQ(ToUtf8(Trim(partner.GetSSID())), "O0013QXB");
    EXPECT_EQ(ToUtf8(Trim(partner.GetOwnPassword())), "SECRET");
    EXPECT_EQ(FindCertDB()->CopyAllOwnCerts().size(), certificates);
    EXPECT_TRUE(AwaitDelivering([&] { return Node("Job list (1)") != nullptr; }, std::chrono::seconds(10)))
        << "the job did not come back";
    EXPECT_NE(Node("Inbox", "EDI"), nullptr) << "the EDI processing runs, so its boxes are offered";
    Open("Status");
    Shot("restored");
    Close(); // before its root goes, which the station writes while it runs
}

TEST_F(MouseWalk, AnEngpartPackageChosenInTheWizardArrivesAtTheOtherInstance) {
    // Both installations know each other; the sender keeps ENGPART sheets for the receiver, whose location takes
    // version 3 packages, compressed.
    {
        CoreServices data(receiver_.Root());
        RegisterPartners(data.GetServices());
        Settings().Set(kUseTSL, false);
        TOwnStationInfo::ChangeOwnOdetteID("0013", "QXB", "");
        AddOFTPPartner("QXA");
    }
    {
        CoreServices data(sender_.Get());
        RegisterPartners(data.GetServices());
        Settings().Set(kUseTSL, false);
        // What the program's start puts into a new installation: the package's message is written by these.
        InstallShippedData(BuildDir() / "share/qx5");
        TOwnStationInfo::ChangeOwnOdetteID("0013", "QXA", "");
        const TestPartner qxb = AddOFTPPartner("QXB", [&](TOFTPPartnerEdit& record) {
            record.SetAddress(receiver_.Address());
            record.SetFlagsField(PartnerFlag::EngPartVersion, '3');
        });
        using namespace engpart;
        Absender own;
        EndEmpf3 mia;
        mia.Name = "Mia Design";
        mia.refFirma = 1;
        mia.refWerk = 1;
        mia.countFormat = 1;
        mia.refFormat[0] = 1;
        own.departments = {{.Nummer = 1, .AbtBez = "Body engineering", .names = {mia}}};
        own.formats = {{.Nummer = 1, .ExchForm = "STEP", .ExchVersion = "AP214", .ExchFormCode = "STP"}};
        own.SaveToFile(DirMan().Decode("$DATA$\\Engpart\\Engpart_own.dat"));
        Empfaenger theirs;
        Anschrift3& plant = theirs.firmen.front().werke.front();
        plant.VerEngDat = "3";
        plant.Firma = "QXB Works";
        plant.KompPartner.Compression = "GZIP";
        EndEmpf3 ann;
        ann.Name = "Ann Tooling";
        ann.refFirma = 1;
        ann.refWerk = 1;
        theirs.departments = {{.Nummer = 1, .AbtBez = "Tooling", .names = {ann}}};
        theirs.SaveToFile(DirMan().Decode("$DATA$\\Engpart\\" + qxb.keyCode + ".dat"));
        Spit(qxb.outDir / "door-panel.stp", "ISO-10303-21; door panel");
    }
    ASSERT_TRUE(receiver_.Start()) << receiver_.Output();
    Launch(sender_.Get());
    station_ = "QXA-";

    WhenShown<NewJobWizard>([&](NewJobWizard& wizard) {
        auto& view = Find<QAbstractItemView>(wizard.Flow<JobStepSequence>(NewJobStep::partner).PartnerSelect(),
                                             [](QAbstractItemView&) { return true; });
        ClickRow(view, "QXB");
        Click(wizard.NextButton());
        Click(wizard.NextButton());
        ASSERT_EQ(wizard.Step(), NewJobStep::engpartInput);
        TFrSelectEngpart& engpart = wizard.Flow<EngpartJobFlow>(NewJobStep::engpartInput).SelectEngpart();
        ASSERT_TRUE(wizard.NextButton().isEnabled()) << "both final recipients are chosen";
        QTest::keyClicks(&engpart.EditFileCode(), "WALK");
        Shot(wizard, "engpart-1-parties");
        engpart.Pages().setCurrentIndex(1);
        engpart.ComboKompr().setCurrentIndex(1);
        QTest::keyClicks(engpart.Edit(EngFileInfo::DNumber), "DP-4711");
        Shot(wizard, "engpart-2-files");
        Click(wizard.NextButton());
        ASSERT_TRUE(AwaitDelivering([&] { return !wizard.Flow<PackageBuildFlow>(NewJobStep::finish).Processing(); },
                                    std::chrono::seconds(30)));
        Shot(wizard, "engpart-3-created");
        EXPECT_THAT(wizard.Flow<PackageBuildFlow>(NewJobStep::finish).Messages().toPlainText().toStdString(),
                    HasSubstr("Job successfully created."));
        Click(wizard.NextButton());
    });
    Menu("File", "New job...");

    // The package arrives: its message, and the drawing compressed, which gzip gives back whole.
    const Path in = receiver_.Root() / "In" / "QXA";
    const auto arrived = [&] {
        std::vector<Path> files;
        if (std::filesystem::exists(in))
            for (const auto& entry : std::filesystem::directory_iterator(in))
                if (entry.is_regular_file() && entry.path().filename().native().starts_with("ENG"))
                    files.push_back(entry.path());
        std::ranges::sort(files);
        return files;
    };
    const bool came = AwaitDelivering([&] { return arrived().size() == 2; }, std::chrono::seconds(60));
    ASSERT_TRUE(came) << ::testing::PrintToString(Log().Errors()) << receiver_.Output()
                      << ShellOutput("grep -v swevent Log/QX-Protocol.txt", sender_.Get());
    const std::vector<Path> files = arrived();
    const std::string message = Slurp(files[0]);
    for (const char* expected : {"WALK", "door-panel.stp", "QXB Works", "<ExchangedFileFormatCode>STP<", ">GZIP<",
                                 "<Number>DP-4711<", "<DepartmentOrPerson>Ann Tooling<"})
        EXPECT_THAT(files[0].filename().native() + message, HasSubstr(expected));
    EXPECT_EQ(ShellOutput("gzip -dc " + ShellQuote(files[1].native()), sender_.Get()), "ISO-10303-21; door panel");
    // What arrived is evaluated as a package: one described file that comes out under its own name.
    TEngdatEval eval(files[0]);
    EXPECT_EQ(eval.Version(), TEngDatMsgVersion::engdatV3);
    EXPECT_EQ(eval.GetCount(), 1);
    EXPECT_EQ(eval.FileRoutingCode(), "0WALK");
    const Path extracted = receiver_.Root() / "extracted";
    ForceDirectories(extracted);
    EXPECT_TRUE(eval.ExtractFile(0, extracted, true));
    eval.SyncExtracted();
    EXPECT_EQ(Slurp(extracted / "door-panel.stp"), "ISO-10303-21; door panel");
    Open("Status");
    Shot("engpart-4-status");
    // The session says its goodbye after the receipts; only then does closing ask nothing.
    EXPECT_TRUE(AwaitDelivering(
        [] {
            TChannelHandler* manager = FindChannelManager();
            return manager == nullptr || manager->AllIdle();
        },
        std::chrono::seconds(30)));
}

/// The ENGDAT wizard for a partner whose ENGDAT settings nobody has touched yet.
TEST_F(MouseWalk, AnEngdatPackageFromTheWizardNamesBothStationsInItsEnvelope) {
    const auto prepare = [&](const std::string& own, const std::string& partner, const std::string& address) {
        CoreServices data(own == "QXA" ? sender_.Get() : receiver_.Root());
        RegisterPartners(data.GetServices());
        Settings().Set(kUseTSL, false);
        if (own == "QXA")
            InstallShippedData(BuildDir() / "share/qx5");
        TOwnStationInfo::ChangeOwnOdetteID("0013", AnsiString(own.begin(), own.end()), "");
        return AddOFTPPartner(partner, [&](TOFTPPartnerEdit& record) {
            record.SetAddress(address);
            record.SetFlagsField(PartnerFlag::EngDatVersion, '2');
        });
    };
    prepare("QXB", "QXA", LoopbackAddress());
    const TestPartner qxb = prepare("QXA", "QXB", receiver_.Address());
    Spit(qxb.outDir / "door-panel.stp", "ISO-10303-21; door panel");
    ASSERT_TRUE(receiver_.Start()) << receiver_.Output();
    Launch(sender_.Get());
    station_ = "QXA-";

    const auto send = [&](const std::string& expected) {
        WhenShown<NewJobWizard>([&](NewJobWizard& wizard) {
            auto& view = Find<QAbstractItemView>(wizard.Flow<JobStepSequence>(NewJobStep::partner).PartnerSelect(),
                                                 [](QAbstractItemView&) { return true; });
            ClickRow(view, "QXB");
            for (int step = 0; step < 4 && wizard.Step() != NewJobStep::finish; ++step) {
                Shot(wizard, station_ + "engdat-" + std::to_string(step));
                Click(wizard.NextButton());
            }
            ASSERT_EQ(wizard.Step(), NewJobStep::finish);
            ASSERT_TRUE(AwaitDelivering([&] { return !wizard.Flow<PackageBuildFlow>(NewJobStep::finish).Processing(); },
                                        std::chrono::seconds(30)));
            Shot(wizard, station_ + "engdat-created");
            EXPECT_THAT(wizard.Flow<PackageBuildFlow>(NewJobStep::finish).Messages().toPlainText().toStdString(),
                        HasSubstr(expected));
            Click(wizard.NextButton());
        });
        Menu("File", "New job...");
    };

    // Without an own Odette ID the package would name nobody as its sender: the job is refused and says why.
    Settings().Set(kOwnOrgCode, "");
    send("the own station has no Odette ID");
    ASSERT_TRUE(FileExists(qxb.outDir / "door-panel.stp")) << "the refused job left its file where it was";
    TOwnStationInfo::ChangeOwnOdetteID("0013", "QXA", "");
    send("Job successfully created.");

    // The receiver reads the envelope of what arrived: both stations' Odette IDs.
    const Path in = receiver_.Root() / "In" / "QXA";
    std::string message;
    const bool came = AwaitDelivering(
        [&] {
            if (std::filesystem::exists(in))
                for (const auto& entry : std::filesystem::directory_iterator(in))
                    if (entry.path().filename().native().starts_with("ENG") &&
                        entry.path().filename().native().ends_with("001"))
                        message = Slurp(entry.path());
            return !message.empty();
        },
        std::chrono::seconds(60));
    ASSERT_TRUE(came) << ::testing::PrintToString(Log().Errors()) << receiver_.Output();
    EXPECT_THAT(message, ::testing::StartsWith("UNB+UNO"));
    EXPECT_THAT(message, HasSubstr(":1+O0013QXA:OD+O0013QXB:OD+")) << message;
    // The session says its goodbye after the receipts; only then does closing ask nothing.
    EXPECT_TRUE(AwaitDelivering(
        [] {
            TChannelHandler* manager = FindChannelManager();
            return manager == nullptr || manager->AllIdle();
        },
        std::chrono::seconds(30)));
}

} // namespace
} // namespace qx5::test
