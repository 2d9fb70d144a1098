/*
 * Loads protocols and archives into the analyser window, follows command lines and watches the
 * service from the tray. A command line becomes a plan, the plan leads to LoadProtocol or a
 * search, and what the reader then reports comes back through the Handle overloads, which fill the
 * tree, the progress bar and the status. The busy cursor, the progress bar and the tree's bulk
 * mode are switched on in LoadProtocol and have to be switched off again either when the load ends
 * or in ClearProtocol. A running filter thread and a load overlap, so each end checks whether the
 * other is still at work.
 */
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

/// The main program's instance lock, held while it runs on this data root.
constexpr std::string_view kMainProgramLock = "$DATA$\\.qx5.lock";
constexpr std::string_view kServiceUnit = "QX5Serv";

/// Seconds with two decimals, the whole part grouped by thousands.
std::string Seconds(double seconds) {
    const FormatSettings& formats = Formats();
    // Rounded to hundredths before it is split, so that a carry reaches the whole part: 59.999
    // gives 6000 and so 60 and 00, not 59 and 100.
    const long long hundredths = std::llround(seconds * 100);
    std::string whole = std::to_string(hundredths / 100);
    // Goes from right to left, so an inserted separator does not shift the places still to come:
    // "1234567" is split at 4 and then at 1. With three digits `at` starts at 0 and nothing is
    // inserted.
    for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3)
        whole.insert(static_cast<std::size_t>(at), 1, formats.thousandSeparator);
    return Format("%s%c%02d", whole, formats.decimalSeparator, static_cast<int>(hundredths % 100));
}

} // namespace

// Starts a load, or leaves the window as it is when loading_ defers the file; Handle(LoadDone)
// starts a file that waits. Defer has to see the path before it is moved into Prepare.
void AnalyserWindow::LoadProtocol(LoadMode mode, Path file) {
    if (loading_.Defer(file))
        return;
    // The filter thread works on the jobs that a fresh load clears, so it stops first. If an id,
    // file or partner filter is set, ApplyFilter starts a new one at the end.
    StopFilterThread();
    const ProtocolLoading::Plan plan = loading_.Prepare(mode, std::move(file));
    if (!plan.exists) {
        ClearProtocol();
        status_->clear();
        ShowProtocolPage(false);
        MyWin().ShowError(Format(Tr("Protocol file not found: \"%s\""), plan.file.string()));
        return;
    }
    if (plan.afresh)
        ClearProtocol();
    // A load that adds to what is there skips ClearProtocol, so the details are emptied here as
    // well.
    details_.Model().RemoveChildren(details_.Model().Root());
    loadDefault_->setChecked(loading_.DefaultLoaded());
    refresh_->setEnabled(loading_.DefaultLoaded());
    // Qt stacks override cursors, so this call needs exactly one restore: in Handle(LoadDone), or
    // in ClearProtocol when the load is stopped.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    progress_->setRange(0, 0); // busy until the reader knows how much there is to read
    progress_->show();
    jobs_.SetBulk(true);
    loading_.Read(plan);
    // Comes after Read, because ApplyFilter hands Loading() to the new thread and has to see the
    // load as begun.
    if (filter_.ExistsPartnerID() || filter_.ExistsIdOrFileInJob())
        ApplyFilter();
}

void AnalyserWindow::Handle(const LoadProgress& progress) {
    // Reports of a load that is no longer current are dropped. Without a positive number of steps
    // the bar stays in its busy state.
    if (!loading_.Current(progress.load) || progress.steps <= 0)
        return;
    // The bar counts in ints: a huge number of steps is halved until it fits, position and all.
    std::int64_t steps = progress.steps;
    std::int64_t position = progress.position;
    // With a limit of 2147483647, 3000000000 of 5000000000 steps becomes 1500000000 of 2500000000
    // and then 750000000 of 1250000000, which fits and keeps the proportion.
    while (steps > std::numeric_limits<int>::max()) {
        steps /= 2;
        position /= 2;
    }
    progress_->setRange(0, static_cast<int>(steps));
    // QProgressBar ignores a value outside its range, so a position beyond the last step is cut to
    // it.
    progress_->setValue(static_cast<int>(std::min(position, steps)));
}

