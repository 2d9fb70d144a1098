#include "gui/options/more_pages.h"

#include "common/backup/backup_manager.h"
#include "common/dialogs/my_windows.h"
#include "common/folders/dir_manager.h"
#include "common/settings/proxy.h"
#include "common/settings/settings.h"
#include "foundation/dates.h"
#include "gui/options/page_helpers.h"
#include "gui/widgets/text_viewer.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/services.h"
#include "platform/system/service_controller.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QToolBar>
#include <QVBoxLayout>
#include <future>

namespace qx5 {
namespace {

inline constexpr Setting<std::string> kBackupSave{"GUI|Paths|BackupSave", "", TSettingMode::smUser};
/// The answer of the proxy test is shown, so it need not be large.
constexpr std::int64_t kProxyTestLimit = 1024 * 1024;

class BackupPage final : public OptionPage {
public:
    BackupPage() {
        auto* group = new QGroupBox(Q(Tr("Scheduled daily backup")));
        auto* form = new QFormLayout(group);
        form->addRow(&active_);
        time_.setDisplayFormat("HH:mm");
        form->addRow(Q(Tr("Backup time")), &time_);
        form->addRow(Q(Tr("Path for backup files")),
                     FolderRow(*this, path_, Tr("Select target directory"), [this] { Changed(); }));
        auto* types = new QHBoxLayout;
        types->addWidget(&zip_);
        types->addWidget(&copy_);
        types->addStretch();
        form->addRow(Q(Tr("Backup type")), types);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(group);
        layout->addStretch();

        Bind(active_, kDailyBackupActive);
        Bind(path_, kBackupDestinationPath);
        Bind({.load = [this] { (Settings().Get(kBackupAsZip) ? zip_ : copy_).setChecked(true); },
              .save =
                  [this](auto& changes) {
                      changes.push_back(TSettingsManager::Change(kBackupAsZip, zip_.isChecked()));
                  }});
        Bind({.load =
                  [this] {
                      const double day = Settings().Get(kBackUpTime);
                      const int seconds = static_cast<int>((day - static_cast<long long>(day)) * 86400 + 0.5);
                      time_.setTime(QTime(0, 0).addSecs(seconds));
                  },
              .save =
                  [this](auto& changes) {
                      changes.push_back(
                          TSettingsManager::Change(kBackUpTime, QTime(0, 0).secsTo(time_.time()) / 86400.0));
                  }});
        connect(&active_, &QCheckBox::toggled, this, [this] { Loaded(); });
        connect(&time_, &QTimeEdit::timeChanged, this, [this] { Changed(); });
        connect(&zip_, &QRadioButton::toggled, this, [this] { Changed(); });
        create_.setIcon(Icon(Ico::save));
        connect(&create_, &QAction::triggered, this, [this] { CreateBackup(); });
    }

    bool ValidateInput() override {
        if (active_.isChecked() && path_.text().trimmed().isEmpty()) {
            MyWin().ShowError(Tr("A path for the daily backup must be selected."));
            path_.setFocus();
            return false;
        }
        return true;
    }

    void BeforeShow(QToolBar& bar) override {
        separator_.setSeparator(true);
        AddToolButton(bar, separator_);
        AddToolButton(bar, create_);
    }

private:
    void Loaded() override {
        for (QWidget* control : std::initializer_list<QWidget*>{&time_, &path_, &zip_, &copy_})
            control->setEnabled(active_.isChecked());
    }

    void CreateBackup() {
        TBackupManager* backup = FindService<TBackupManager>();
        if (!backup)
            return;
        if (backup->Busy()) {
            MyWin().ShowMessage(Tr("Another backup is already in progress."));
            return;
        }
        const std::optional<int> kind = MyWin().QueryOptions(
            {Tr("Create backup"),
             Tr("Select what type of backup you want to create. Both types will both backup data and configuration "
                "files."),
             {},
             {TModalResult::mrCancel},
             TMsgDlgType::mtConfirmation},
            {{Tr("Single file backup"), Tr("Create a single file backup"), 0},
             {Tr("Copy files to directory"), Tr("Copy all files to a directory, e.g. for external backup"), 1}});
        if (!kind)
            return;
        if (*kind == 0)
            SaveArchive(*backup);
        else
            CopyToFolder(*backup);
    }

