#pragma once

#include "common/settings/setting.h"
#include "platform/clock.h"
#include "platform/main_loop.h"
#include "transferlog/cache_reader.h"
#include "transferlog/protocol_writer.h"

#include <deque>

namespace qx5 {

/// The days for which the screens show a job that has ended.
inline constexpr Setting<int> kStatusCleanUp{"Odette|Log|StatusCleanUp", 14};

/// Keeps the screens' copy of the transfer protocol, which holds only the last days, and is the screen module
/// "ProtocolWindow": it sends each event as it happens, and on request replays the file the same way.
/// Main thread only.
class TProtocolCache final : private TOdetteInterfaceServer {
public:
    TProtocolCache();
    ~TProtocolCache() override;
    TProtocolCache(const TProtocolCache&) = delete;
    TProtocolCache& operator=(const TProtocolCache&) = delete;

    /// Drops what is older than `kStatusCleanUp` allows. It runs by itself every six hours.
    void CleanUp();
    /// Asks for a replay, which follows from the main loop.
    void DoReReadProtocol(int connectionID = 0);
    void SetMessageWindow(MessageWindow window) { window_ = std::move(window); }

private:
    struct TCacheFunctionCall {
        int connectID;
    };
    /// A replay goes in slices, so that the main loop runs between them. It shows the file as it stood at its
    /// start; the live events that come meanwhile wait and follow it, so the screen sees them as it would have
    /// live.
    struct TReplay {
        int connectionID;
        std::int64_t next;
        std::int64_t end;
        TCacheReader reader;
        bool read = false; ///< all slices done
    };

    bool DoFunction(TSimpleParams& params) override;
    EventOrigin Origin() const override { return inSlice_ ? replay_->reader.Current() : CurrentEventOrigin(); }
    void ReReadProtocol(int connectionID);
    void ReplaySlice();
    TQXProtocolWriter& Writer();

    const Path file_;
    TOdetteInterfaceServer liveServer_{kOdetteInterfaceModule, true};
    const TScreenEvents screen_ = Handlers();
    MessageWindow window_;
    std::optional<TQXProtocolWriter> writer_;
    std::optional<TReplay> replay_;
    std::deque<int> waitingReplays_; ///< their screens
    bool inSlice_ = false;
    MainLoop::TimerId nextSlice_ = 0;
    SteadyTime lastCleanUp_ = SteadyNow();
    ModuleRegistration writerModule_;
    ModuleRegistration screenModule_;
};

/// Null while the module "PROTCACHE" is stopped.
TProtocolCache* ProtCache();

} // namespace qx5