void AnalyserWindow::RefreshProtocol() {
    if (!loading_.CurrentFile().empty())
        LoadProtocol(LoadMode::Refresh);
}

// Ends a load: undoes what LoadProtocol switched on, then runs the search that was kept for this
// moment, then starts the next file or shows the errors. For a load that End does not recognise it
// returns before the cursor is touched, which keeps the restores paired.
void AnalyserWindow::Handle(const LoadDone& done) {
    const std::optional<ProtocolLoading::Finished> finished = loading_.End(done.load, done.offset);
    if (!finished)
        return;
    QApplication::restoreOverrideCursor();
    progress_->hide();
    // The translated text has a number pattern, but Seconds gives a finished string, so the
    // pattern is exchanged before Format sees it.
    status_->setText(Q(Format(ReplaceAll(Tr("\"%s\" loaded (%.2ns)"), "%.2n", "%s"), finished->file.string(),
                              Seconds(finished->seconds))));
    // A filter that is still walking keeps the bulk mode on; Handle(FilterDone) then sets it by
    // Loading(), so whichever ends last switches it off.
    jobs_.SetBulk(filterThread_ != nullptr);
    if (filterThread_)
        filterThread_->SetLoading(false);
    if (auto* completer = search_->completer()) {
        QStringList names;
        for (const std::string& name : protocol_.sources.Names())
            names.push_back(Q(name));
        // The cast is unchecked: the completer has to be built on a QStringListModel.
        static_cast<QStringListModel*>(completer->model())->setStringList(names);
    }
    if (!gpidsToSearch_.empty()) {
        // The mode is switched before the text is set, because ToggleSearchMode writes its own
        // text into the field.
        if (!idSearchMode_)
            ToggleSearchMode();
        search_->setText(Q(gpidsToSearch_));
        // The exchange empties the member before the search starts, so the end of a later load
        // does not search for the same ids again.
        SearchJobs(SearchKind::Id, std::exchange(gpidsToSearch_, {}));
    } else if ((filter_.ExistsPartnerID() || filter_.ExistsGPID()) && jobs_.AddCount() == 0 && !filterThread_) {
        ShowNoSearchResults();
    }
    if (finished->next)
        LoadProtocol(LoadMode::File, *finished->next);
    else if (!finished->errors.empty())
        MyWin().ShowWarning(Tr("Errors occured while loading protocol. Faulty lines were skipped."),
                            JoinStrings(finished->errors, "\n"));
}

// Brings one notice of the reader into the tree. It gives true just for a change of the selected
// job, whose details then have to be shown again.
bool AnalyserWindow::Handle(const TLoadNotice& notice, const JobsTree::JobLook& look) {
    using Code = TLoadNotice::Code;
    switch (notice.code) {
    case Code::NewJob:
        UpdatePartnerFilterMenu();
        // Also while a filter walks the list: a job whose id sorts before the walk's place is only seen here.
        jobs_.Add(look);
        break;
    case Code::ErrorText: loading_.NoteError(notice.text); break;
    case Code::JobChanged:
        if (notice.flags & (jcPartner | jcNewKeyCode | jcRenamed))
            UpdatePartnerFilterMenu();
        // A job that is not in the tree is tried again when its partner changed, since a partner
        // filter may let it in now.
        if (jobs_.Contains(notice.job))
            jobs_.Refresh(look);
        else if (notice.flags & jcPartner)
            jobs_.Add(look);
        return jobs_.SelectedJob() == notice.job;
    case Code::RemoveJob:
        // Asked before the removal, while the tree can still say that this job is the selected
        // one.
        if (jobs_.SelectedJob() == notice.job)
            details_.Model().RemoveChildren(details_.Model().Root());
        jobs_.Remove(notice.job);
        break;
    }
    return false;
}