    void SaveArchive(TBackupManager& backup) {
        std::string folder = Settings().Get(kBackupSave);
        if (folder.empty())
            folder = DirMan().Decode("%PERSONAL%").string();
        const std::string proposed = "QX5_Backup-" + DateTimeToStrFmt("YYYY-MM-DD-hhmmss", Now()) + ".qx5bkp";
        const QString chosen =
            QFileDialog::getSaveFileName(this, Q(Tr("Create backup")), Q((Path(folder) / proposed).string()),
                                         Q(Tr("!QX5 backup archive") + " (*.qx5bkp)"));
        if (chosen.isEmpty())
            return;
        Path file = chosen.toStdString();
        if (file.extension().empty())
            file += ".qx5bkp";
        // The archive is replaced only once the new one is complete; an existing one must be replaceable.
        if (FileExists(file)) {
            if (!HasWritePermission(file.parent_path())) {
                MyWin().ShowError(Format(Tr("Cannot overwrite file \"%s\"."), file.string()));
                return;
            }
            Settings().Set(kBackupSave, file.parent_path().string());
        }
        backup.ExecuteZip({.file = file, .type = TBackupType::btManualAndDaily, .lowPriority = true});
    }

    void CopyToFolder(TBackupManager& backup) {
        const QString chosen = QFileDialog::getExistingDirectory(this, Q(Tr("Select target directory")), path_.text());
        if (!chosen.isEmpty())
            backup.Execute(chosen.toStdString());
    }

    QCheckBox active_{Q(Tr("Enable daily backup"))};
    QTimeEdit time_;
    QLineEdit path_;
    QRadioButton zip_{Q(Tr("Single file backup"))};
    QRadioButton copy_{Q(Tr("Copy files to directory"))};
    QAction separator_;
    QAction create_{Q(Tr("Create backup"))};
};

class ProxyPage final : public OptionPage {
public:
    ProxyPage() {
        auto* note =
            new QLabel(Q(Tr("*Proxy will ONLY be used for HTTP connections when downloading update packages or "
                            "TSLs and during certificate verification for retrieving CRLs and/or OSCP check.")));
        note->setWordWrap(true);
        QFont italic = note->font();
        italic.setItalic(true);
        note->setFont(italic);
        auto* group = new QGroupBox(Q(Tr("Proxy settings")));
        auto* form = new QFormLayout(group);
        form->addRow(Q(Tr("Host name")), &host_);
        port_.setRange(1, 65535);
        form->addRow(Q(Tr("Port")), &port_);
        form->addRow(Q(Tr("Username")), &user_);
        password_.setEchoMode(QLineEdit::Password);
        form->addRow(Q(Tr("Password")), &password_);
        for (const char* method : {TrNoop("None"), TrNoop("Basic"), TrNoop("Digest"), TrNoop("NTLM")})
            auth_.addItem(Q(Tr(method)));
        form->addRow(Q(Tr("Authentication")), &auth_);
        form->addRow(&test_);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(note);
        layout->addWidget(&use_);
        layout->addWidget(group);
        layout->addStretch();

        Bind(use_, kUseProxy);
        Bind(host_, kProxyHost);
        Bind(port_, kProxyPort);
        Bind(user_, kProxyUser);
        Bind({.load = [this] { password_.setText(Q(TProxy::Password())); }, .save = [](auto&) {}});
        Bind({.load = [this] { auth_.setCurrentIndex(AuthIndex(Settings().Get(kProxyAuthMethod))); },
              .save =
                  [this](auto& changes) {
                      static const char* const kNames[] = {"", "basic", "digest", "ntlm"};
                      changes.push_back(
                          TSettingsManager::Change(kProxyAuthMethod, std::string(kNames[auth_.currentIndex()])));
                  }});
        connect(&password_, &QLineEdit::textEdited, this, [this] { Changed(); });
        connect(&auth_, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
        connect(&use_, &QCheckBox::toggled, this, [this] { Loaded(); });
        connect(&test_, &QPushButton::clicked, this, [this] { Test(); });
    }

private:
    static int AuthIndex(const std::string& name) {
        return name == "basic" ? 1 : name == "digest" ? 2 : name == "ntlm" ? 3 : 0;
    }

    void Loaded() override {
        for (QWidget* control : std::initializer_list<QWidget*>{&host_, &user_, &password_, &port_, &auth_, &test_})
            control->setEnabled(use_.isChecked());
    }

    /// The password goes to the encrypted area, and out of the ini file.
    void Saved() override { TProxy::SetPassword(password_.text().toStdString()); }

    void Test() {
        if (Modified()) {
            if (MyWin().MessageDialog({Tr("Save changes?"),
                                       Tr("Settings have to be saved before testing proxy settings. Save changes now?"),
                                       {},
                                       {TModalResult::mrYes, TModalResult::mrNo},
                                       TMsgDlgType::mtConfirmation}) != TModalResult::mrYes)
                return;
            SaveOptions();
        }
        bool accepted = false;
        const QString url = QInputDialog::getText(this, Q(Tr("Enter URL")), Q(Tr("Enter the URL to test.")),
                                                  QLineEdit::Normal, {}, &accepted);
        if (!accepted || url.trimmed().isEmpty())
            return;
        HttpOptions options;
        TProxy::SetProxySettings(options);
        options.maxBytes = kProxyTestLimit;
        options.totalTimeout = std::chrono::minutes(1);
        QProgressDialog progress(Q(Tr("Downloading...")), {}, 0, 0, this);
        progress.setWindowModality(Qt::WindowModal);
        progress.show();
        auto download = std::async(
            std::launch::async, [address = url.trimmed().toStdString(), options] { return HttpGet(address, options); });
        while (download.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
            QApplication::processEvents();
        progress.close();
        Bytes body;
        try {
            body = download.get();
        } catch (const std::exception& error) {
            MyWin().ShowError(Format(Tr("Download error: %s"), error.what()));
            return;
        }
        if (!MyWin().Confirm(Tr("Download successful. Display downloaded data?")))
            return;
        TextViewer viewer(this);
        viewer.setWindowTitle(Q(Tr("!QX5 changelog downloaded via proxy")));
        viewer.SetText(std::string(body.begin(), body.end()));
        viewer.SetReadOnly(true);
        viewer.exec();
    }

    QCheckBox use_{Q(Tr("Use proxy for HTTP connections*"))};
    QLineEdit host_;
    QSpinBox port_;
    QLineEdit user_;
    QLineEdit password_;
    QComboBox auth_;
    QPushButton test_{Q(Tr("Test proxy settings"))};
};

class ServicePage final : public OptionPage {
public:
    explicit ServicePage(std::string unit) : service_(unit), unit_(std::move(unit)) {
        status_.setWordWrap(true);
        status_.setTextFormat(Qt::PlainText);
        auto* group = new QGroupBox(Q(Tr("Setup")));
        auto* buttons = new QHBoxLayout(group);
        buttons->addWidget(&start_);
        buttons->addWidget(&stop_);
        buttons->addStretch();
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(&status_);
        layout->addWidget(group);
        layout->addStretch();
        connect(&start_, &QPushButton::clicked, this, [this] { Switch(ServiceState::Running); });
        connect(&stop_, &QPushButton::clicked, this, [this] { Switch(ServiceState::Stopped); });
        Bind({.load = [this] { ShowState(); }, .save = [](auto&) {}});
    }

private:
    void ShowState() {
        const bool installed = service_.IsInstalled();
        const bool running = installed && service_.IsRunning();
        status_.setText(Q(!installed ? Format(Tr("The service unit \"%s\" is not installed."), unit_)
                          : running  ? Format(Tr("The service unit \"%s\" is running."), unit_)
                                     : Format(Tr("The service unit \"%s\" is installed and stopped."), unit_)));
        start_.setEnabled(installed && !running);
        stop_.setEnabled(running);
    }

    void Switch(ServiceState state) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            service_.SetState(state);
        } catch (const std::exception& error) {
            QApplication::restoreOverrideCursor();
            MyWin().ShowError(Tr("The service could not be changed."), error.what());
            ShowState();
            return;
        }
        QApplication::restoreOverrideCursor();
        ShowState();
    }

