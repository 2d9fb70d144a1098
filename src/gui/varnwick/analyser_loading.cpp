#include "gui/varnwick/analyser_window.h"

#include "common/dialogs/my_windows.h"
#include "common/folders/dir_manager.h"
#include "common/settings/settings.h"
#include "foundation/dates.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "gui/widgets/qt_text.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/format_settings.h"
#include "platform/system/service_controller.h"
#include "platform/system/single_instance.h"

#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QStringListModel>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cmath>
#include <limits>

namespace qx5 {
namespace {

using namespace analysis;
using namespace std::chrono_literals;

constexpr std::string_view kDefaultProtocol = "$LOG$\\QX-Protocol.txt";
constexpr std::string_view kBackupFolder = "$LOG$\\Backup";
constexpr std::string_view kBackupPrefix = "QX-Protocol-";
/// The main program's instance lock, held while it runs on this data root.
constexpr std::string_view kMainProgramLock = "$DATA$\\.qx5.lock";
constexpr std::string_view kServiceUnit = "QX5Serv";

/// Seconds with two decimals, the whole part grouped by thousands.
std::string Seconds(double seconds) {
    const FormatSettings& formats = Formats();
    const long long hundredths = std::llround(seconds * 100);
    std::string whole = std::to_string(hundredths / 100);
    for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3)
        whole.insert(static_cast<std::size_t>(at), 1, formats.thousandSeparator);
    return Format("%s%c%02d", whole, formats.decimalSeparator, static_cast<int>(hundredths % 100));
}

std::string FirstLineOf(const Path& file) {
    try {
        return ReadFirstLine(file);
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

void AnalyserWindow::LoadProtocol(LoadMode mode, Path file) {
    if (reader_) {
        // The last request wins; it is loaded afresh once the running load has stopped.
        fileToLoad_ = file.empty() ? currentFile_ : file;
        reader_->RequestStop();
        return;
    }
    fileToLoad_.reset();
    StopFilterThread();
    if (file.empty())
        file = currentFile_;
    else if (mode == LoadMode::Refresh)
        mode = LoadMode::File;
    if (!FileExists(file)) {
        ClearProtocol();
        currentFile_.clear();
        lastFileSize_ = 0;
        status_->clear();
        ShowProtocolPage(false);
        MyWin().ShowError(Format(Tr("Protocol file not found: \"%s\""), file.string()));
        return;
    }
    const std::string firstLine = FirstLineOf(file);
    if (mode == LoadMode::Refresh) {
        const auto info = StatFile(file);
        // A protocol that was replaced, by its rotation or otherwise, is read afresh.
        if (!info || info->size < lastFileSize_ || firstLine != lastFirstLine_)
            mode = LoadMode::File;
    }
    if (mode != LoadMode::AddBackup) {
        currentFile_ = file;
        if (file != DefaultProtocol())
            for (TBackupItem& backup : backups_)
                backup.loaded = false;
    } else if (std::exchange(setCurrentLogFile_, false)) {
        currentFile_ = file;
    }
    if (file.extension() == ".gz" && mode == LoadMode::Refresh)
        mode = LoadMode::File; // an archive is never read on from where it ended
    if (mode == LoadMode::File)
        protocol_.receipts.Clear();
    std::int64_t offset = 0;
    if (mode == LoadMode::Refresh && lastFileSize_ > 0) {
        offset = lastFileSize_;
    } else if (mode == LoadMode::File) {
        ClearProtocol();
    }
    if (mode != LoadMode::AddBackup)
        lastFirstLine_ = firstLine;
    details_.Model().RemoveChildren(details_.Model().Root());
    loadDefault_->setChecked(currentFile_ == DefaultProtocol());
    refresh_->setEnabled(currentFile_ == DefaultProtocol());
    QApplication::setOverrideCursor(Qt::BusyCursor);
    progress_->setRange(0, 0); // busy until the reader knows how much there is to read
    progress_->show();
    loadStarted_ = SteadyNow();
    readerMode_ = mode;
    jobs_.SetBulk(true);
    const int serial = ++loadSerial_;
    reader_ = std::make_unique<TLogReader>(
        TLogReader::Setup{.file = file,
                          .mode = static_cast<TLogLoadMode>(mode),
                          .offset = offset,
                          .protocol = &protocol_,
                          .notify = [this](TLoadNotice notice) { Post(std::move(notice)); },
                          .finished =
                              [this, serial](std::int64_t next, bool complete) {
                                  Post(LoadDone{serial, next, complete});
                              },
                          .progress =
                              [this, serial](std::int64_t position, std::int64_t steps) {
                                  Post(LoadProgress{serial, position, steps});
                              }});
    if (filter_.ExistsPartnerID() || filter_.ExistsIdOrFileInJob())
        ApplyFilter();
}

void AnalyserWindow::Handle(const LoadProgress& progress) {
    if (progress.load != loadSerial_ || progress.steps <= 0)
        return;
    // The bar counts in ints: a huge number of steps is halved until it fits, position and all.
    std::int64_t steps = progress.steps;
    std::int64_t position = progress.position;
    while (steps > std::numeric_limits<int>::max()) {
        steps /= 2;
        position /= 2;
    }
    progress_->setRange(0, static_cast<int>(steps));
    progress_->setValue(static_cast<int>(std::min(position, steps)));
}

void AnalyserWindow::RefreshProtocol() {
    if (!currentFile_.empty())
        LoadProtocol(LoadMode::Refresh);
}

void AnalyserWindow::Handle(const LoadDone& done) {
    if (done.load != loadSerial_)
        return;
    const Path file = reader_ ? reader_->Settings().file : Path();
    reader_.reset();
    QApplication::restoreOverrideCursor();
    progress_->hide();
    const double seconds = std::chrono::duration<double>(SteadyNow() - loadStarted_).count();
    status_->setText(Q(Format(ReplaceAll(Tr("\"%s\" loaded (%.2ns)"), "%.2n", "%s"), file.string(), Seconds(seconds))));
    if (readerMode_ != LoadMode::AddBackup)
        lastFileSize_ = done.offset;
    jobs_.SetBulk(filterThread_ != nullptr);
    if (filterThread_)
        filterThread_->SetLoading(false);
    if (auto* completer = search_->completer()) {
        QStringList names;
        for (const std::string& name : protocol_.sources.Names())
            names.push_back(Q(name));
        static_cast<QStringListModel*>(completer->model())->setStringList(names);
    }
    if (!gpidsToSearch_.empty()) {
        if (!idSearchMode_)
            ToggleSearchMode();
        search_->setText(Q(gpidsToSearch_));
        SearchJobs(SearchKind::Id, std::exchange(gpidsToSearch_, {}));
    } else if ((filter_.ExistsPartnerID() || filter_.ExistsGPID()) && jobs_.AddCount() == 0 && !filterThread_) {
        ShowNoSearchResults();
    }
    if (fileToLoad_) {
        loadErrors_.clear();
        LoadProtocol(LoadMode::File, *std::exchange(fileToLoad_, std::nullopt));
    } else if (!loadErrors_.empty()) {
        MyWin().ShowWarning(Tr("Errors occured while loading protocol. Faulty lines were skipped."),
                            JoinStrings(std::exchange(loadErrors_, {}), "\n"));
    }
}

bool AnalyserWindow::Handle(const TLoadNotice& notice, const JobsTree::JobLook& look) {
    using Code = TLoadNotice::Code;
    switch (notice.code) {
    case Code::NewJob:
        UpdatePartnerFilterMenu();
        // Also while a filter walks the list: a job whose id sorts before the walk's place is only seen here.
        jobs_.Add(look);
        break;
    case Code::ErrorText: loadErrors_.push_back(notice.text); break;
    case Code::JobChanged:
        if (notice.flags & (jcPartner | jcNewKeyCode | jcRenamed))
            UpdatePartnerFilterMenu();
        if (jobs_.Contains(notice.job))
            jobs_.Refresh(look);
        else if (notice.flags & jcPartner)
            jobs_.Add(look);
        return jobs_.SelectedJob() == notice.job;
    case Code::RemoveJob:
        if (jobs_.SelectedJob() == notice.job)
            details_.Model().RemoveChildren(details_.Model().Root());
        jobs_.Remove(notice.job);
        break;
    }
    return false;
}

void AnalyserWindow::ClearProtocol() {
    StopFilterThread();
    if (reader_) {
        // Its jobs go with the rest; what it still reports is dropped.
        reader_.reset();
        ++loadSerial_;
        QApplication::restoreOverrideCursor();
        progress_->hide();
    }
    jobs_.Clear(true);
    jobs_.SetBulk(false);
    details_.Model().RemoveChildren(details_.Model().Root());
    protocol_.jobs.Write().Clear();
    protocol_.spans.Clear();
    protocol_.sources.Clear();
    protocol_.partners.Clear();
    knownPartnerIds_.clear();
    lastPartnerCount_ = 0;
    partnerMenu_->clear();
    lastFileSize_ = 0;
    for (TBackupItem& backup : backups_)
        backup.loaded = false;
    print_->setEnabled(false);
    save_->setEnabled(false);
}

void AnalyserWindow::FillBackupList() {
    currentProtStart_ = {};
    if (const auto start = LineTimeStamp(FirstLineOf(DefaultProtocol())))
        currentProtStart_ = *start;
    std::vector<TBackupItem> listed = ListBackups(DirMan().Decode(kBackupFolder), kBackupPrefix);
    for (TBackupItem& item : listed)
        for (const TBackupItem& known : backups_)
            if (known.fileName == item.fileName)
                item.loaded = known.loaded;
    backups_ = std::move(listed);
}

void AnalyserWindow::ShowBackupMenu() {
    protocolsMenu_->clear();
    QAction* current = protocolsMenu_->addAction(Q(Tr("Current !QX5 protocol")));
    current->setCheckable(true);
    current->setChecked(currentFile_ == DefaultProtocol());
    current->setEnabled(FileExists(DefaultProtocol()));
    connect(current, &QAction::triggered, loadDefault_, &QAction::trigger);
    for (std::size_t index = 0; index < backups_.size(); ++index) {
        const TBackupItem& backup = backups_[index];
        std::string caption = DisplayTime(backup.startDate);
        if (!backup.endDate.IsZero())
            caption += " - " + DisplayTime(backup.endDate);
        QAction* item = protocolsMenu_->addAction(Q(caption));
        item->setCheckable(true);
        item->setChecked(backup.loaded || backup.fileName == currentFile_);
        connect(item, &QAction::triggered, this, [this, index] { AddBackup(index); });
    }
}

void AnalyserWindow::AddBackup(std::size_t index) {
    if (index >= backups_.size() || backups_[index].loaded)
        return;
    if (!currentFile_.empty() && currentFile_ != DefaultProtocol()) {
        currentFile_.clear();
        ClearProtocol();
    }
    const Path file = backups_[index].fileName;
    ShowProtocolPage(true);
    LoadProtocol(LoadMode::AddBackup, file);
    backups_[index].loaded = true;
}

void AnalyserWindow::HandleInstanceCommandLine(const std::string& text) {
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
    ProcessCommandLine(text);
}

void AnalyserWindow::ProcessCommandLine(const std::string& text) {
    const auto error = [](const std::string& message) { MyWin().ShowError(message); };
    enum class Target { None, File, LoadDefault, LoadIds, Loaded };
    Target target = Target::None;
    Path file;
    std::string ids;
    std::optional<std::string> dateText;
    gpidsToSearch_.clear();
    refreshOnFilterEnd_ = false;
    fileToLoad_.reset();
    const std::vector<std::string> options = SplitAnalyserOptions(text);
    for (const std::string& option : options) {
        if (SameText(option, "loaddefault")) {
            target = Target::LoadDefault;
        } else if (StartsWithText(option, "gpids:")) {
            ids = option.substr(6);
            if (target == Target::None)
                target = Target::LoadIds;
        } else if (StartsWithText(option, "file:")) {
            target = Target::File;
            file = Path(option.substr(5));
        } else if (StartsWithText(option, "date:")) {
            dateText = option.substr(5);
        } else {
            error(Format(Tr("Unknown parameter \"%s\" in command line!"), option));
        }
    }
    if (options.empty()) {
        if (!currentFile_.empty()) {
            ShowProtocolPage(true);
        } else if (tray_) {
            // A monitor of the service loads nothing until it is asked to.
            filter_.ClearAll();
            ShowProtocolPage(false);
        } else {
            ShowProtocolPage(true);
            LoadProtocol(LoadMode::File, DefaultProtocol());
        }
        return;
    }
    const TBackupItem* found = nullptr;
    if (dateText) {
        const bool withIds = target == Target::LoadDefault && !ids.empty();
        target = Target::None;
        if (!withIds) {
            error(Tr("The paramter \"date\" must be used together with \"loaddefault\" and \"gpids\"!"));
        } else if (const auto date = StrToDateTimeFmt("YYYYMMDDhhmmss", *dateText); !date) {
            error(Format(Tr("Date value %s at the paramter \"date\" is not valid!"), *dateText));
        } else if (const auto where = FindProtocolForDate(*date, currentProtStart_, backups_); !where) {
            error(Format(Tr("This date %s does not exist in any protocol or backup file!"), DisplayTime(*date)));
        } else if (!where->backup) {
            target = currentFile_ == DefaultProtocol() ? Target::Loaded : Target::File;
            file = DefaultProtocol();
            setCurrentLogFile_ = target == Target::File;
        } else {
            found = where->backup;
            target = found->loaded ? Target::Loaded : Target::File;
            file = found->fileName;
            for (TBackupItem& backup : backups_)
                if (&backup == found)
                    backup.loaded = true;
        }
        if (target == Target::None)
            ids.clear();
    }
    int action = 0;
    const bool loaded = !currentFile_.empty();
    if ((currentFile_ == DefaultProtocol() && target == Target::LoadDefault) || (loaded && target == Target::LoadIds) ||
        (loaded && target == Target::File && file == currentFile_) || target == Target::Loaded)
        action = 2;
    else if (target != Target::None)
        action = 1;
    if (target == Target::LoadDefault || target == Target::LoadIds)
        file = DefaultProtocol();
    ids = Trim(ids);
    if (!ids.empty() && (!IsValidIntStr(ids) || !TryStrToInt64(ids))) {
        error(Format(Tr("ID value %s at parameter \"gpids\" is not valid!"), ids));
        ids.clear();
    }
    if (target == Target::Loaded) {
        action = found ? 3 : 2;
    } else if ((action == 1 || action == 2) && !FileExists(file)) {
        error(Format(Tr("Protocol file \"%s\" not found!"), file.string()));
        action = action == 2 && !ids.empty() ? 3 : 0;
        file.clear();
    }
    if (Loading()) {
        if (action == 1) {
            filter_.ClearAll();
            gpidsToSearch_ = ids;
            LoadProtocol(LoadMode::File, file);
        } else if (action == 2 && !ids.empty()) {
            SearchJobs(SearchKind::CommandLineId, ids);
        }
    } else if (action == 0) {
        ShowProtocolPage(loaded || std::ranges::any_of(backups_, &TBackupItem::loaded));
    } else if (action == 1) {
        filter_.ClearAll();
        if (!ids.empty())
            SearchJobs(SearchKind::CommandLineId, ids);
        if (!dateText) {
            LoadProtocol(LoadMode::File, file);
        } else {
            if (loaded && currentFile_ != DefaultProtocol()) {
                currentFile_.clear();
                ClearProtocol();
                if (found)
                    for (TBackupItem& backup : backups_)
                        if (&backup == found)
                            backup.loaded = true;
            }
            LoadProtocol(LoadMode::AddBackup, file);
        }
        ShowProtocolPage(true);
    } else if (action == 2) {
        refreshOnFilterEnd_ = !ids.empty();
        if (!ids.empty())
            SearchJobs(SearchKind::CommandLineId, ids);
        else
            RefreshProtocol();
    } else if (action == 3) {
        SearchJobs(SearchKind::CommandLineId, ids);
    }
    setCurrentLogFile_ = false;
}

void AnalyserWindow::CheckService() {
    // On a machine where the main program runs as a service, the window doubles as a small monitor of it.
    static const ServiceController service{std::string(kServiceUnit)};
    if (!service.IsInstalled() || !QSystemTrayIcon::isSystemTrayAvailable()) {
        ShowProtocolPage(true);
        return;
    }
    static constexpr Setting<bool> kMinimizeToTray{"GUI|Window|MinimizeToTray", true, TSettingMode::smUser};
    Settings().DefSetting(kMinimizeToTray);
    minimizeToTray_->setChecked(Settings().Get(kMinimizeToTray));
    minimizeToTray_->setVisible(true);
    connect(minimizeToTray_, &QAction::toggled, this, [](bool on) { Settings().Set(kMinimizeToTray, on); });
    tray_ = new QSystemTrayIcon(Icon(Ico::listenFailed), this);
    tray_->setToolTip(Q(Tr("!QX5 Windows Service is stopped.")));
    auto* menu = new QMenu(this);
    texts_.Caption(menu->addAction(QString(), this,
                                   [this] {
                                       showNormal();
                                       raise();
                                       activateWindow();
                                   }),
                   TrNoop("Show main window"));
    menu->addSeparator();
    texts_.Caption(menu->addAction(QString(), this, &QWidget::close), TrNoop("Close"));
    tray_->setContextMenu(menu);
    tray_->show();
    serviceTimer_ = new QTimer(this);
    connect(serviceTimer_, &QTimer::timeout, this, [this] {
        if (!service.IsInstalled())
            return;
        const bool running = service.IsRunning();
        const bool instance = running && LockFile::Holder(DirMan().Decode(kMainProgramLock)).has_value();
        const ServiceShown now = !running   ? ServiceShown::Stopped
                                 : instance ? ServiceShown::Running
                                            : ServiceShown::Warning;
        struct Look {
            Ico icon;
            const char* title;
            const char* text;
            QSystemTrayIcon::MessageIcon kind;
        };
        static constexpr Look kLooks[] = {
            {Ico::listenFailed, TrNoop("Stopped"), TrNoop("!QX5 Windows Service is stopped."),
             QSystemTrayIcon::Critical},
            {Ico::listenStarting, TrNoop("Warning"),
             TrNoop("!QX5 Windows Service is started, but no instance of !QX5 has been found."),
             QSystemTrayIcon::Warning},
            {Ico::listening, TrNoop("OK"),
             TrNoop("!QX5 Windows Service is started and an instance of !QX5 has been found."),
             QSystemTrayIcon::Information}};
        const Look& look = kLooks[static_cast<int>(now)];
        tray_->setIcon(Icon(look.icon));
        if (std::exchange(serviceShown_, now) != now) {
            tray_->setToolTip(Q(Tr(look.text)));
            tray_->showMessage(Q(Tr("!QX5 Windows Service") + " - " + Tr(look.title)), Q(Tr(look.text)), look.kind, 30);
        }
    });
    serviceTimer_->start(5000);
    ShowProtocolPage(false);
}

} // namespace qx5