void AnalyserWindow::ClearProtocol() {
    StopFilterThread();
    // The cursor is restored just when a load was really stopped; otherwise LoadDone has done it
    // already, and a second restore would take away someone else's cursor.
    if (loading_.StopReading()) {
        // Its jobs go with the rest.
        QApplication::restoreOverrideCursor();
        progress_->hide();
    }
    jobs_.Clear(true);
    jobs_.SetBulk(false);
    details_.Model().RemoveChildren(details_.Model().Root());
    loading_.Forget();
    knownPartnerIds_.clear();
    // UpdatePartnerFilterMenu does nothing while the count is unchanged. Without the reset, a new
    // protocol with 5 partners after an old one with 5 would keep the empty menu.
    lastPartnerCount_ = 0;
    partnerMenu_->clear();
    print_->setEnabled(false);
    save_->setEnabled(false);
}

void AnalyserWindow::ShowBackupMenu() {
    protocolsMenu_->clear();
    QAction* current = protocolsMenu_->addAction(Q(Tr("Current !QX5 protocol")));
    current->setCheckable(true);
    current->setChecked(loading_.DefaultLoaded());
    current->setEnabled(FileExists(loading_.DefaultProtocol()));
    connect(current, &QAction::triggered, loadDefault_, &QAction::trigger);
    const std::vector<TBackupItem>& backups = loading_.Backups();
    for (std::size_t index = 0; index < backups.size(); ++index) {
        const TBackupItem& backup = backups[index];
        std::string caption = DisplayTime(backup.startDate);
        if (!backup.endDate.IsZero())
            caption += " - " + DisplayTime(backup.endDate);
        QAction* item = protocolsMenu_->addAction(Q(caption));
        item->setCheckable(true);
        item->setChecked(backup.loaded || backup.fileName == loading_.CurrentFile());
        // Holds the index and not a reference, as the list may change before the click; AddBackup
        // checks the index again.
        connect(item, &QAction::triggered, this, [this, index] { AddBackup(index); });
    }
}

void AnalyserWindow::AddBackup(std::size_t index) {
    std::vector<TBackupItem>& backups = loading_.Backups();
    if (index >= backups.size() || backups[index].loaded)
        return;
    // An archive joins the default protocol or other archives. Any other file that is current is
    // dropped first, so its jobs do not mix with the archive's.
    if (!loading_.CurrentFile().empty() && !loading_.DefaultLoaded()) {
        loading_.ForgetCurrentFile();
        ClearProtocol();
    }
    const Path file = backups[index].fileName;
    ShowProtocolPage(true);
    LoadProtocol(LoadMode::AddBackup, file);
    backups[index].loaded = true;
}

void AnalyserWindow::HandleInstanceCommandLine(const std::string& text) {
    // The window is brought up before the command line is followed, so that its error messages
    // appear over a visible window.
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
    ProcessCommandLine(text);
}

void AnalyserWindow::ProcessCommandLine(const std::string& text) {
    // A new command line replaces the one before: a search kept for the end of a load, a refresh
    // due after a filter and a deferred file are all given up.
    gpidsToSearch_.clear();
    refreshOnFilterEnd_ = false;
    loading_.DropDeferred();
    const CommandLinePlan plan = PlanCommandLine(
        text, {loading_.CurrentFile(), loading_.DefaultProtocol(), loading_.CurrentStart(), &loading_.Backups()});
    for (const std::string& error : plan.errors)
        MyWin().ShowError(error);
    // The index belongs to the same list that was given to PlanCommandLine, so it fits here
    // without a check.
    if (plan.backup)
        loading_.Backups()[*plan.backup].loaded = true;
    // Holds just while the plan is followed, so that an archive added later from the menu is not
    // taken for the current file.
    loading_.SetCurrentOnAdd(plan.currentOnAdd);
    FollowCommandLine(plan);
    loading_.SetCurrentOnAdd(false);
}

