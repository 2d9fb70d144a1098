#pragma once

#include "oftp/line/tcp_handler_base.h"
#include "platform/net/poll_wait.h"

#include <deque>
#include <set>
#include <stop_token>
#include <thread>

namespace qx5 {

class L3TCPIPLine;

/// The handler of OFTP over TCP/IP: listens on port 3305 for calls, makes an accepted line for each and hands it to
/// the channel manager, makes outgoing lines for due jobs, and releases lines.
///
/// Threads: the listener thread accepts calls (inside the channel lock) and changes the listener state; the manager
/// thread makes and releases lines and runs `TimerProc`; `StartListening`, `StopListening` and `SetOptions` only
/// post to the listener thread, which starts with the first of them.
///
/// A listener of another line kind (TLS) derives from it: it names its type and port, and makes its own lines. It
/// calls `StopThread` in its destructor.
class TL3TCPIPMultiListen : public TOFTPTCPHandlerBase {
public:
    static constexpr int kListenPort = 3305;

    explicit TL3TCPIPMultiListen(TMainControl& manager, int port = kListenPort);
    ~TL3TCPIPMultiListen() override;
    void StopThread();

    TL3Type GetL3Type() const override { return TL3Type::l3tTCPIP; }

    std::unique_ptr<L3AbstractLine> CreateActiveLine(const NetWorkParams& partner, TGPID jobId) override;
    void ReleaseChannel(L3AbstractLine& line, TTimeoutError reason) override;
    void SetOptions(const TOdetCaps& options) override;
    void StartListening() override;
    void StopListening() override;
    void TimerProc() override;

protected:
    /// The line of an accepted call from `caller`, or none to turn the caller away; and that of an outgoing one.
    virtual std::unique_ptr<L3AbstractLine> MakeAcceptedLine(TcpSocket socket, const NetWorkParams& caller);
    virtual std::unique_ptr<L3AbstractLine> MakeActiveLine(const NetWorkParams& partner, TGPID jobId);

    /// What stands in the way of listening (the TLS listener's own certificate): a code with its text, and
    /// whether to listen all the same and show it. Tested on starting and on new options; the plain one has none.
    struct ListenFlaw {
        int code = 0;
        std::string text;
        bool mayListen = true;
    };
    virtual ListenFlaw TestBeforeListening() { return {}; }
    /// Tests again as on new options.
    void Retest() { Post(Msg::SetOptions); }

private:
    enum class Msg { StartListen, StopListen, SetOptions, Terminate };

    void Run();
    void Post(Msg message);
    bool InternalMessage(Msg message);
    void AcceptCalls();
    void CreatePassiveChannel(TcpSocket socket, const std::string& peer);
    bool Known(L3AbstractLine* line);

    TMainControl& mainControl_;
    CallerAdmission admission_;
    std::mutex connectionsMutex_;
    std::set<L3AbstractLine*> connections_; ///< every line made here and not yet released
    int listenCount_;

    std::mutex queueMutex_;
    std::deque<Msg> messages_;
    WakeEvent wake_;
    std::once_flag started_;
    std::stop_source stopping_; ///< a hand-over waiting for the channel lock gives up once it is requested
    std::thread thread_;
};

} // namespace qx5
