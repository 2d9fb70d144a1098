#include "oftp/line/tcp_handler_base.h"

#include "common/errors/network_errors.h"
#include "foundation/text.h"
#include "platform/format.h"
#include "platform/network_info.h"

#include <sys/socket.h>

namespace qx5 {
namespace {

/// Calls that wait to be accepted. As long as the system allows, like the other listeners: while callers flood the
/// port, a short queue is full whenever a partner's call comes, which then waits a second or more for its
/// connection request to be sent again.
constexpr int kBacklog = SOMAXCONN;

std::string StepText(const std::string& step) {
    if (step == "socket")
        return Tr("Error creating listen socket");
    if (step == "bind")
        return Tr("Error binding socket to port");
    return Tr("Error starting listener");
}

} // namespace

bool TOFTPTCPHandlerBase::CreateListenSocket() {
    if (listenSocket_)
        return true;
    std::string failedStep;
    const int error = listenSocket_.Listen(ListenAddress(), GetListenPort(), kBacklog, failedStep);
    if (error != 0) {
        DoListenError(StepText(failedStep), error, true);
        return false;
    }
    SetListenState(TListenState::lsListening, "", 0);
    return true;
}

void TOFTPTCPHandlerBase::DoListenError(const std::string& text, int error, bool closeSocket) {
    if (closeSocket)
        CloseListenSocket();
    SetListenState(TListenState::lsError,
                   error < 1 ? text : Format("%s: %s", text, TCPIPErrorToString(error, GetListenPort())), error);
}

void TOFTPTCPHandlerBase::DoListenWithError(const std::string& text, int error) {
    if (!listenSocket_ || error == 0)
        return;
    SetListenState(TListenState::lsListeningWithError,
                   error < 0 ? text : Format("%s: %s", text, TCPIPErrorToString(error, GetListenPort())), error);
}

} // namespace qx5
