#pragma once

#include "oftp/capi/capi_handle.h"
#include "oftp/line/abstract_oftp_line.h"
#include "oftp/line/isdn_line.h"
#include "platform/net/caller_admission.h"

#include <deque>
#include <set>
#include <stop_token>
#include <thread>

namespace qx5 {

/// The handler of OFTP over ISDN on one controller: listens there for calls to the own number, hands each accepted
/// call to a line of its own (which keeps the registration the call came on, while the listener registers anew),
/// makes the lines of outgoing calls, and releases lines.
///
/// Threads: the listener thread waits in CAPI and runs each step inside the channel lock. Every entry but
/// `ReleaseChannel` is called inside the same lock (by the manager, as `L3AbstractHandler` says, or by the listener's
/// own step); `ReleaseChannel` is called outside it, since the release waits for the line's thread, and takes the
/// lock itself for the lists and to listen again. So the lists of lines and the listener's registration are only
/// touched under it.
class L3ISDNMultiListen : public L3AbstractOFTPListen {
public:
    /// `ownNumber` is the number answered to, `externalNumber` the own X.25 address.
    L3ISDNMultiListen(int controller, TMainControl& manager, const std::string& ownNumber,
                      const std::string& externalNumber);
    ~L3ISDNMultiListen() override;

    TL3Type GetL3Type() const override { return TL3Type::l3tISDN; }
    /// The B channels of the controller.
    std::optional<int> ChannelLimit() const override;
    std::unique_ptr<L3AbstractLine> CreateActiveLine(const NetWorkParams& partner, TGPID jobId) override;
    void ReleaseChannel(L3AbstractLine& line, TTimeoutError reason) override;
    void SetOptions(const TOdetCaps& options) override;
    /// Listens when the manager has a free ISDN channel, else stops.
    void StartListening() override;
    void StopListening() override;
    virtual void SetOwnNumber(const std::string& number);

    int Controller() const { return contr_; }
    /// The registration reported a fatal error: no more calls are taken here.
    bool Failed() const { return fatalError_; }

protected:
    TMainControl& Manager() const { return mainControl_; }
    /// Ends the listener thread and waits for it. A class that overrides what the thread calls ends it in its own
    /// destructor, before its part of the object is gone.
    void StopThread();

private:
    void Run();
    /// One message of the listener's registration.
    void MainProcThread(ChannelLockHeld held);
    void CallOffered(const oftp::CapiMessage& message, ChannelLockHeld held);
    void CreatePassiveChannel(const oftp::CapiMessage& indication, const NetWorkParams& caller, ChannelLockHeld held);
    std::unique_ptr<oftp::CapiHandle> NewRegistration() const;
    void Listen(std::uint32_t cipMask);

    TMainControl& mainControl_;
    int contr_;
    std::uint16_t b2Protocol_;
    std::unique_ptr<oftp::CapiHandle> capi_;
    CallerAdmission admission_;
    std::set<L3AbstractLine*> connections_;
    ConnectStates cState_ = ConnectStates::noConnect;
    bool cUseAllNumbers_ = false;
    std::uint32_t listenMask_ = 0; ///< of the last LISTEN_REQ
    std::atomic<bool> fatalError_ = false;
    std::atomic<bool> terminated_ = false;
    std::stop_source stopping_;
    std::thread thread_;
};

} // namespace qx5
