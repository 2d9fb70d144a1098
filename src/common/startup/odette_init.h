#pragma once

#include "common/oplog/sys_watch.h"
#include "platform/path.h"

#include <functional>
#include <list>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qx5 {

/// The exit code of a start that a damaged state file ended (EX_CONFIG of sysexits.h). Starting again cannot help, so
/// the service unit lists it under `RestartPreventExitStatus=`.
inline constexpr int kExitDamagedState = 78;

/// The stages of the program's life: three in which modules start, then those in which they stop.
enum class TZazadiZAInitState {
    oisNone,
    oisBeforeRegLoaded,
    oisRegLoaded,
    oisShowMain,
    oisBeforeShutdown,
    oisCloseMain,
    oisDestroyMain,
};

enum class TInitializationState { istNotInitialized, istInitialized, istInitFailed };

/// What a module is asked to do.
enum class InitMode {
    INITMODE_CANINIT, ///< false skips the module without an error
    INITMODE_INIT,    ///< false means that the start failed
    INITMODE_FINALIZE,
};

using TQX5InitCallback = std::function<bool(InitMode)>;

/// The callback of a module that always wants to start, and reports a failure by throwing.
TQX5InitCallback StartAndStop(std::function<void()> start, std::function<void()> stop = {});

/// A module without which the program cannot run has failed. It is in the log already.
class ECriticalModule : public ESysWatchException {
public:
    ECriticalModule(const std::string& text, std::string detail)
        : ESysWatchException(text), detail_(std::move(detail)) {}

    const std::string& Detail() const { return detail_; }

private:
    std::string detail_;
};

/// The named start-up modules. It starts each after those it depends on, and stops it before them. Main thread only.
///
/// The product's own modules have a fixed order, whatever the order of their registration. One of them that this
/// program lacks (a screen, say) counts as declining to start, so that others may name it as a dependency.
class TOdetteInit {
public:
    struct TInitListItem {
        std::string name;
        std::set<std::string> dependencies;
        std::set<std::string> dependendModules;
        TInitializationState initialized = TInitializationState::istNotInitialized;
        TQX5InitCallback initCallback;
        TZazadiZAInitState initState = TZazadiZAInitState::oisNone;
        TZazadiZAInitState finalizeState = TZazadiZAInitState::oisDestroyMain;
        bool isCritical = false;
    };

    /// Throws on misuse: a stage that is over, a wrong stop stage, a name twice, an empty dependency.
    void RegisterInitProc(std::string_view name, TZazadiZAInitState initState, TQX5InitCallback callback,
                          const std::vector<std::string>& dependencies = {},
                          TZazadiZAInitState finalizeState = TZazadiZAInitState::oisNone, bool isCritical = false);

    /// Starts, or stops, the modules of one stage. Throws `ECriticalModule`.
    void ExecuteInitOrFinalzeProcs(TZazadiZAInitState state);
    /// True when the module runs, or declined to start. Throws `ECriticalModule`, and for an unknown name.
    bool InitModule(std::string_view name);
    bool FinalizeModule(std::string_view name);

    /// Null when there is none.
    const TInitListItem* GetInitModule(std::string_view name) const;
    bool IsInitialized(std::string_view name) const;
    TZazadiZAInitState LastInitState() const { return lastInitState_; }

    /// The certificate database says that it is ready, which the end of the start waits for.
    void DoSecurityInitFinished();
    void SetOnSecurityInitFinished(std::function<void()> handler) { onSecurityInitFinished_ = std::move(handler); }

    /// A state file that the start cannot do without is damaged. Tells the operator which and what to do, and keeps
    /// it for the exit code; the file itself stays as it is.
    void ReportDamagedStateFile(const Path& file, std::string_view what);
    const std::optional<Path>& DamagedStateFile() const { return damagedStateFile_; }

private:
    TInitListItem* Find(std::string_view name);
    void Start(TInitListItem& module, std::string_view name);
    bool StartDependencies(const TInitListItem& module, std::string_view name);
    std::string FailedDependencies(const TInitListItem& module) const;

    std::list<TInitListItem> modules_;
    TZazadiZAInitState lastInitState_ = TZazadiZAInitState::oisNone;
    std::function<void()> onSecurityInitFinished_;
    std::optional<Path> damagedStateFile_;
};

TOdetteInit& OdetteInit();

} // namespace qx5
