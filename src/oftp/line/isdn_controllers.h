#pragma once

#include "oftp/line/isdn_listener.h"

#include <deque>
#include <vector>

namespace qx5 {

class L3ISDNMultiController;

/// The listener of one controller among several: it listens only while fewer of its channels are kept for outgoing
/// calls than it has.
class TOneController final : public L3ISDNMultiListen {
public:
    TOneController(TMainControl& relay, const std::string& externalNumber, int controller);
    /// The listener thread calls `StartListening`: it ends before this part of the object does.
    ~TOneController() override { StopThread(); }
    void StartListening() override;
};

/// Stands between the controller listeners and the channel manager, so that the multi-controller handler sees every
/// line that is accepted or ends, and every caller.
class TMainControlRelais final : public TMainControl {
public:
    TMainControlRelais(TMainControl& main, L3ISDNMultiController& cont) : main_(main), cont_(cont) {}

    int GetFreeChannelLocked(TL3Type type) override { return main_.GetFreeChannelLocked(type); }
    bool AddPassiveChannel(L3AbstractHandler& handler, std::unique_ptr<L3AbstractLine> line,
                           ChannelLockHeld held) override;
    bool ClaimChannel(L3AbstractLine& line) override { return main_.ClaimChannel(line); }
    /// Retries the job at once when the network had no channel free (Q.850 cause 34, as 34A2 hexadecimal).
    void RemoveChannel(L3AbstractLine& line, bool immediatelyRetry) override;
    void StartDeallocateLine(L3AbstractLine& line) override { main_.StartDeallocateLine(line); }
    void LineTimeout(L3AbstractLine& line, TTimeoutError reason) override { main_.LineTimeout(line, reason); }
    /// Refuses a caller who called again within `kDoubleCallDelay`; the manager decides on the others.
    bool ISDNCheckVIPCaller(TL3Type type, const std::string& caller, const std::string& called,
                            ChannelLockHeld held) override;

private:
    TMainControl& main_;
    L3ISDNMultiController& cont_;
};

/// The ISDN handler of a machine with several controllers: one listener on each controller in use, outgoing calls
/// tried on them in the order of their priorities.
///
/// Threads: as a single listener's. Every entry but `ReleaseChannel` runs inside the channel lock, and so do the
/// relay's calls from the controller listeners' steps; `ReleaseChannel` and the end of a line (`LineEnded`, from a
/// listener's release) take it themselves. The list of lines and the recent callers are only touched under it.
class L3ISDNMultiController final : public L3AbstractOFTPListen {
public:
    static constexpr std::chrono::seconds kDoubleCallDelay{3};
    static constexpr std::uint16_t kNoChannelAvailable = 0x34A2;

    L3ISDNMultiController(TMainControl& manager, const std::string& externalNumber);
    ~L3ISDNMultiController() override;

    TL3Type GetL3Type() const override { return TL3Type::l3tISDN; }
    /// The usable channels of the controllers in use.
    std::optional<int> ChannelLimit() const override;
    std::unique_ptr<L3AbstractLine> CreateActiveLine(const NetWorkParams& partner, TGPID jobId) override;
    void ReleaseChannel(L3AbstractLine& line, TTimeoutError reason) override;
    void SetListenState(TListenState state, const std::string& text, int code) override;
    void SetOptions(const TOdetCaps& options) override;
    void StartListening() override;
    void StopListening() override;
    void SetOwnNumber(const std::string& number);

    /// The controller listeners, in the order outgoing calls try them.
    const std::vector<std::unique_ptr<TOneController>>& Controllers() const { return conList_; }

private:
    friend class TMainControlRelais;
    struct TAllocatedLine {
        L3AbstractLine* line;
        TOneController* controller;
        bool incoming;
    };
    struct TIncomingCall {
        std::string number;
        SteadyTime time;
    };

    void BuildControllerList();
    TOneController* ListenerOf(const L3AbstractLine& line) const;
    void LineAccepted(L3AbstractHandler& handler, L3AbstractLine& line, ChannelLockHeld held);
    /// Whether the line ended because the network had no channel free. Outside the channel lock.
    bool LineEnded(L3AbstractLine& line);
    bool RepeatedCall(const std::string& caller, ChannelLockHeld held);
    void DebugOut(std::string_view header, const TOneController* listener = nullptr) const;

    TMainControl& mainControl_;
    std::string numberClear_;
    TMainControlRelais relaisControl_;
    std::unique_ptr<TOneController> default_; ///< until the list is built
    std::vector<std::unique_ptr<TOneController>> conList_;
    std::vector<TAllocatedLine> allocLines_;
    std::deque<TIncomingCall> inCalls_;
    bool isInit_ = false;
    bool debug_ = false;
};

} // namespace qx5
