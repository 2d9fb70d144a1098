/*
 * Runs the start-up modules through the stages of the program's life. RegisterInitProc puts them
 * into one ordered list; ExecuteInitOrFinalzeProcs walks that list once per stage and starts or
 * stops those that belong to it. Starting goes through InitModule, Start and StartDependencies,
 * which calls InitModule again for what a module needs and notes the dependent in
 * dependendModules. FinalizeModule follows those notes the other way, so dependents stop first.
 * The state in each list item keeps a module from being started or stopped twice.
 */
#include "common/startup/odette_init.h"

#include "common/errors/fault_report.h"
#include "common/folders/dir_manager.h"
#include "foundation/text.h"
#include "platform/services.h"

#include <algorithm>
#include <array>

namespace qx5 {
namespace {

using enum TZazadiZAInitState;
using enum TInitializationState;

// Indexed by the numeric value of TZazadiZAInitState, so the names must stay in the order of the
// enumerators.
constexpr std::array kStageNames = {"oisNone",           "oisBeforeRegLoaded", "oisRegLoaded",  "oisShowMain",
                                    "oisBeforeShutdown", "oisCloseMain",       "oisDestroyMain"};

/// The product's modules, in the order in which a stage takes them.
constexpr std::array<std::string_view, 30> kModuleOrder = {
    "SSM",          "FILTERENGINE", "AUTOMATION", "FILEPOLLER", "REMOTEUSER",  "EDI",
    "AS2",          "FTP",          "SFTP",       "MANAGER",    "SECURITY1",   "SECURITY2",
    "MULTIMANDANT", "MAINPROT",     "ENGDATMAN",  "EXTOPS",     "PROTCACHE",   "STATUSGUI_LIVE",
    "STATUSGUI",    "EPSCRIPTING",  "EDIGUI",     "EMAIL",      "ERRORMAILER", "QX5MONITOR",
    "MAIN",         "MAINGUI",      "PROXY",      "CS2",        "HTTPSERVER",  "HTTP_Q5XMONITOR"};

/// Any other module comes after the product's own.
std::size_t Rank(std::string_view upperName) {
    // "SSM" has rank 0 and "FTP" 7; a name not in the list gets 30, the size of the array. The
    // comparison is exact, so the caller passes upper case.
    return std::find(kModuleOrder.begin(), kModuleOrder.end(), upperName) - kModuleOrder.begin();
}

// The operation object lives until the callback returns or throws, so what is logged meanwhile
// falls under the module's name.
bool Call(const TOdetteInit::TInitListItem& module, InitMode mode) {
    const auto operation = SysWatch().BeginOperation(module.name);
    return module.initCallback(mode);
}

[[noreturn]] void AbortStart(const std::string& name) {
    const OperationPtr operation = SysWatch().CurrentOperation();
    // Fetched before the message below is logged, so that the detail tells what went wrong
    // earlier. Without an operation or an error the detail is empty.
    const auto lastError = operation ? operation->LastError() : std::nullopt;
    SysWatch().ErrorFmt(Tr("Initialization of required module \"%s\" failed. Startup aborted."), name);
    throw ECriticalModule(
        Format(Tr("An error occurred while initializing required module \"%s\". Program startup aborted."), name),
        lastError ? lastError->msgText : "");
}

} // namespace

TQX5InitCallback StartAndStop(std::function<void()> start, std::function<void()> stop) {
    // INITMODE_CANINIT falls through to true, so the module never declines. An exception from
    // start or stop passes through to InitModule or FinalizeModule, which handle it.
    return [start = std::move(start), stop = std::move(stop)](InitMode mode) {
        if (mode == InitMode::INITMODE_INIT && start)
            start();
        else if (mode == InitMode::INITMODE_FINALIZE && stop)
            stop();
        return true;
    };
}

void TOdetteInit::RegisterInitProc(std::string_view name, TZazadiZAInitState initState, TQX5InitCallback callback,
                                   const std::vector<std::string>& dependencies, TZazadiZAInitState finalizeState,
                                   bool isCritical) {
    // Once oisRegLoaded is over, a module for that stage or an earlier one would never be started,
    // while oisShowMain is still open. A module with oisNone may come at any time, since it is
    // started by name or as a dependency.
    if (initState != oisNone && lastInitState_ >= initState)
        throw Exception(Format(Tr("RegisterInit-Error: Registered InitState already finished (Module \"%s\")."), name));
    // Leaves oisCloseMain, oisDestroyMain and oisNone, which stands for oisDestroyMain below.
    if (finalizeState >= oisBeforeRegLoaded && finalizeState <= oisBeforeShutdown)
        throw Exception(Format(Tr("RegisterInit-Error: Invalid FinalizeState (Module \"%s\")"), name));
    // Find compares in upper case, so "Ftp" and "FTP" count as the same module.
    if (Find(name))
        throw Exception(Format(Tr("RegisterInit-Error: Module with name \"%s\" already registered."), name));

    TInitListItem module{.name = UpperCase(name),
                         .initCallback = std::move(callback),
                         .initState = initState,
                         .finalizeState = finalizeState == oisNone ? oisDestroyMain : finalizeState,
                         .isCritical = isCritical};
    // The module enters the list only after this loop, so an empty dependency name leaves the list
    // unchanged.
    for (const std::string& dependency : dependencies) {
        if (Trim(dependency).empty())
            throw Exception(Tr("Empty dependency name not allowed!"));
        module.dependencies.insert(UpperCase(dependency));
    }
    // Goes before the first module of higher rank: FTP (7) lands between EDI (5) and MAIN (24).
    // Equal ranks keep the order of registration, which is how modules outside kModuleOrder are
    // sorted. Inserting into a std::list leaves pointers from Find and running loops valid.
    const auto later = std::find_if(modules_.begin(), modules_.end(),
                                    [&](const TInitListItem& other) { return Rank(other.name) > Rank(module.name); });
    modules_.insert(later, std::move(module));
}

// Stages up to oisShowMain select by initState, later ones by finalizeState. The results are not
// looked at, so a module that is not critical may fail without ending the stage.
void TOdetteInit::ExecuteInitOrFinalzeProcs(TZazadiZAInitState state) {
    const auto operation = SysWatch().BeginOperation(kStageNames[static_cast<std::size_t>(state)]);
    operation->SetKeepLastError();
    for (const TInitListItem& module : modules_) {
        if (state > oisShowMain && module.finalizeState == state)
            FinalizeModule(module.name);
        else if (state <= oisShowMain && module.initState == state)
            InitModule(module.name);
    }
    // Set only after the loop: while a stage runs, or when ECriticalModule ends it, the stage does
    // not count as finished.
    lastInitState_ = state;
}

bool TOdetteInit::InitModule(std::string_view name) {
    TInitListItem* module = Find(name);
    // Stands outside the try block, so the error for an unknown name reaches the caller instead of
    // counting as a failed start.
    if (!module)
        SysWatch().RaiseError(Format(Tr("Unknown module \"%s\"."), name));
    try {
        // A running module is left alone and a failed one is not tried again. The question whether
        // it wants to start comes before its dependencies, so a module that declines starts none
        // of them; it stays istNotInitialized, which counts as success.
        if (module->initialized == istNotInitialized && module->initCallback(InitMode::INITMODE_CANINIT))
            Start(*module, name);
    } catch (const ECriticalModule&) {
        // May come from a critical dependency deeper in the recursion. The handler below would
        // reduce it to a failure of this module, and the program would start without the critical
        // one.
        throw;
    } catch (const std::exception& error) {
        SysWatch().ErrorWithStackDump(Format(
            "%s %s", Format(Tr("Fatal error while initializing \"%s\": [%s] %s"), name, GradeTag(error), error.what()),
            Tr("The module is not started.")));
        module->initialized = istInitFailed;
    }
    // Placed after the handlers so that a false result, a failed dependency and an exception all
    // end here. A critical module that failed earlier aborts again when it is asked for.
    if (module->initialized == istInitFailed && module->isCritical)
        AbortStart(module->name);
    return module->initialized != istInitFailed;
}

void TOdetteInit::Start(TInitListItem& module, std::string_view name) {
    // The module's own callback runs only once its dependencies have started or declined.
    if (!StartDependencies(module, name)) {
        module.initialized = istInitFailed;
        SysWatch().ErrorFmt(
            Tr("Initializing module \"%s\" failed due to failed initialization of the following dependencies: %s"),
            name, FailedDependencies(module));
        return;
    }
    SysWatch().Status(Format(Tr("Initializing module \"%s\"."), name), kDetail);
    module.initialized = Call(module, InitMode::INITMODE_INIT) ? istInitialized : istInitFailed;
    if (module.initialized == istInitFailed)
        SysWatch().ErrorFmt(Tr("Initializing module \"%s\" failed."), name);
}

/// After the first failure the remaining dependencies are still checked, but not started.
bool TOdetteInit::StartDependencies(const TInitListItem& module, std::string_view name) {
    bool started = true;
    for (const std::string& needed : module.dependencies) {
        TInitListItem* dependency = Find(needed);
        // One of the product's own modules that is not registered counts as declining; a name
        // outside kModuleOrder is taken for a mistake.
        if (!dependency && Rank(needed) < kModuleOrder.size())
            continue;
        if (!dependency)
            throw Exception(Format(Tr("Module \"%s\" initialization error: Unknown dependency \"%s\"!"), name, needed));
        // Relies on the order of the enumerators. A dependency of the same stage is allowed even
        // if it ranks later, because it is started here ahead of its turn.
        if (dependency->initState > module.initState)
            throw Exception(
                Format(Tr("Module \"%s\" initialization error: Dependency \"%s\" has later InitState!"), name, needed));
        // Once started is false, && keeps InitModule from being called, while the two checks above
        // still run for the other names.
        started = started && InitModule(needed);
        // Noted also for a dependency that declined; that does no harm, as FinalizeModule returns
        // before it reads the set of a module that is not running.
        if (started)
            dependency->dependendModules.insert(module.name);
    }
    return started;
}

std::string TOdetteInit::FailedDependencies(const TInitListItem& module) const {
    std::vector<std::string> names;
    for (const std::string& name : module.dependencies) {
        const TInitListItem* dependency = GetInitModule(name);
        // Dependencies skipped after the first failure are still istNotInitialized and so are not
        // blamed.
        if (dependency && dependency->initialized == istInitFailed)
            names.push_back('"' + name + '"');
    }
    return JoinStrings(names, ", ");
}

bool TOdetteInit::FinalizeModule(std::string_view name) {
    TInitListItem* module = Find(name);
    if (!module) {
        SysWatch().ErrorFmt(Tr("Unknown module \"%s\"."), name);
        return false;
    }
    // Nothing to stop counts as success. This also makes repeated calls harmless when a module was
    // already stopped as a dependent of another.
    if (module->initialized != istInitialized)
        return true;

    bool stopped = true;
    try {
        // Dependents may still use this module, so they stop first, whatever their own
        // finalizeState. If that fails it is only logged, and this module is stopped all the same.
        if (!std::ranges::all_of(module->dependendModules, [&](const auto& other) { return FinalizeModule(other); }))
            SysWatch().Error(Format(Tr("Failed to finalize dependend modules of \"%s\"."), name), kDetail);
        SysWatch().Status(Format(Tr("Finalizing module \"%s\"."), name), kDetail);
        stopped = Call(*module, InitMode::INITMODE_FINALIZE);
    } catch (const std::exception& error) {
        LogFault(error,
                 Format(Tr("Fatal error while finalizing \"%s\": [%s] %s"), name, GradeTag(error), error.what()));
    }
    // Set even when stopping failed, so no second attempt is made; InitModule could start the
    // module afresh.
    module->initialized = istNotInitialized;
    return stopped;
}

const TOdetteInit::TInitListItem* TOdetteInit::GetInitModule(std::string_view name) const {
    const auto found = std::ranges::find(modules_, UpperCase(name), &TInitListItem::name);
    return found == modules_.end() ? nullptr : &*found;
}

TOdetteInit::TInitListItem* TOdetteInit::Find(std::string_view name) {
    // The cast is sound because Find is not const, so the list it searches is not const either.
    return const_cast<TInitListItem*>(GetInitModule(name));
}

// False also for a module that is unknown, has declined, has failed or was stopped.
bool TOdetteInit::IsInitialized(std::string_view name) const {
    const TInitListItem* module = GetInitModule(name);
    return module && module->initialized == istInitialized;
}

void TOdetteInit::DoSecurityInitFinished() {
    if (onSecurityInitFinished_)
        onSecurityInitFinished_();
}

void TOdetteInit::ReportDamagedStateFile(const Path& file, std::string_view what) {
    // The first report wins; later ones are neither logged nor kept.
    if (damagedStateFile_)
        return;
    damagedStateFile_ = file;
    std::string reason(what);
    // The message puts its own full stop after the reason, so "bad header..." is cut to "bad
    // header".
    while (!reason.empty() && reason.back() == '.')
        reason.pop_back();
    SysWatch().ErrorFmt(Tr("The file \"%s\" is damaged, and the program cannot start without it: %s. The file was left "
                           "as it is. Put it back from a backup (the start backups are in \"%s\"), or move it away to "
                           "start without what it held; then start the program again."),
                        file, reason, DirMan().Decode("$DATA$\\Backup"));
}

TOdetteInit& OdetteInit() {
    return Service<TOdetteInit>();
}

} // namespace qx5