    const ServiceController service_;
    const std::string unit_;
    QLabel status_;
    QPushButton start_{Q(Tr("Start service"))};
    QPushButton stop_{Q(Tr("Stop service"))};
};

class MultimandantPage final : public OptionPage {
public:
    MultimandantPage() {
        auto* label = new QLabel(Q(Tr("The Multimandant settings have been moved to \"Settings / OFTP / Station "
                                      "information\"")));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(label);
    }
};

} // namespace

OptionSheet BackupOptionSheet() {
    return {.id = "backup",
            .parentId = "QX5",
            .caption = [] { return Tr("Backup settings"); },
            .treeCaption = [] { return Tr("Backup"); },
            .image = Ico::save,
            .createFrame = [] { return std::make_unique<BackupPage>(); }};
}

OptionSheet ProxyOptionSheet() {
    return {.id = "Proxy",
            .parentId = "QX5",
            .caption = [] { return Tr("HTTP proxy settings"); },
            .treeCaption = [] { return Tr("Proxy"); },
            .image = Ico::listening,
            .createFrame = [] { return std::make_unique<ProxyPage>(); }};
}

OptionSheet ServiceOptionSheet(std::string unit) {
    return {.id = "Service",
            .parentId = "QX5",
            .caption = [] { return std::string("Windows Service"); },
            .image = Ico::tools,
            .showSaveButton = false,
            .createFrame = [unit] { return std::make_unique<ServicePage>(unit); }};
}

OptionSheet MultimandantOptionSheet() {
    return {.id = "Multimandant",
            .parentId = "OFTP",
            .caption = [] { return Tr("Multimandant"); },
            .showSaveButton = false,
            .createFrame = [] { return std::make_unique<MultimandantPage>(); }};
}

} // namespace qx5
