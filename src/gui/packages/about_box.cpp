/*
 * Shows a modal dialog with one tab about the product and one for updates, which can download an
 * update package and install it. Both steps meet in the file named by UpdatePackageFile(): the
 * download writes it, the install button is enabled while it exists, and the installation checks
 * it before use. The update tab is refreshed when the dialog is built and after each download,
 * which also sets the version handed to the installation. Once an update has been handed over, the
 * dialog and the main window close so that it can replace the program.
 */
#include "gui/packages/about_box.h"

#include "common/dialogs/my_windows.h"
#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "common/product/version.h"
#include "common/settings/general_settings.h"
#include "common/settings/settings.h"
#include "foundation/dates.h"
#include "gui/packages/package_install_dialog.h"
#include "gui/widgets/background_task.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/qt_text.h"
#include "packages/package_download.h"
#include "packages/package_manager.h"
#include "packages/updater_thread.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/services.h"
#include "platform/system_info.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <cstring>
#include <stop_token>

namespace qx5 {
namespace {

/// Rights are raised only where the program's own folder, which an update replaces, is not writable as it is.
bool UpdateNeedsRaisedRights() {
    return !IsElevated() && !HasWritePermission(DirMan().Decode("$ODET$"));
}

/// The maker's addresses; none is shipped, and a line without its address is left out.
constexpr Setting<std::string> kMakerEMail{"Odette|General|MakerEMail"};
constexpr Setting<std::string> kMakerWeb{"Odette|General|MakerWebAddress"};

// Plain text keeps Qt from treating a text that looks like markup as rich text.
QLabel* PlainLabel(const std::string& text, QWidget* parent) {
    auto* label = new QLabel(Q(text), parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The main window is remembered only to be closed for an update and may be null; it is not made
// the parent of the dialog.
class AboutBox final : public QDialog {
public:
    explicit AboutBox(QWidget* mainWindow) : mainWindow_(mainWindow) {
        setWindowTitle(Q(Format(Tr("About") + " %s", std::string(kProductName))));
        auto* layout = new QHBoxLayout(this);
        auto* picture = new QLabel(this);
        const QIcon icon = QApplication::windowIcon().isNull() ? Icon(Ico::about) : QApplication::windowIcon();
        picture->setPixmap(icon.pixmap(96, 96));
        picture->setAlignment(Qt::AlignTop);
        layout->addWidget(picture);
        auto* right = new QVBoxLayout;
        layout->addLayout(right, 1);
        pages_ = new QTabWidget(this);
        right->addWidget(pages_, 1);
        BuildAbout();
        BuildUpdates();
        auto* close = new QPushButton(Q(Tr("Close")), this);
        close->setObjectName("OKBtn");
        connect(close, &QPushButton::clicked, this, &QDialog::accept);
        closeButton_ = close;
        auto* bottom = new QHBoxLayout;
        bottom->addStretch();
        bottom->addWidget(close);
        right->addLayout(bottom);
        resize(620, 440);
        // Writes to the labels and buttons that BuildUpdates creates, so it has to come after it.
        RefreshUpdatePage();
    }

    // The index follows the order in which the constructor adds the tabs: 0 is About, 1 is
    // Updates. Returns when the dialog is closed.
    void ShowPage(int index) {
        pages_->setCurrentIndex(index);
        exec();
    }

private:
    void BuildAbout() {
        auto* page = new QWidget(pages_);
        page->setObjectName("tshAbout");
        auto* layout = new QVBoxLayout(page);
        auto* name = PlainLabel(std::string(kProductName), page);
        QFont big = name->font();
        big.setPointSize(18);
        big.setBold(true);
        name->setFont(big);
        layout->addWidget(name);
        layout->addWidget(PlainLabel(Format("%s / %s", ProductVersion().ToString(), std::string(kVersionDate)), page));
        layout->addSpacing(12);
        // The year is taken from the clock each time the dialog is built.
        const DateTimeParts today = Now().Parts();
        layout->addWidget(PlainLabel(Format("© %d Velmora Software", today.year), page));
        AddLink(layout, Settings().Get(kMakerEMail), "mailto:");
        AddLink(layout, Settings().Get(kMakerWeb), "");
        layout->addStretch();
        pages_->addTab(page, Q(Tr("About")));
    }

    // The button shows the bare address; the scheme, such as "mailto:", is put in front only when
    // it is opened.
    void AddLink(QVBoxLayout* layout, const std::string& address, const std::string& scheme) {
        if (address.empty())
            return;
        auto* link = new QPushButton(Q(address), this);
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        link->setStyleSheet("text-align: left; color: palette(link); text-decoration: underline;");
        // Both strings are captured by value, because the click comes long after the references
        // have ended.
        connect(link, &QPushButton::clicked, this, [address, scheme] {
            if (!QDesktopServices::openUrl(QUrl(Q(scheme + address))))
                MyWin().ShowError(Tr("The address could not be opened."), address);
        });
        layout->addWidget(link);
    }

    void BuildUpdates() {
        auto* page = new QWidget(pages_);
        page->setObjectName("tshUpdate");
        auto* layout = new QVBoxLayout(page);
        available_ = new QLabel(page);
        QFont bold = available_->font();
        bold.setBold(true);
        bold.setPointSize(12);
        available_->setFont(bold);
        layout->addWidget(available_);
        auto* grid = new QGridLayout;
        // Row 0 is for the installed version and row 1 for the available one, with the caption on
        // the left and the value on the right. RefreshUpdatePage fills in the texts.
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 2; ++column) {
                cells_[row][column] = new QLabel(page);
                cells_[row][column]->setTextFormat(Qt::PlainText);
                grid->addWidget(cells_[row][column], row, column);
            }
        }
        grid->setColumnStretch(1, 1);
        layout->addLayout(grid);
        changelogTitle_ = new QLabel(Q(Tr("Changelog")), page);
        QFont titleFont = changelogTitle_->font();
        titleFont.setBold(true);
        changelogTitle_->setFont(titleFont);
        layout->addWidget(changelogTitle_);
        // The changelog lives on the update server, and the desktop's browser shows it.
        changelog_ = new QPushButton(page);
        changelog_->setFlat(true);
        changelog_->setStyleSheet("text-align: left; color: palette(link); text-decoration: underline;");
        connect(changelog_, &QPushButton::clicked, this, [this] {
            // The button's text is itself the address to open, so RefreshUpdatePage only has to
            // change the text.
            if (!QDesktopServices::openUrl(QUrl(changelog_->text())))
                MyWin().ShowError(Tr("The address could not be opened."), changelog_->text().toStdString());
        });
        layout->addWidget(changelog_);
        layout->addStretch();
        install_ = new QPushButton(page);
        install_->setObjectName("btnInstallUpdate");
        if (UpdateNeedsRaisedRights())
            install_->setIcon(Icon(Ico::raisedRights));
        check_ = new QPushButton(Q(Tr("Check for updates")), page);
        check_->setObjectName("btnCheckForUpdates");
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(install_);
        buttons->addWidget(check_);
        buttons->addStretch();
        layout->addLayout(buttons);
        connect(check_, &QPushButton::clicked, this, [this] { CheckForUpdates(); });
        connect(install_, &QPushButton::clicked, this, [this] { InstallUpdate(); });
        pages_->addTab(page, Q(Tr("Updates")));
    }

    // Reads the installed package, the available update and the settings afresh, so it can be
    // called again after a download.
    void RefreshUpdatePage() {
        // Without an update row 1 is not written below, so what an earlier call left there has to
        // go.
        for (auto& row : cells_) {
            for (QLabel* cell : row)
                cell->clear();
        }
        // kProductPackageGuid has to be a valid GUID, as the parsed result is dereferenced at
        // once. The package itself may be unknown; the date then stays at its default.
        const TPackageInfo* installed = PackageManager().GetPackageInfo(*Guid::Parse(kProductPackageGuid));
        const DateTime installedDate = installed ? installed->installDate : DateTime();
        const auto update = AvailableUpdateInfo();
        const std::string running = ProductVersion().ToString();
        // Dates help only where the version numbers are equal. Running 5.2 with an update to 5.2
        // shows both dates; with an update to 5.3 the numbers differ and neither date appears.
        const bool dates = !installedDate.IsZero() && update && update->version == ProductVersion();
        cells_[0][0]->setText(Q(Tr("Installed version:")));
        cells_[0][1]->setText(Q(dates ? Format("%s (%s)", running, DateTimeToStr(installedDate)) : running));
        if (update) {
            availableUpdate_ = update->version.ToString();
            cells_[1][0]->setText(Q(Tr("Available version:")));
            cells_[1][1]->setText(
                Q(dates ? Format("%s (%s)", availableUpdate_, DateTimeToStr(update->date)) : availableUpdate_));
            available_->setText(Q(Tr("Update available")));
            install_->setText(Q(Tr("Install update")));
        } else {
            // With no newer version, a reinstallation is passed the running version's number.
            availableUpdate_ = running;
            available_->setText(Q(Tr("Latest version installed")));
            install_->setText(Q(Tr("Reinstall latest version")));
        }
        // Depends on the file alone, so "Reinstall latest version" needs a downloaded package as
        // well.
        install_->setEnabled(FileExists(UpdatePackageFile()));
        const std::string base = Settings().Get(kUpdateBaseUrl);
        changelog_->setVisible(!base.empty());
        changelogTitle_->setVisible(!base.empty());
        // The file name is appended as it is, so the base address has to end in its own slash. A
        // language setting that begins with "de" gets the German page, any other the English one.
        changelog_->setText(
            Q(base + (Settings().Get(kLanguage).starts_with("de") ? "Changelog_de.html" : "Changelog_en.html")));
    }

    // Close is disabled too while the download runs.
    void SetBusy(bool busy) {
        check_->setEnabled(!busy);
        install_->setEnabled(!busy);
        closeButton_->setEnabled(!busy);
    }

    // Downloads the package in the background and then brings the tab up to date. The task refers
    // to errors, stop and ok on this stack, so this relies on RunInBackground returning only after
    // the work is done.
    void CheckForUpdates() {
        SetBusy(true);
        std::vector<std::string> errors;
        std::stop_source stop;
        bool ok = false;
        RunInBackground(
            this, Tr("Downloading update..."),
            [&] {
                const auto operation = SysWatch().BeginOperation("GETUPDATE");
                // Collects the error messages of this operation alone, for the details shown
                // below. The subscription ends with the task, while errors lives on.
                const Subscription hook = SysWatch().RegisterHookProc(
                    operation.Get(), {TSWMessageType::smtError},
                    [&errors](const TSWMessageData& message) { errors.push_back(message.msgText); });
                TPackageDownloader downloader(PackageManager().Kinds(), stop.get_token());
                ok = downloader.DownloadUpdate(UpdatePackageFile());
            },
            [&] { stop.request_stop(); });
        // sets_placeholder
        RefreshUpdatePage();
        SetBusy(false);
        // SetBusy(false) enabled the button regardless, so the rule that it needs a package file
        // is applied again.
        install_->setEnabled(FileExists(UpdatePackageFile()));
        if (!ok) {
            std::string details;
            for (const std::string& error : errors)
                details += error + "\n";
            MyWin().ShowError(Tr("No update could be downloaded."), details);
        }
    }

    // Checks the package, asks the user, installs, and closes the program. Each early return
    // leaves the dialog open.
    void InstallUpdate() {
        try {
            // The result is not used; the call only tests whether the file can be loaded as a
            // package.
            PackageManager().LoadFile(UpdatePackageFile());
        } catch (const std::exception&) {
            MyWin().ShowError(Tr("Invalid update file. Please use \"Check for updates\" to get a new update file."));
            // With the broken file gone, a later refresh keeps the button disabled until a new one
            // is downloaded.
            DeleteFile(UpdatePackageFile());
            install_->setEnabled(false);
            return;
        }
        if (MyWin().MessageDialog({Tr("Install update?"),
                                   Tr("Install available update? !QX5 will have to be closed while updating!"),
                                   {},
                                   {TModalResult::mrYes, TModalResult::mrNo},
                                   TMsgDlgType::mtWarning}) != TModalResult::mrYes)
            return;
        const auto operation = SysWatch().BeginOperation("UPDATING");
        SysWatch().Status(Tr("Executing update"));
        // May be null. Only the path with raised rights cannot do without it; the other merely
        // skips the service override.
        IProgramUpdateHost* host = FindService<IProgramUpdateHost>();
        try {
            bool handedOver = false;
            if (UpdateNeedsRaisedRights()) {
                // The first argument tells this call that raised rights are needed. Anything but
                // mrOk ends the update here, before the elevated step.
                if (TfmPackageInstallDialog::BackupAndInstallUpdate(true, availableUpdate_, false) !=
                    static_cast<int>(TModalResult::mrOk))
                    return;
                if (!host)
                    throw Exception(Tr("This program cannot raise its rights."));
                const int exitCode = host->RunElevatedUpdate();
                // Any other exit code is taken as a system error number and turned into text by
                // strerror.
                if (exitCode != kUpdateHandedOver) {
                    MyWin().ShowError(Tr("Error executing the update."), std::strerror(exitCode));
                    return;
                }
                handedOver = true;
            } else {
                // Here the program folder can be written as it is, so no separate elevated step
                // follows and mrOk alone counts as handed over.
                handedOver = TfmPackageInstallDialog::BackupAndInstallUpdate(false, availableUpdate_, IsElevated()) ==
                             static_cast<int>(TModalResult::mrOk);
            }
            // Nothing was handed over, so the program has to keep running.
            if (!handedOver)
                return;
            if (host)
                host->SetServiceStartOverride();
            SysWatch().Status(Tr("Restarting for update"));
            // Ends the dialog before the main window is closed. The dialog object lives on the
            // stack of ShowAbout or ShowUpdate, so mainWindow_ can still be read after accept().
            accept();
            if (mainWindow_)
                mainWindow_->close();
        } catch (const std::exception& error) {
            MyWin().ShowError(Tr("Error executing the update."), error.what());
        }
    }

    QWidget* mainWindow_;
    QTabWidget* pages_;
    QLabel* available_ = nullptr;
    // Indexed by row, then column.
    QLabel* cells_[2][2] = {};
    QLabel* changelogTitle_ = nullptr;
    QPushButton* changelog_ = nullptr;
    QPushButton* install_ = nullptr;
    QPushButton* check_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    // The version passed to BackupAndInstallUpdate: that of the available update, or the running
    // one when there is none. RefreshUpdatePage sets it.
    std::string availableUpdate_;
};

} // namespace

void TfmAboutQX::ShowAbout(QWidget* mainWindow) {
    AboutBox box(mainWindow);
    box.ShowPage(0);
}

// Opens the same dialog on the update tab. It does not start a download; the user does that with
// the button.
void TfmAboutQX::ShowUpdate(QWidget* mainWindow) {
    AboutBox box(mainWindow);
    box.ShowPage(1);
}

} // namespace qx5