// Carries out the plan in three stages: no option at all, a load under way, and an idle window.
// The id and partner filter is cleared before a load, since an old one would hide the new jobs.
void AnalyserWindow::FollowCommandLine(const CommandLinePlan& plan) {
    using Step = CommandLinePlan::Step;
    const bool loaded = !loading_.CurrentFile().empty();
    if (plan.step == Step::Default) {
        if (loaded) {
            ShowProtocolPage(true);
        } else if (tray_) {
            // A monitor of the service loads nothing until it is asked to.
            filter_.ClearAll();
            ShowProtocolPage(false);
        } else {
            ShowProtocolPage(true);
            LoadProtocol(LoadMode::File, loading_.DefaultProtocol());
        }
        return;
    }
    if (Loading()) {
        if (plan.step == Step::Load) {
            filter_.ClearAll();
            // The ids wait for Handle(LoadDone), because a search now would walk the jobs of the
            // load that is being replaced.
            gpidsToSearch_ = plan.ids;
            LoadProtocol(LoadMode::File, plan.file);
        } else if (plan.step == Step::Loaded && !plan.ids.empty()) {
            SearchJobs(SearchKind::CommandLineId, plan.ids);
        }
        return;
    }
    switch (plan.step) {
    case Step::Show: ShowProtocolPage(loaded || loading_.AnyBackupLoaded()); break;
    case Step::Load:
        filter_.ClearAll();
        // The search is set before the load: LoadProtocol stops this run but finds the filter set
        // and starts it again on the new jobs.
        if (!plan.ids.empty())
            SearchJobs(SearchKind::CommandLineId, plan.ids);
        if (!plan.byDate) {
            LoadProtocol(LoadMode::File, plan.file);
        } else {
            if (loaded && !loading_.DefaultLoaded()) {
                loading_.ForgetCurrentFile();
                ClearProtocol();
                // Marked again after ClearProtocol, so that the mark set in ProcessCommandLine
                // holds whatever the clearing does to it.
                if (plan.backup)
                    loading_.Backups()[*plan.backup].loaded = true;
            }
            LoadProtocol(LoadMode::AddBackup, plan.file);
        }
        ShowProtocolPage(true);
        break;
    case Step::Loaded:
        // What is loaded is searched first and the file is read on when that run ends. The flag
        // also holds back the message about no results, since the refresh may still bring the job.
        refreshOnFilterEnd_ = !plan.ids.empty();
        if (!plan.ids.empty())
            SearchJobs(SearchKind::CommandLineId, plan.ids);
        else
            RefreshProtocol();
        break;
    case Step::SearchOnly: SearchJobs(SearchKind::CommandLineId, plan.ids); break;
    case Step::Default: break;
    }
}

void AnalyserWindow::CheckService() {
    // On a machine where the main program runs as a service, the window doubles as a small monitor of it.
    static const ServiceController service{std::string(kServiceUnit)};
    // Without the service or a tray there is no monitor: tray_ stays unset, and a command line
    // without options then loads the default protocol.
    if (!service.IsInstalled() || !QSystemTrayIcon::isSystemTrayAvailable()) {
        ShowProtocolPage(true);
        return;
    }
    static constexpr Setting<bool> kMinimizeToTray{"GUI|Window|MinimizeToTray", true, TSettingMode::smUser};
    Settings().DefSetting(kMinimizeToTray);
    // The stored value is set before the signal is connected, so restoring it does not write the
    // setting back.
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
        // A running service is not enough: the main program also has to hold its lock, or the
        // state is shown as a warning. The lock is looked up just when the service runs.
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
        // The state is the index into the table, so the table has to keep the order of
        // ServiceShown.
        const Look& look = kLooks[static_cast<int>(now)];
        tray_->setIcon(Icon(look.icon));
        // The exchange gives the state of the last tick, so the message appears on a change and
        // not again every five seconds.
        if (std::exchange(serviceShown_, now) != now) {
            tray_->setToolTip(Q(Tr(look.text)));
            tray_->showMessage(Q(Tr("!QX5 Windows Service") + " - " + Tr(look.title)), Q(Tr(look.text)), look.kind, 30);
        }
    });
    // The first tick comes after five seconds; until then the tray keeps the stopped look it was
    // made with.
    serviceTimer_->start(5000);
    ShowProtocolPage(false);
}

} // namespace qx5
