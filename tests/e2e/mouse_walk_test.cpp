#include "common/settings/own_station_info.h"
#include "common/support/core_fixture.h"
#include "foundation/text.h"
#include "gui/certificates/cert_wizard.h"
#include "gui/certificates/simple_cert_list.h"
#include "gui/contact/contact_export_wizard.h"
#include "gui/main/main_window.h"
#include "gui/register_gui.h"
#include "gui/support/gui_fixture.h"
#include "gui/widgets/accept_edit.h"
#include "partners/mandant_manager.h"
#include "platform/encoding.h"
#include "programs/qx5/engine_host.h"
#include "programs/qx5/instance_manager.h"
#include "programs/qx5/wiring.h"
#include "security/certdb/cert_db.h"
#include "security/security_settings.h"
#include "support/files.h"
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

/// The installation the operator finds after setting up the program: its own data root and loopback address, the
/// program's engine, and its window.
class MouseWalk : public CoreTest {
protected:
    MouseWalk() {
        TestApplication();
        Settings().Set(kUseTSL, false); // the lists of trusted issuers are not fetched from the internet here
        GetServices().Add<TInstanceManager>(CommandLine{});
        RegisterEngine(GetServices());
        RegisterPartnerEditPages(GetServices(), false);
        RegisterOptionSheets(sheets_, "qx5-test-unit");
        window_.emplace(sheets_, HostedPages());
        window_->RegisterStartup();
        EXPECT_TRUE(host_.Start());
        Deliver();
        window_->resize(1100, 720);
        window_->show();
    }
    ~MouseWalk() override {
        window_->close();
        host_.Stop();
    }

    void Deliver() {
        for (int round = 0; round < 3; ++round) {
            ProcessEvents();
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
        ASSERT_TRUE(window_->SaveAction().isEnabled());
        window_->SaveAction().trigger();
        Deliver();
    }

    /// Into the folder that QX5_SCREENSHOTS names, as the screen tests do.
    static void Shot(QWidget& widget, const std::string& name) {
        const char* folder = std::getenv("QX5_SCREENSHOTS");
        if (!folder)
            return;
        QApplication::processEvents();
        widget.grab().save(QString::fromStdString(std::string(folder) + "/walk-" + name + ".png"));
    }
    void Shot(const std::string& name) { Shot(*window_, name); }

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
            Shot(dialog, "1-own-id");
            Click(*dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok));
        });
        Click(Find<QToolButton>(page, [](QToolButton& button) { return button.toolTip() == "Edit SSID/SFID"; }));
        Deliver();
        Shot("1-oftp-page");
        Save();
        EXPECT_EQ(ToUtf8(Trim(TOwnStationInfo::GetOwnOdetteID())), code);
    }

    /// Step 2: a self-signed certificate in the list `group` of the OFTP 2 security page, through the certificate
    /// wizard behind its "Add certificate" button.
    void MakeCertificate(const QString& group, const std::string& name, const std::string& shot) {
        Open("Security", "OFTP/OFTP2");
        QWidget& page = *window_->ShownSheet()->Widget();
        auto& box = Find<QGroupBox>(page, [&](QGroupBox& found) { return found.title() == group; });
        auto& list = Find<TfrSimpleCertList>(box, [](TfrSimpleCertList&) { return true; });
        auto& items = *list.findChild<QTreeWidget*>();
        if (items.topLevelItemCount() > 0) // the default own ID's row, where the list has one for each
            items.setCurrentItem(items.topLevelItem(0));
        WhenShown<TfmSelectCertWizard>([&](TfmSelectCertWizard& wizard) {
            Shot(wizard, shot + "-1-method");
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
            Shot(wizard, shot + "-2-fields");
            Click(wizard.NextButton());
            ASSERT_EQ(wizard.Page(), WizardPage::tshAlternativeSubject);
            Shot(wizard, shot + "-3-alternative");
            Click(wizard.NextButton());
            ASSERT_EQ(wizard.Page(), WizardPage::tshSelectAlgorithm);
            Click(wizard.NextButton());
            ASSERT_TRUE(Await([&] { return wizard.Page() != WizardPage::tshGenerateCert; }));
            ASSERT_EQ(wizard.Page(), WizardPage::tshCertPreview) << wizard.Description().text().toStdString();
            Shot(wizard, shot + "-4-preview");
            Click(wizard.NextButton());
            if (wizard.Page() == WizardPage::tshUsages) {
                Shot(wizard, shot + "-5-usages");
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

    /// Step 3: the setup document of the own ID, through Tools > "Export contact data".
    void ExportSetup(const Path& file, const std::string& password) {
        WhenShown<ContactExportWizard>([&](ContactExportWizard& wizard) {
            Shot(wizard, "3-export-1-method");
            Click(wizard.PDXFile());
            Type(wizard.Password(), QString::fromStdString(password));
            Shot(wizard, "3-export-2-pdx");
            WhenShown<QFileDialog>([&](QFileDialog& dialog) {
                Shot(dialog, "3-export-3-file");
                auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
                ASSERT_NE(name, nullptr);
                Type(*name, QString::fromStdString(file.native()));
                QTest::keyClick(name, Qt::Key_Return);
            });
            Click(wizard.NextButton());
        });
        Menu("Tools", "Export contact data");
        EXPECT_TRUE(std::filesystem::exists(file))
            << file << "\n"
            << ::testing::PrintToString(Dialogs().Texts()) << ::testing::PrintToString(Log().Errors());
    }

    OptionSheets sheets_;
    std::optional<MainWindow> window_;
    EngineHost host_{EngineListeners()};
};

TEST_F(MouseWalk, FromAnEmptyInstallationToASecuredTransfer) {
    EnterOwnId("O0013QXA");
    MakeCertificate("OFTP2 certificates", "qxa.example.com", "2-certificate");
    MakeCertificate("TLS settings", "qxa-tls.example.com", "2-tls-certificate");
    EnterStationInformation({{"Host name*", QString::fromStdString(LoopbackAddress())},
                             {"Station name*", "QXA plant"},
                             {"Company name*", "QXA Parts"},
                             {"Name*", "Ana Walker"}});
    const TempDir exchange;
    ExportSetup(exchange / "qxa.xml", "WALKPASS");
}

} // namespace
} // namespace qx5::test
