/*
 * Obtains a TLS server's certificate chain by starting a handshake and breaking it off as soon as
 * the certificates are presented. Fetch resolves the host, connects, runs the optional prelude and
 * steps the handshake; connect, prelude and handshake are given one common deadline, not one each.
 * FetchServerChain turns the result, or an exception, into a call of the listener.
 */
#include "oftp/line/server_chain.h"

#include "common/errors/fault_report.h"
#include "platform/file_descriptor.h"
#include "platform/format.h"
#include "platform/net/tls_stream.h"
#include "platform/network_info.h"

namespace qx5 {

bool AwaitSocket(const TcpSocket& socket, bool write, FetchDeadline deadline, const std::stop_token& stop) {
    // Rounded up, so that a remainder of 0.3 ms still becomes a wait of 1 ms and only a deadline
    // that has been reached counts as none left.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
        return false;
    const WaitResult result = write ? WaitWritable(socket.Fd(), left, stop) : WaitReadable(socket.Fd(), left, stop);
    return result == WaitResult::Ready;
}

namespace {

/// The longest a fetch may take, so that a server that never answers does not keep the thread.
constexpr auto kFetchLimit = std::chrono::seconds(60);

/// The chain, or else why there is none.
struct FetchOutcome {
    CertificateList chain;
    TErrorType type = TErrorType::etNoError;
    int code = 0;
};

FetchOutcome Fail(TErrorType type, int code) {
    return {.chain = {}, .type = type, .code = code};
}

FetchOutcome Fetch(const std::string& host, int port, const std::stop_token& stop, const PlainPrelude& prelude) {
    const auto deadline = std::chrono::steady_clock::now() + kFetchLimit;
    const ResolvedAddress resolved = ResolveIPv4(host, stop);
    if (resolved.error != 0)
        return Fail(TErrorType::etTCPIPError, resolved.error);
    int error = 0;
    TcpSocket socket = TcpSocket::Open(error);
    if (!socket)
        return Fail(TErrorType::etTCPIPError, error);
    error = socket.StartConnect(resolved.address, port);
    // The connect is still under way. The socket turns writable once the attempt is settled, for
    // success and failure alike, and ConnectResult tells which.
    if (error == socket_error::kWouldBlock) {
        if (!AwaitSocket(socket, true, deadline, stop))
            return Fail(TErrorType::etTCPIPError, socket_error::kTimedOut);
        error = socket.ConnectResult();
    }
    if (error == 0 && prelude)
        error = prelude(socket, deadline, stop);
    if (error != 0)
        return Fail(TErrorType::etTCPIPError, error);

    // Every version and suite that the library knows: whatever the server speaks, its certificate is wanted.
    CertificateList chain;
    // A host equal to its resolved address was given as an IPv4 address, which TLS does not allow
    // as a server name, so the name is then left empty.
    TlsStreamConfig config{.versions = {0x0301, 0x0302, 0x0303, 0x0304},
                           .cipherList = "ALL:@SECLEVEL=0",
                           .securityLevel0 = true,
                           .serverName = host != resolved.address ? host : std::string(),
                           .acceptPeer = [&chain](const CertificateList& presented) {
                               // Written through a reference, so the chain must be declared before
                               // the stream and outlive its handshake.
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
    // The chain decides, not how the handshake ended: refusing the peer makes the handshake fail
    // on purpose, and that failure is the normal end here.
    if (!chain.empty())
        return {.chain = std::move(chain)};
    // Without a chain, an alert is the most telling reason; a timeout, a stop or a lost connection
    // during the handshake is reported as an aborted connection.
    if (stream.Alert() != 0)
        return Fail(TErrorType::etSSLError, stream.Alert());
    return Fail(TErrorType::etTCPIPError, socket_error::kConnectionAborted);
}

} // namespace

void FetchServerChain(const std::string& host, int port, const std::stop_token& stop, const PlainPrelude& prelude,
                      CertificateFetchListener& listener) {
    FetchOutcome outcome;
    try {
        outcome = Fetch(host, port, stop, prelude);
    } catch (const std::exception& error) {
        // This runs on a fetcher's own thread, where an exception would end the program.
        ReportFault(error, Tr("The server's certificate chain is not fetched."));
        outcome = Fail(TErrorType::etTCPIPError, socket_error::kConnectionAborted);
    }
    // Fetch returns a chain only when it is not empty, so emptiness alone marks a failure. The
    // listener is called outside the try block, so that an exception from CertificateReceived
    // cannot lead to a second call through FetchFailed.
    if (!outcome.chain.empty())
        listener.CertificateReceived(outcome.chain);
    else
        listener.FetchFailed(outcome.type, outcome.code);
}

} // namespace qx5
