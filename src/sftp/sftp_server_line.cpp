/*
 * Runs one SFTP server connection on its own thread and ties its life to that of the line object.
 * `Start` launches `Run`, which loads the host keys, moves the socket into an SSH session and lets
 * `SftpServerConnection` do the work. Other threads end it through `AbortConnection` or
 * `DisconnectCall`; `mutex_` guards the handover of the socket, so that `Interrupt` reaches
 * whichever object holds it.
 */
#include "sftp/sftp_server_line.h"

#include "common/errors/fault_report.h"
#include "common/events/odette_interface.h"
#include "common/product/version.h"
#include "common/settings/settings.h"
#include "platform/format.h"
#include "platform/net/blocking_tcp.h"
#include "platform/system_info.h"
#include "sftp/sftp_server_connection.h"
#include "sftp/sftp_settings.h"

#include <sys/socket.h>

namespace qx5 {

SFTPServerLine::SFTPServerLine(FileDescriptor socket)
    : params_(TL3Type::l3tSFTP, 0, {}, PeerAddress(socket.Get()), true), socket_(std::move(socket)) {
    BeginConnection(params_);
}

SFTPServerLine::~SFTPServerLine() {
    // Before anything goes: a caller who takes the place must find no line to send away.
    ReleaseAdmission();
    // Joins the thread first, so `Run` reports nothing more once the closing events below go out.
    DisconnectCall();
    auto& events = OdetteInterface();
    // Received files are handed on when the session has ended, which the modules learn from this.
    events.ExpectPostProc(ConnId());
    events.ConnectionClosed(ConnId(), ConnSuccess());
    events.PostProcFinished(ConnId(), true);
}

void SFTPServerLine::Start(TMainControl& manager) {
    // The thread keeps references to this line and to the manager, so both must outlive it.
    thread_ = std::jthread([this, &manager](std::stop_token stop) { Run(stop, manager); });
}

void SFTPServerLine::Interrupt() {
    const std::lock_guard lock(mutex_);
    if (ssh_)
        ssh_->Interrupt();
    else if (socket_)
        ::shutdown(socket_.Get(), SHUT_RDWR);
}

void SFTPServerLine::AbortConnection() {
    // The stop is requested before the socket is woken, so the thread finds it set and does not
    // take the broken connection for an error.
    thread_.request_stop();
    Interrupt();
}

void SFTPServerLine::TimerProc() {
    if (!LoginOverdue())
        return;
    ReleaseAdmission();
    OdetteInterface().InternalError(ConnId(), Tr("Closing connection due to inactivity."), ErrorClass::Error,
                                    InternalErrors::TimeoutError);
    AbortConnection();
}

void SFTPServerLine::DisconnectCall() {
    // Set before the abort, so that `Run` sees it on its way out and leaves the release to the
    // caller.
    releasing_ = true;
    AbortConnection();
    // A thread cannot join itself, so a call from the session's own thread only asks for the end.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

void SFTPServerLine::Run(std::stop_token stop, TMainControl& manager) {
    SetThreadName(Format("QX5 - SFTPServerLine (JobID:%s)", GPIDToString(params_.jHandle)));
    auto& events = OdetteInterface();
    try {
        std::vector<SshKey> keys = LoadSFTPHostKeys();
        if (keys.empty()) {
            events.InternalError(ConnId(),
                                 Tr("No authentication algorithms activated or the private keys for all activated "
                                    "algorithms are missing. Please check your SFTP server settings."),
                                 ErrorClass::Error, InternalErrors::LineThreadExcept);
        } else {
            const int timeout = Settings().Get(kSFTPServerTimeout);
            std::unique_ptr<SshServerSession> ssh;
            {
                const std::lock_guard lock(mutex_);
                ssh = std::make_unique<SshServerSession>(std::move(socket_), std::move(keys),
                                                         Format(kSSHSoftwareName, ProductVersion().ToString()),
                                                         std::chrono::seconds(std::max(timeout, 0)));
                ssh_ = ssh.get();
            }
            // An abort during the loading of the keys found no session to interrupt; its stop
            // request is noticed here.
            if (!stop.stop_requested())
                SftpServerConnection(*this, params_, manager).Run(*ssh, stop);
            const std::lock_guard lock(mutex_);
            ssh_ = nullptr;
        }
    } catch (const std::exception& error) {
        events.InternalError(
            ConnId(),
            Format("%s %s", Format(Tr("Fatal error in SFTP server line: [%s] %s"), GradeTag(error), error.what()),
                   Tr("The connection is closed.")),
            ErrorClass::Error);
    }
    {
        // Under the lock that `Interrupt` takes, so that it never shuts down a number that is another's by then.
        const std::lock_guard lock(mutex_);
        // Matters when no session took the socket over, for instance because no host key could be
        // loaded.
        socket_.Close();
    }
    // A line that the manager releases already is not handed back again.
    if (!releasing_)
        manager.StartDeallocateLine(*this);
}

} // namespace qx5
