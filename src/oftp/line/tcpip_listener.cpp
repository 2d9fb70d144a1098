#include "oftp/line/tcpip_listener.h"

#include "channels/channel_manager.h"
#include "channels/channel_settings.h"
#include "common/errors/fault_report.h"
#include "common/errors/network_errors.h"
#include "common/events/odette_interface.h"
#include "foundation/text.h"
#include "oftp/line/tcpip_line.h"
#include "platform/format.h"
#include "platform/network_info.h"
#include "platform/system_info.h"

namespace qx5 {
namespace {

/// Idle turns of the manager (500 ms each) between two attempts to listen again after an error: about 3 minutes.
constexpr int kListenRetryTurns = 360;

} // namespace

TL3TCPIPMultiListen::TL3TCPIPMultiListen(TMainControl& manager, int port)
    : mainControl_(manager), listenCount_(kListenRetryTurns) {
    SetListenPort(port);
    SetOwnIpAddress(ListenAddress());
}

TL3TCPIPMultiListen::~TL3TCPIPMultiListen() {
    StopThread();
}

void TL3TCPIPMultiListen::StopThread() {
    if (thread_.joinable()) {
        // Whoever ends the listener may hold the channel lock.
        stopping_.request_stop();
        Post(Msg::Terminate);
        thread_.join();
    }
}

// The listener thread

void TL3TCPIPMultiListen::Post(Msg message) {
    if (message != Msg::Terminate)
        std::call_once(started_, [this] { thread_ = std::thread([this] { Run(); }); });
    {
        const std::lock_guard lock(queueMutex_);
        messages_.push_back(message);
    }
    wake_.Signal();
}

void TL3TCPIPMultiListen::Run() {
    SetThreadName("QX5 - TCPIP listener");
    for (bool running = true; running;) {
        try {
            // After descriptors ran out the socket is left alone for a while: its waiting call would wake us at once.
            const Milliseconds pause = listenSocket_.Shortage().PauseLeft();
            const bool accepting = listenSocket_ && pause == Milliseconds(0);
            std::array<PollEntry, 2> entries{
                {{.fd = wake_.Fd(), .read = true}, {.fd = accepting ? listenSocket_.Fd() : -1, .read = true}}};
            PollFor(entries, listenSocket_ && !accepting ? pause : kWaitForever);
            if (entries[0].readable)
                wake_.Clear();
            for (;;) {
                std::optional<Msg> message;
                {
                    const std::lock_guard lock(queueMutex_);
                    if (messages_.empty())
                        break;
                    message = messages_.front();
                    messages_.pop_front();
                }
                running = InternalMessage(*message) && running;
            }
            if (running && entries[1].readable && listenSocket_)
                AcceptCalls();
        } catch (const std::exception& error) {
            DoListenError(Format("[%s], %s %s", GradeTag(error), error.what(),
                                 Tr("The listener has stopped; no OFTP calls are taken until it starts again.")),
                          0, true);
        }
    }
}

bool TL3TCPIPMultiListen::InternalMessage(Msg message) {
    using enum TListenState;
    switch (message) {
    case Msg::StartListen:
    case Msg::SetOptions: {
        const bool starting = message == Msg::StartListen;
        if (starting && ListenState() != lsStopped && ListenState() != lsError)
            return true;
        const ListenFlaw flaw = TestBeforeListening();
        if (!flaw.mayListen) {
            DoListenError(flaw.text, flaw.code, true);
            return true;
        }
        if (starting || ListenState() == lsError) {
            SetListenState(lsInitializing, "", 0);
            if (CreateListenSocket())
                DoListenWithError(flaw.text, flaw.code);
        } else if (ListenState() == lsListening || ListenState() == lsListeningWithError) {
            if (flaw.code != 0)
                DoListenWithError(flaw.text, flaw.code);
            else
                SetListenStateProperty(lsListening);
        }
        return true;
    }
    case Msg::StopListen:
        CloseListenSocket();
        SetListenState(lsStopped, "", 0);
        return true;
    case Msg::Terminate:
        CloseListenSocket();
        SetListenState(lsDisabled, "", 0);
        return false;
    }
    return true;
}

void TL3TCPIPMultiListen::AcceptCalls() {
    while (listenSocket_.Shortage().PauseLeft() == Milliseconds(0)) {
        int error = 0;
        std::string peer;
        std::optional<TcpSocket> socket = listenSocket_.Accept(error, peer);
        if (!socket) {
            // A shortage of descriptors is told once a minute, not for every caller it turns away.
            const bool shortage = listenSocket_.Shortage().PauseLeft() > Milliseconds(0);
            if (error != socket_error::kWouldBlock && (!shortage || listenSocket_.Shortage().DueForReport())) {
                OdetteInterface().ExternalError(kNoConnection,
                                                Format(Tr("Error on incoming %s connection: %s"),
                                                       L3TypeToString(GetL3Type()), TCPIPErrorToString(error)),
                                                TErrorType::etTCPIPError, error);
            }
            return;
        }
        CreatePassiveChannel(std::move(*socket), peer);
    }
}

void TL3TCPIPMultiListen::CreatePassiveChannel(TcpSocket socket, const std::string& peer) {
    // Callers who have not logged in have places of their own, bounded, so that they cost no partner a channel; a
    // caller without one is turned away before it waits for the channel lock that the partners' lines take.
    std::optional<AdmissionTicket> admission =
        admission_.Admit(peer, AdmissionLimitsFor(ConfiguredChannelCount(GetL3Type())));
    if (!admission) {
        if (const std::optional<TurnedAway> report = admission_.DueForReport())
            OdetteInterface().ExternalError(kNoConnection, TurnedAwayText(*report, L3TypeToString(GetL3Type())),
                                            TErrorType::etTCPIPError, 0);
        return;
    }
    if (!ChannelProtect().LockUnlessStopped(stopping_.get_token()))
        return; // the socket closes: we are ending
    const std::lock_guard lock(ChannelProtect(), std::adopt_lock);
    using enum TListenState;
    if (ListenState() == lsUnknown || ListenState() == lsDisabled)
        return; // the socket closes: the caller is turned away
    std::unique_ptr<L3AbstractLine> line;
    try {
        line = MakeAcceptedLine(std::move(socket), NetWorkParams{.ipAddress = peer});
    } catch (const std::system_error& error) {
        // Descriptors that ran out are told once a minute, like those that accepting found gone.
        const bool shortage = AcceptShortage::IsShortage(error.code().value());
        if (shortage)
            listenSocket_.Shortage().Pause();
        if (!shortage || listenSocket_.Shortage().DueForReport())
            OdetteInterface().ExternalError(kNoConnection, "SERVER: " + std::string(error.what()),
                                            TErrorType::etTCPIPError, error.code().value());
        return;
    } catch (const std::exception& error) {
        // A local fault, such as a full disk, turns this caller away; the listener goes on listening.
        OdetteInterface().ExternalError(kNoConnection, "SERVER: " + FaultText(error), TErrorType::etTCPIPError, 0);
        return;
    }
    if (!line)
        return; // refused by the derived listener, which reported why; the socket is closed
    // A caller from an address that holds fewer places may take this one while its caller has not logged in. Every
    // line made here is a TCP line (the TLS one is one too), which gives its place up before its queue goes.
    admission->OnEvicted([&sent = dynamic_cast<L3TCPIPLine&>(*line)] { sent.SendAway(); });
    line->TakeAdmission(std::move(*admission));
    {
        const std::lock_guard connections(connectionsMutex_);
        connections_.insert(line.get());
    }
    // The manager sets the line's refusal before its session takes the first step.
    mainControl_.AddPassiveChannel(*this, std::move(line), lock);
}

// The manager's calls

std::unique_ptr<L3AbstractLine> TL3TCPIPMultiListen::MakeAcceptedLine(TcpSocket socket, const NetWorkParams& caller) {
    return std::make_unique<L3TCPIPLine>(std::move(socket), caller, OwnNetwork());
}

std::unique_ptr<L3AbstractLine> TL3TCPIPMultiListen::MakeActiveLine(const NetWorkParams& partner, TGPID jobId) {
    return std::make_unique<L3TCPIPLine>(OwnNetwork(), jobId, partner);
}

std::unique_ptr<L3AbstractLine> TL3TCPIPMultiListen::CreateActiveLine(const NetWorkParams& partner, TGPID jobId) {
    auto line = MakeActiveLine(partner, jobId);
    const std::lock_guard lock(connectionsMutex_);
    connections_.insert(line.get());
    return line;
}

bool TL3TCPIPMultiListen::Known(L3AbstractLine* line) {
    const std::lock_guard lock(connectionsMutex_);
    return connections_.erase(line) > 0;
}

void TL3TCPIPMultiListen::ReleaseChannel(L3AbstractLine& line, TTimeoutError reason) {
    if (!Known(&line))
        return;
    ReleaseLine(dynamic_cast<L3TCPIPLine&>(line), reason, mainControl_); // the TLS line is one too
}

void TL3TCPIPMultiListen::SetOptions(const TOdetCaps& /*options*/) {
    Post(Msg::SetOptions);
}

void TL3TCPIPMultiListen::StartListening() {
    Post(Msg::StartListen);
}

void TL3TCPIPMultiListen::StopListening() {
    Post(Msg::StopListen);
}

void TL3TCPIPMultiListen::TimerProc() {
    if (ListenState() != TListenState::lsError)
        return;
    if (--listenCount_ < 1) {
        StartListening();
        listenCount_ = kListenRetryTurns;
    }
}

} // namespace qx5
