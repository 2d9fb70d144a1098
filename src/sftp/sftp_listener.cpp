#include "sftp/sftp_listener.h"

#include "channels/channel_manager.h"
#include "channels/channel_settings.h"
#include "common/errors/fault_report.h"
#include "common/events/odette_interface.h"
#include "common/oplog/sys_watch.h"
#include "platform/format.h"
#include "platform/net/listener_backoff.h"
#include "platform/system_info.h"
#include "sftp/sftp_server_connection.h"
#include "sftp/sftp_server_line.h"

namespace qx5 {
namespace {

constexpr std::chrono::milliseconds kAcceptWait{500};
/// What a caller costs: its socket and what its session waits on beside it.
constexpr int kDescriptorsEach = 2;

} // namespace

SftpListener::SftpListener(L3AbstractHandler& handler, TMainControl& manager) : handler_(handler), manager_(manager) {}

SftpListener::~SftpListener() {
    thread_.request_stop();
    if (thread_.joinable())
        thread_.join();
}

bool SftpListener::Init(int port) {
    try {
        if (LoadSFTPHostKeys().empty()) {
            handler_.SetListenState(TListenState::lsError,
                                    Tr("No authentication algorithms activated or the private keys for all activated "
                                       "algorithms are missing. Please check your SFTP server settings."),
                                    0);
            return false;
        }
        socket_.emplace(port);
        return true;
    } catch (const EListenError& error) {
        handler_.SetListenState(
            TListenState::lsError,
            error.BindFailed() ? Tr("Error binding socket to port") : Tr("Starting listener failed."), error.Code());
    } catch (const std::exception& error) {
        handler_.SetListenState(TListenState::lsError, FaultText(error), 0);
    }
    return false;
}

void SftpListener::Start() {
    thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

void SftpListener::Run(std::stop_token stop) {
    SetThreadName("QX5 - SFTPListener");
    ListenerBackoff backoff;
    while (!stop.stop_requested()) {
        try {
            AcceptCall(stop);
        } catch (const std::exception& error) {
            // Whatever fails here fails for this call only: the listener backs off and takes calls again.
            const Milliseconds wait = backoff.Failed();
            handler_.SetListenState(
                TListenState::lsError,
                Format("%s %s", Format(Tr("Fatal error in SFTP listener: [%s] %s"), GradeTag(error), error.what()),
                       ListenerRestartText(wait)),
                0);
            if (SleepFor(wait, stop))
                handler_.SetListenStateProperty(TListenState::lsListening);
        }
    }
    socket_.reset();
}

void SftpListener::AcceptCall(const std::stop_token& stop) {
    FileDescriptor accepted = socket_->Accept(kAcceptWait, stop);
    if (!accepted) {
        if (socket_->ShortageDueForReport())
            OdetteInterface().ExternalError(kNoConnection,
                                            Format(Tr("Error on incoming %s connection: %s"),
                                                   L3TypeToString(TL3Type::l3tSFTP), SysErrorMessage(EMFILE)),
                                            TErrorType::etTCPIPError, EMFILE);
        return;
    }
    // Callers who have not logged in have places of their own, and no thread beyond them.
    std::optional<AdmissionTicket> admission = admission_.Admit(
        PeerAddress(accepted.Get()),
        BoundsFor(kDescriptorsEach, AdmissionLimitsFor(ConfiguredChannelCount(TL3Type::l3tSFTP))).waiting);
    if (admission)
        HandOver(std::move(accepted), std::move(*admission), stop);
    else if (const std::optional<TurnedAway> report = admission_.DueForReport())
        OdetteInterface().ExternalError(kNoConnection, TurnedAwayText(*report, L3TypeToString(TL3Type::l3tSFTP)),
                                        TErrorType::etTCPIPError, 0);
}

void SftpListener::HandOver(FileDescriptor socket, AdmissionTicket admission, std::stop_token stop) {
    std::unique_ptr<SFTPServerLine> line;
    try {
        line = std::make_unique<SFTPServerLine>(std::move(socket));
    } catch (const std::exception& error) {
        // A local fault, such as a full disk, turns this caller away; the listener goes on listening.
        LogFault(error, FaultText(error));
        return;
    }
    // A caller from an address that holds fewer places may take this one while it has not logged in.
    admission.OnEvicted([&sent = *line] { sent.AbortConnection(); });
    line->TakeAdmission(std::move(admission));
    // Whoever stops this listener may hold the channel lock and wait for it to end: a stop drops the caller.
    if (!ChannelProtect().LockUnlessStopped(stop))
        return;
    const std::lock_guard handOver(ChannelProtect(), std::adopt_lock);
    // From here on the line is the manager's.
    manager_.AddPassiveChannel(handler_, std::move(line), handOver);
}

} // namespace qx5
