// The backup option page: where and when the backups are written, and writing one now.
#include "gui/options/more_pages.h"

#include "common/backup/backup_manager.h"
#include "common/dialogs/my_windows.h"
#include "common/folders/dir_manager.h"
#include "common/settings/settings.h"
#include "foundation/dates.h"
#include "gui/options/page_helpers.h"
#include "gui/widgets/text_viewer.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/services.h"
#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QTimeEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace qx5 {
namespace {

inline constexpr Setting<std::string> kBackupSave{"GUI|Paths|BackupSave", "", TSettingMode::smUser};
// Holds the settings of the daily backup and a toolbar action that writes a backup at once. The
// action does not save the page: it asks for the kind and the target, then hands the work to
// TBackupManager, which can refuse if another backup is running.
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
        // Two buttons stand for one boolean setting, so loading checks the matching one and saving
        // needs to look only at zip_.
        Bind({.load = [this] { (Settings().Get(kBackupAsZip) ? zip_ : copy_).setChecked(true); },
              .save =
                  [this](auto& changes) {
                      changes.push_back(TSettingsManager::Change(kBackupAsZip, zip_.isChecked()));
                  }});
        Bind({.load =
                  [this] {
                      const double day = Settings().Get(kBackUpTime);
                      // The time is stored as a fraction of a day, and a whole part is dropped:
                      // 1.25 leaves 0.25, which is 21600 seconds or 06:00. Adding 0.5 rounds to
                      // the nearest second; without it a product just below 3600 would be cut to
                      // 3599 and shown as 00:59.
                      const int seconds = static_cast<int>((day - static_cast<long long>(day)) * 86400 + 0.5);
                      time_.setTime(QTime(0, 0).addSecs(seconds));
                  },
              .save =
                  [this](auto& changes) {
                      // The reverse of the load: 18:00 is 64800 seconds and is stored as 0.75. The
                      // divisor must be a floating point number, since an integer division would
                      // give 0 for every time of day.
                      changes.push_back(
                          TSettingsManager::Change(kBackUpTime, QTime(0, 0).secsTo(time_.time()) / 86400.0));
                  }});
        // Loaded only enables or disables controls, so it also serves to follow the check box.
        connect(&active_, &QCheckBox::toggled, this, [this] { Loaded(); });
        connect(&time_, &QTimeEdit::timeChanged, this, [this] { Changed(); });
        connect(&zip_, &QRadioButton::toggled, this, [this] { Changed(); });
        create_.setIcon(Icon(Ico::save));
        connect(&create_, &QAction::triggered, this, [this] { CreateBackup(); });
    }

    bool ValidateInput() override {
        // A path is required only while the daily backup is active, and one made of spaces counts
        // as empty. The focus goes to the field so that the operator can correct it directly.
        if (active_.isChecked() && path_.text().trimmed().isEmpty()) {
            MyWin().ShowError(Tr("A path for the daily backup must be selected."));
            path_.setFocus();
            return false;
        }
        return true;
    }

    // Both actions are members of the page, so the connection to CreateBackup made in the
    // constructor holds however the toolbar is filled.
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
        // Asked before the dialogs so that the operator does not answer them in vain. It reserves
        // nothing, which is why both ways of writing check the result of the start again.
        if (backup->Busy()) {
            ShowBusy();
            return;
        }
        // The result is the number at the end of the chosen entry, 0 for the single file and 1 for
        // the copy, or nothing if the operator cancels.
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
        // With no folder remembered, the dialog opens in the one that %PERSONAL% decodes to.
        if (folder.empty())
            folder = DirMan().Decode("%PERSONAL%").string();
        // The time down to the second keeps the proposed names of two backups on the same day
        // apart.
        const std::string proposed = "QX5_Backup-" + DateTimeToStrFmt("YYYY-MM-DD-hhmmss", Now()) + ".qx5bkp";
        const QString chosen =
            QFileDialog::getSaveFileName(this, Q(Tr("Create backup")), Q((Path(folder) / proposed).string()),
                                         Q(Tr("!QX5 backup archive") + " (*.qx5bkp)"));
        if (chosen.isEmpty())
            return;
        Path file = chosen.toStdString();
        // A name such as "weekly" becomes "weekly.qx5bkp", while "weekly.zip" stays as typed. This
        // comes before the test for an existing file, which needs the final name.
        if (file.extension().empty())
            file += ".qx5bkp";
        // The archive is replaced only once the new one is complete; an existing one must be replaceable.
        if (FileExists(file)) {
            // The permission is tested on the folder, not on the old archive, because replacing a
            // file means changing entries in its folder.
            if (!HasWritePermission(file.parent_path())) {
                MyWin().ShowError(Format(Tr("Cannot overwrite file \"%s\"."), file.string()));
                return;
            }
            Settings().Set(kBackupSave, file.parent_path().string());
        }
        // Another backup, the daily one say, may have started while the operator chose the file.
        if (!backup.ExecuteZip({.file = file, .type = TBackupType::btManualAndDaily, .lowPriority = true}))
            ShowBusy();
    }

    void CopyToFolder(TBackupManager& backup) {
        // The dialog starts at the path shown on the page, even if it is not saved yet. The folder
        // chosen here is used for this one backup and does not alter the daily path.
        const QString chosen = QFileDialog::getExistingDirectory(this, Q(Tr("Select target directory")), path_.text());
        // The folder is given, so a start is refused only for a backup that began meanwhile.
        if (!chosen.isEmpty() && !backup.Execute(chosen.toStdString()))
            ShowBusy();
    }

    static void ShowBusy() { MyWin().ShowMessage(Tr("Another backup is already in progress.")); }

    QCheckBox active_{Q(Tr("Enable daily backup"))};
    QTimeEdit time_;
    QLineEdit path_;
    QRadioButton zip_{Q(Tr("Single file backup"))};
    QRadioButton copy_{Q(Tr("Copy files to directory"))};
    // A plain action until BeforeShow turns it into a separator that sets the page's button apart
    // in the toolbar.
    QAction separator_;
    QAction create_{Q(Tr("Create backup"))};
};

} // namespace

// Hangs below the general page through the id "QX5" and gives no sortOrder, so the default
// applies.
OptionSheet BackupOptionSheet() {
    return {.id = "backup",
            .parentId = "QX5",
            .caption = [] { return Tr("Backup settings"); },
            .treeCaption = [] { return Tr("Backup"); },
            .image = Ico::save,
            .createFrame = [] { return std::make_unique<BackupPage>(); }};
}

} // namespace qx5
