#pragma once

#include "common/events/odette_interface.h"
#include "common/oplog/sys_watch.h"

#include <mutex>

namespace qx5 {

/// Why the program cannot run.
struct StartFailure {
    std::string message;
    std::string detail;
};

/// Drives the engine through the stages of its start and its stop. Main thread only.
///
/// The start has two steps that the caller runs, and goes on from the main loop; it is finished when the modules, the
/// certificate database and the listeners have all reported.
class StartSequence {
public:
    struct Handlers {
        std::function<void()> onStarted;                   ///< the stages have run
        std::function<void()> onFinished;                  ///< and everybody has reported
        std::function<void(const StartFailure&)> onFailed; ///< from the main loop
    };

    explicit StartSequence(Handlers handlers);
    ~StartSequence();

    std::optional<StartFailure> CreateMainBeforeReg();
    std::optional<StartFailure> CreateMainAfterReg();
    /// The two steps of the stop. They also clear up after a start that failed half-way.
    void CloseMain();
    void DestroyMain();

    /// The errors of the start, each as "[where] what".
    std::vector<std::string> InitErrors() const;

private:
    void RegLoaded();
    void ShowMain();
    void DoListenStateChange(const ListenStateInfo& listener);
    void FinishAllInit();
    /// `logged`: the error stands in the log already.
    void NoteError(std::string_view where, std::string_view text, bool logged);
    std::vector<std::string> UnloggedErrors() const;

    const Handlers handlers_;
    TL3TypeSet channelWait_;
    bool modulesStarted_ = false;
    bool securityFinished_ = false;
    bool allFinished_ = false;

    mutable std::mutex mutex_;
    struct InitError {
        std::string text;
        bool logged = false;
    };
    std::vector<InitError> initErrors_;

    std::vector<Subscription> errorHooks_;
    ModuleRegistration module_;
};

} // namespace qx5
