#include "programs/qx5/start_sequence.h"

#include "channels/channel_manager.h"
#include "common/backup/backup_manager.h"
#include "common/dialogs/my_windows.h"
#include "common/errors/fault_report.h"
#include "common/partners/partner_groups.h"
#include "common/product/version.h"
#include "common/registry.h"
#include "common/settings/general_settings.h"
#include "common/settings/oftp_settings.h"
#include "common/settings/own_station_info.h"
#include "common/startup/companion.h"
#include "common/startup/odette_init.h"
#include "foundation/dates.h"
#include "foundation/text.h"
#include "jobs/list/job_list.h"
#include "partners/register.h"
#include "platform/system/service_controller.h"
#include "platform/system_info.h"
#include "programs/qx5/data_folders.h"
#include "programs/qx5/instance_manager.h"
#include "programs/qx5/start_counter.h"
#include "transferlog/log_copier.h"
#include "transferlog/main_protocol.h"

namespace qx5 {
namespace {

using enum TZazadiZAInitState;

/// Runs a step of the start under the operation "INIT"; what it throws is logged, and is the result.
std::optional<StartFailure> RunStep(const std::function<std::optional<StartFailure>()>& step) {
    const auto operation = SysWatch().BeginOperation("INIT");
    StartFailure fatal{Tr("Fatal error during initialization. Program startup aborted.")};
    try {
        return step();
    } catch (const ECriticalModule& error) {
        return StartFailure{error.what(), error.Detail()};
    } catch (const ESysWatchException&) {
        return fatal;
    } catch (const EDamagedStateFile& error) {
        OdetteInit().ReportDamagedStateFile(error.File(), error.what());
        return fatal;
    } catch (const std::exception& error) {
        SysWatch().ErrorWithStackDump(
            Format(Tr("Fatal error during initialization: [%s] %s"), GradeTag(error), error.what()));
        fatal.detail = FaultText(error);
        return fatal;
    }
}

/// The operations whose ordinary messages belong into the transfer protocol for the whole run. Modules add their own.
constexpr std::string_view kProtocolPatterns[] = {
    "BASE|INIT|*", "BASE|SHUTDOWN|*", "*|USER|*",        "BASE|JOBLIST|*", "BASE|FLTENG|*PREPROC*", "*POSTPROC*",
    "*|OFTPACX|*", "BASE|GFP|*",      "BASE|UPDATING|*", "BASE|STATUS|*",  "BASE|SECURITY|*"};

std::optional<StartFailure> OpenMainProtocol() {
    TQXMainProtocol* protocol = FindService<TQXMainProtocol>();
    if (!protocol)
        return std::nullopt;
    try {
        protocol->Open();
    } catch (const Exception& error) {
        return StartFailure{Tr("Error initializing main protocol. Program startup aborted."), FaultText(error)};
    }
    for (const std::string_view pattern : kProtocolPatterns)
        SWQXProt().AddPattern(pattern);
    return std::nullopt;
}

/// How this run was started: by systemd as the unit, as the service in a terminal, or with a window or none.
std::string HowStarted() {
    const std::string version = ProductVersion().ToString();
    const std::string elevated = IsElevated() ? Tr(" (elevated mode)") : "";
    if (!InstanceMan().GetStartedByService())
        return Format(Tr("Initializing %s Version %s, started using user account \"%s\"%s"), kProductName, version,
                      GetUserName(), elevated);
    if (ServiceController::StartedBySystemd())
        return Format(Tr("Initializing %s Version %s, started by systemd as the service %s using user account "
                         "\"%s\"%s"),
                      kProductName, version, cServiceName, GetUserName(), elevated);
    return Format(Tr("Initializing %s Version %s, started as the service in the foreground, without systemd, using "
                     "user account \"%s\"%s"),
                  kProductName, version, GetUserName(), elevated);
}

void LogWhoStarts() {
    SysWatch().Status(HowStarted());
    const OperatingSystem system = OperatingSystemInfo();
    SysWatch().Status(Format(Tr("OS: %s (%d.%d.%d) last rebooted at %s"), system.description, system.major,
                             system.minor, system.build, DateTimeToStr(GetLastReboot())));
}

void RegisterCoreBackupItems() {
    // Every kind of backup must bring the station back: without its settings, secrets and partner groups a restored
    // station knows neither its own Odette ID nor its partners' passwords. The secure store is of no use without its
    // key.
    for (const std::string_view file : {kPartnerGroupsFile, kSecureFile, kSecureKeyFile, kOdetteIniFile, kRegistryFile})
        Backup().RegisterFile(std::string(file), TBackupType::btAll);
    Backup().RegisterFile(std::string(kSystemIniFile));
    Backup().RegisterDirectory("$DATA$\\EngPart", "*");
    Backup().RegisterFile("$DATA$\\EngDat\\EngdatDB.xml");
    // The list of received ENGDAT packages is kept by the engine, on a station without a window as well, and from its
    // first package on.
    Backup().RegisterFile("$DATA$\\IncomingFiles.dat");
}

/// An operation's path without the part that all start-up errors share: a module's error shows under its name.
std::string_view ShortPath(std::string_view path) {
    constexpr std::string_view kInit = "BASE|INIT|";
    if (path.ends_with('|'))
        path.remove_suffix(1);
    if (path.starts_with(kInit))
        path.remove_prefix(kInit.size());
    if (path.starts_with("ois"))
        path.remove_prefix(path.find('|') + 1);
    return path;
}

} // namespace

StartSequence::StartSequence(Handlers handlers) : handlers_(std::move(handlers)) {
    for (const char* pattern : {"BASE|INIT|*", "BASE|SECURITY|INITSECURITY|*"})
        errorHooks_.push_back(
            SysWatch().RegisterHookProc(pattern, {TSWMessageType::smtError}, [this](const TSWMessageData& message) {
                NoteError(ShortPath(message.sender), message.msgText, true);
            }));
    OdetteInit().SetOnSecurityInitFinished([this] {
        securityFinished_ = true;
        if (auto* manager = FindChannelManager())
            manager->SecurityFullyInitialized();
        FinishAllInit();
    });
}

StartSequence::~StartSequence() {
    OdetteInit().SetOnSecurityInitFinished({});
}

std::optional<StartFailure> StartSequence::CreateMainBeforeReg() {
    return RunStep([]() -> std::optional<StartFailure> {
        if (const auto message = TestWritePermissionsGENERAL())
            return StartFailure{*message};
        if (const auto failure = OpenMainProtocol())
            return failure;
        LogWhoStarts();
        RemoveLeftStateTemporaries();
        OdetteInit().ExecuteInitOrFinalzeProcs(oisBeforeRegLoaded);
        return std::nullopt;
    });
}

std::optional<StartFailure> StartSequence::CreateMainAfterReg() {
    return RunStep([this]() -> std::optional<StartFailure> {
        ConvertFormerTLSCipher();
        RegisterCoreBackupItems();
        ProvidePartnerTable();
        module_ = OdetteInterface().RegisterModule({
            .name = "Start",
            .prio = TModulePriority::rmpLowest,
            .OnListenStateChange = [this](const ListenStateInfo& listener) { DoListenStateChange(listener); },
            .OnRegistrationLoaded = [this] { RegLoaded(); },
        });
        if (const auto message = TestWritePermissionsEDI())
            return StartFailure{*message};
        OdetteInterface().RegistrationLoaded();
        return std::nullopt;
    });
}

void StartSequence::RegLoaded() {
    if (OdetteInit().LastInitState() >= oisRegLoaded)
        return;
    const auto failure = RunStep([this]() -> std::optional<StartFailure> {
        SecurePDXDefaultPassword(ShippedPDXDefaultPassword(ShippedFolder()));
        if (Trim(TOwnStationInfo::GetOwnOdetteID()) == "O")
            SysWatch().Warning(Tr("Missing own Odette ID (SSID). Enter your own Odette ID in the OFTP settings."));
        OdetteInit().ExecuteInitOrFinalzeProcs(oisRegLoaded);
        OdetteInterface().OptionsChanged();
        if (auto* manager = FindChannelManager()) {
            channelWait_ = manager->AwaitedListeners();
            manager->RegistrationLoaded();
        }
        SysWatch().Status(Tr("Initialization finished"), kDetail);
        return std::nullopt;
    });
    if (failure)
        handlers_.onFailed(*failure);
    else
        ShowMain();
}

/// The engine runs by now, so what fails here is only listed among the errors of the start.
void StartSequence::ShowMain() {
    RunStep([]() -> std::optional<StartFailure> {
        OdetteInit().ExecuteInitOrFinalzeProcs(oisShowMain);
        return std::nullopt;
    });
    // A certificate database that did not start will never report; the listeners that wait for it go on without.
    if (!securityFinished_ && !OdetteInit().IsInitialized("SECURITY2")) {
        securityFinished_ = true;
        if (auto* manager = FindChannelManager())
            manager->SecurityFullyInitialized();
    }
    modulesStarted_ = true;
    handlers_.onStarted();
    FinishAllInit();
}

void StartSequence::DoListenStateChange(const ListenStateInfo& listener) {
    using enum TListenState;
    // Only the first state of a listener that is awaited counts: one that reports its error again, after the
    // registration set it back to stopped, is not a second error of the start.
    if (!channelWait_.contains(listener.l3Type) || listener.state == lsUnknown || listener.state == lsStopped ||
        listener.state == lsInitializing)
        return;
    // A station that does not use TLS starts quietly: the listener tells it once, as a warning.
    if ((listener.state == lsError && !listener.TlsWithoutCertificate()) || listener.state == lsListeningWithError)
        NoteError(L3TypeToString(listener.l3Type) + " " +
                      (listener.state == lsError ? Tr("listen error") : Tr("listen warning")),
                  listener.reasonText, false);
    channelWait_.erase(listener.l3Type);
    FinishAllInit();
}

void StartSequence::FinishAllInit() {
    if (!modulesStarted_ || !securityFinished_ || !channelWait_.empty() || std::exchange(allFinished_, true))
        return;
    errorHooks_.clear();
    ResetStartCounter();
    const std::vector<std::string> errors = InitErrors();
    try {
        Backup().ExecuteZip({.file = Backup().GetAutobackupFileName(TAutoBackupFileNameMode::fnmStart),
                             .comment = Format("!QX5 successful start. %d init errors.", errors.size()),
                             .type = TBackupType::btAutomatic});
    } catch (const Exception& error) {
        LogFault(error, Format("%s %s", Format(Tr("Fatal error during backup: [%s] %s"), GradeTag(error), error.what()),
                               Tr("The backup was not finished.")));
    }
    // Without a window the service's log is where the operator looks. A listener's failure shows nowhere else; the
    // other errors stand in the log already, and once is enough.
    if (const std::vector<std::string> unlogged = UnloggedErrors();
        !unlogged.empty() && InstanceMan().GetStartedByService())
        SysWatch().Warning(Tr("Errors occurred during initialization!") + " " + JoinStrings(unlogged, " "));
    handlers_.onFinished();
    if (!errors.empty() && !InstanceMan().GetStartedByService())
        MyWin().ShowWarning(Tr("Errors occurred during initialization!") + "\n\n" + JoinStrings(errors, "\n"));
}

void StartSequence::NoteError(std::string_view where, std::string_view text, bool logged) {
    const std::lock_guard lock(mutex_);
    initErrors_.push_back({Format("[%s] %s", where, text), logged});
}

std::vector<std::string> StartSequence::InitErrors() const {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> texts;
    for (const InitError& error : initErrors_)
        texts.push_back(error.text);
    return texts;
}

std::vector<std::string> StartSequence::UnloggedErrors() const {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> texts;
    for (const InitError& error : initErrors_)
        if (!error.logged)
            texts.push_back(error.text);
    return texts;
}

void StartSequence::CloseMain() {
    const auto operation = SysWatch().BeginOperation("SHUTDOWN");
    // Neither a start that is still queued nor a late report may go on now.
    module_.ReleaseModule();
    allFinished_ = true;
    OdetteInit().ExecuteInitOrFinalzeProcs(oisCloseMain);
    OdetteInterface().ProcessMessages(true);
    if (auto* jobs = FindService<TJobList>())
        jobs->RemoveJobList();
}

void StartSequence::DestroyMain() {
    const auto operation = SysWatch().BeginOperation("SHUTDOWN");
    if (auto* protocol = FindService<TQXMainProtocol>()) {
        OdetteInterface().ProcessMessages(true);
        protocol->Close();
    }
    Backup().Finalize();
    OdetteInit().ExecuteInitOrFinalzeProcs(oisDestroyMain);
}

} // namespace qx5
