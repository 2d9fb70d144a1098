#include "oftp/line/server_chain.h"

#include "platform/net/poll_wait.h"
#include "platform/net/tls_stream.h"
#include "platform/network_info.h"

#include <array>

namespace qx5 {
namespace {

/// The longest a fetch may take, so that a server that never answers does not keep the thread.
constexpr auto kFetchLimit = std::chrono::seconds(60);

} // namespace

bool AwaitSocket(const TcpSocket& socket, bool write, FetchDeadline deadline, const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        std::array<PollEntry, 1> entries{PollEntry{.fd = socket.Fd(), .read = !write, .write = write}};
        PollFor(entries, std::min(left, std::chrono::milliseconds(500)));
        if (entries[0].readable || entries[0].writable || entries[0].failed)
            return true;
    }
    return false;
}

void FetchServerChain(const std::string& host, int port, const std::stop_token& stop, const PlainPrelude& prelude,
                      CertificateFetchListener& listener) {
    const auto deadline = std::chrono::steady_clock::now() + kFetchLimit;
    auto fail = [&listener](TErrorType type, int code) { listener.FetchFailed(type, code); };
    const ResolvedAddress resolved = ResolveIPv4(host, stop);
    if (resolved.error != 0)
        return fail(TErrorType::etTCPIPError, resolved.error);
    int error = 0;
    TcpSocket socket = TcpSocket::Open(error);
    if (!socket)
        return fail(TErrorType::etTCPIPError, error);
    error = socket.StartConnect(resolved.address, port);
    if (error == socket_error::kWouldBlock) {
        if (!AwaitSocket(socket, true, deadline, stop))
            return fail(TErrorType::etTCPIPError, socket_error::kTimedOut);
        error = socket.ConnectResult();
    }
    if (error == 0 && prelude)
        error = prelude(socket, deadline, stop);
    if (error != 0)
        return fail(TErrorType::etTCPIPError, error);

    // Every version and suite that the library knows: whatever the server speaks, its certificate is wanted.
    CertificateList chain;
    TlsStreamConfig config{.versions = {0x0301, 0x0302, 0x0303, 0x0304},
                           .cipherList = "ALL:@SECLEVEL=0",
                           .securityLevel0 = true,
                           .serverName = host != resolved.address ? host : std::string(),
                           .acceptPeer = [&chain](const CertificateList& presented) {
                               chain = presented;
                               return false; // the handshake ends here, with the chain in hand
                           }};
    TlsStream stream(socket.Fd(), config);
    for (;;) {
        const TlsStream::Step step = stream.Handshake();
        if (step != TlsStream::Step::Again)
            break;
        if (!AwaitSocket(socket, false, deadline, stop))
            break;
    }
    if (!chain.empty())
        return listener.CertificateReceived(chain);
    if (stream.Alert() != 0)
        return fail(TErrorType::etSSLError, stream.Alert());
    fail(TErrorType::etTCPIPError, socket_error::kConnectionAborted);
}

} // namespace qx5
