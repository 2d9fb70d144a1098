#pragma once

#include "common/events/odette_interface.h"
#include "common/screens/screen_interface.h"

namespace qx5 {

/// The module of the live engine events, and that of the transfer protocol, which can also be replayed.
inline constexpr std::string_view kOdetteInterfaceModule = "OdetteInterface";
inline constexpr std::string_view PR_ModuleName = "ProtocolWindow";
/// The function of `PR_ModuleName` that asks for a replay.
inline constexpr int PR_ReadCache = 0;

/// The transmission that an event belongs to.
struct EventOrigin {
    int connection = 0;
    TGPID jobId = 0;
    std::string keyCode;
    std::string fileKeyCode;
    DateTime time;
};

/// That of the engine event that is being delivered.
EventOrigin CurrentEventOrigin();

/// Turns engine events into numbered screen events. `TOdetteInterfaceClient` is its other half.
class TOdetteInterfaceServer : public TActionModule {
public:
    /// With `useInterface` it listens to the engine; without, its owner calls `Handlers`.
    TOdetteInterfaceServer(std::string_view moduleName, bool useInterface);
    ~TOdetteInterfaceServer() override { iSysAction().RemoveModule(scrModID_); }
    TOdetteInterfaceServer(const TOdetteInterfaceServer&) = delete;
    TOdetteInterfaceServer& operator=(const TOdetteInterfaceServer&) = delete;

    bool DoFunction(TSimpleParams&) override { return false; }
    /// Each sends its event to the screens.
    TScreenEvents Handlers();

protected:
    virtual EventOrigin Origin() const { return CurrentEventOrigin(); }

    /// While held, events wait, in order, and go out with `ReleaseEvents`.
    void HoldEvents(bool hold) { holding_ = hold; }
    void ReleaseEvents();

    int connID_ = kAllScreens; ///< where the events go

private:
    /// An event's own slots. The integers start at slot 2, behind the connection's and the job's id.
    struct Slots {
        std::vector<std::int64_t> ints;
        std::vector<std::string> strs;
        std::optional<DateTime> fileTime;
    };

    void Send(EngineEvent event, const Slots& slots = {}, std::optional<TGPID> jobId = {});
    void AddConnectionHandlers(TScreenEvents& handlers);
    void AddFileHandlers(TScreenEvents& handlers);

    const int scrModID_;
    ModuleRegistration engineModule_;
    bool holding_ = false;
    std::vector<std::pair<TSimpleParams, int>> held_; ///< with their screen
};

} // namespace qx5
