/*
 * Carries the engine through its life on the main loop. Start attaches the host to engine events,
 * checks the generation of the tables and runs the first stages of the start sequence; the
 * sequence reports what follows through callbacks, and Started then sets up the one-second timer.
 * TimerProc hangs on the module registration as its OnTimer handler. A failed stage or a shutdown
 * event quits the loop with a failure code, and Stop takes things down in a fixed order.
 */
#include "programs/qx5/engine_host.h"

#include "channels/channel_manager.h"
#include "common/backup/backup_manager.h"
#include "common/dialogs/my_windows.h"
#include "common/errors/fault_report.h"
#include "common/folders/dir_manager.h"
#include "common/settings/settings.h"
#include "common/startup/odette_init.h"
#include "foundation/db/db_error.h"
#include "foundation/text.h"
#include "platform/system_info.h"
#include "programs/qx5/data_folders.h"
#include "programs/qx5/instance_manager.h"

namespace qx5 {
namespace {

using namespace std::chrono_literals;

constexpr auto kMemoryLineInterval = 30min;

/// Once a minute, or often enough for a watchdog that wants more.
Milliseconds HeartbeatInterval() {
    // Half the watchdog's limit leaves room for a late tick: a limit of 30 s gives a heartbeat
    // every 15 s. Without a watchdog, 2 min / 2 gives the plain minute, and a limit of 10 min is
    // cut to a minute too.
    return std::min<Milliseconds>(1min, ServiceWatchdogInterval().value_or(2min) / 2);
}

void ShowInitializationError(std::string text, std::string detail = {}) {
    MyWin().MessageDialog({Tr("Initialization error"),
                           std::move(text),
                           std::move(detail),
                           {TModalResult::mrClose},
                           TMsgDlgType::mtError});
}

// Whatever the operator answers, DataIsCurrent refuses the start afterwards, so the engine does
// not come up on tables that the updater is to convert.
void OfferDataUpdate() {
    const DialogMessage question{Tr("Database update required"),
                                 Tr("!QX5 has been updated and requires a database update. Do you want to run the "
                                    "database update now? Otherwise program startup will be terminated."),
                                 {},
                                 {TModalResult::mrYes, TModalResult::mrNo},
                                 TMsgDlgType::mtWarning};
    if (MyWin().MessageDialog(question) != TModalResult::mrYes)
        return;
    const Path folder = DirMan().Decode("$ODET$");
    try {
        const Process updater(CompanionCommand("qxrestarter", {"dataupdate"}), {.workingFolder = folder});
    } catch (const Exception& error) {
        MyWin().ShowError(Tr("Error starting updater. Please manually run the data updater"),
                          Format("%s\n%s", error.what(), folder / "updateqx"));
    }
}

} // namespace

EngineHost::EngineHost(Listeners listeners)
    : listeners_(std::move(listeners)),
      sequence_({.onStarted = [this] { Started(); },
                 .onFinished = [] { NotifyServiceManager("STATUS=Running"); },
                 .onFailed = [this](const StartFailure& failure) { Succeeded(failure); }}) {}

EngineHost::~EngineHost() {
    if (timer_)
        MainThread().StopTimer(*timer_);
}

bool EngineHost::Start() {
    module_ = OdetteInterface().RegisterModule({
        .name = "Main Status",
        .OnReceivingEERP = [this](const ReceiptInfo&) { ReceiptReceived(); },
        .OnReceivingNERP = [this](const ReceiptInfo&) { ReceiptReceived(); },
        .OnShutdown = [this](TShutdownReasons reason) { ShutdownApplication(reason); },
        .OnTimer = [this] { TimerProc(); },
    });
    hooks_.push_back(SysWatch().RegisterHookHandle("*", {TSWMessageType::smtEvent}, [this](const auto& message) {
        if (message.msgText == "UpdateAvailable" && listeners_.onUpdateAvailable)
            listeners_.onUpdateAvailable();
    }));
    hooks_.push_back(
        SysWatch().RegisterHookHandle("*PREPROC*", {TSWMessageType::smtError}, [this](const auto& message) {
            // The listener is told of one id, the first; an error that carries none is passed
            // over, since front() needs an entry.
            if (!message.gpid.empty() && listeners_.onPreprocError)
                listeners_.onPreprocError(message.time, message.gpid.front());
        }));
    // The chain ends at the first stage that fails, so CreateMainBeforeReg does not run on
    // outdated tables. True means only that these stages went through: a later failure arrives
    // through onFailed.
    return DataIsCurrent() && Succeeded(sequence_.CreateMainBeforeReg()) && Succeeded(sequence_.CreateMainAfterReg());
}

// True only when the check ran and found nothing to convert. An accepted update, a declined one
// and a check that threw all give false.
bool EngineHost::DataIsCurrent() {
    try {
        if (!DataUpdateNeeded())
            return true;
        OfferDataUpdate();
    } catch (const EDataBaseDamaged& error) {
        OdetteInit().ReportDamagedStateFile(error.File(), error.what());
    } catch (const std::exception& error) {
        ShowInitializationError(
            Format(Tr("Fatal error during test for data update: [%s] %s"), GradeTag(error), error.what()));
    }
    // Without this, TInstanceManager::Release could start the service on tables that are outdated
    // or could not be checked.
    InstanceMan().serviceStartOverride = true;
    return false;
}

// Start goes by the result; the sequence's onFailed ignores it and relies on Quit to end a loop
// that already runs.
bool EngineHost::Succeeded(const std::optional<StartFailure>& failure) {
    if (failure) {
        const auto operation = SysWatch().BeginOperation("INIT");
        ShowInitializationError(failure->message, failure->detail);
        MainThread().Quit(EXIT_FAILURE);
    }
    return !failure;
}

/// The service is ready from here on: a slow trust-list server does not hold up the machine's boot.
void EngineHost::Started() {
    NotifyServiceReady();
    // Due at once, so the first tick at detail level writes a memory line. The heartbeat waits a
    // full interval, as the ready notice has just gone out.
    statTimer_ = SteadyNow();
    heartbeatTimer_ = SteadyNow() + HeartbeatInterval();
    timer_ = MainThread().StartTimer(1s, [] {
        OdetteInterface().TimerEvent();
        Backup().TimerProc();
    });
}

void EngineHost::TimerProc() {
    const SteadyTime now = SteadyNow();
    // Below detail level statTimer_ stays where it is, so a line that fell due meanwhile appears
    // on the first tick after the level is raised.
    if (SysWatch().MLevel() >= kDetail && now >= statTimer_) {
        const auto operation = SysWatch().BeginOperation("STATUS");
        const MemoryUsage memory = GetMemoryUsage();
        SysWatch().Status(Format("Memory usage: %dKB / Peak memory usage: %dKB", memory.currentKiB, memory.peakKiB),
                          kDetail);
        statTimer_ = now + kMemoryLineInterval;
    }
    // A manager that no longer answers starts no jobs: without a heartbeat the service manager restarts us.
    const TChannelHandler* manager = FindChannelManager();
    // No manager counts as healthy. While one hangs, heartbeatTimer_ is not moved on, so the
    // heartbeat goes out on the first tick after it recovers.
    if (now >= heartbeatTimer_ && !(manager && manager->Hung())) {
        NotifyServiceHeartbeat();
        heartbeatTimer_ = now + HeartbeatInterval();
    }
}

void EngineHost::ReceiptReceived() {
    std::vector<std::string> waiting = ParseCommaText(Settings().Get(kReplaceJobs));
    // With "12,15,20" waiting, a receipt for file 15 leaves "12,20". A receipt for a file not
    // listed ends here; otherwise an already empty list would notify the listener again on each
    // receipt.
    if (std::erase(waiting, std::to_string(OdetteInterface().GetCurrentFileID())) == 0)
        return;
    // The listener runs before the shorter list is stored, so the setting still holds the last id
    // during the call.
    if (waiting.empty() && listeners_.onReplacementsAcknowledged)
        listeners_.onReplacementsAcknowledged();
    Settings().Set(kReplaceJobs, ToCommaText(waiting));
}

void EngineHost::ShutdownApplication(TShutdownReasons reason) {
    std::string text;
    if (reason == TShutdownReasons::TCPIPInitError)
        text = Tr("Initialization of the Windows TCP/IP interface failed.");
    else if (reason == TShutdownReasons::ISDNInitError)
        text = Tr("Initialization of the ISDN interface (CAPI) failed.");
    const auto operation = SysWatch().BeginOperation("SHUTDOWN");
    SysWatch().ErrorFmt("%s: %s", Tr("Shutdown"), text);
    if (InstanceMan().GetStartedByService())
        NotifyServiceManager("STATUS=" + text);
    else
        MyWin().ShowError(text + "\n" + Tr("Program terminated."));
    MainThread().Quit(EXIT_FAILURE);
}

// Also called after a failed Start, when timer_ may be unset. The timer goes first, so no tick
// runs into stages that are closing.
void EngineHost::Stop() {
    NotifyServiceStopping();
    if (timer_)
        MainThread().StopTimer(*timer_);
    sequence_.CloseMain();
    module_.ReleaseModule();
    // From here on nobody may wait for the main thread, which is about to wait for them.
    MainThread().Close();
    sequence_.DestroyMain();
}

} // namespace qx5
