#pragma once

#include "platform/date_time.h"
#include "platform/error.h"
#include "platform/file_descriptor.h"
#include "platform/net/accept_shortage.h"
#include "platform/net/caller_admission.h"
#include "platform/net/listener_faults.h"
#include "platform/net/poll_wait.h"
#include "platform/pki/certificate.h"
#include "platform/stream.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qx5 {

/// A connection that failed, timed out or broke a limit. `TimedOut` and `Limit` tell the cases that a caller
/// reports in its own words.
class EHttpServerError : public Exception {
public:
    enum class Kind { Network, Tls, TimedOut, Limit, BadRequest, Cancelled };
    EHttpServerError(const std::string& text, Kind kind, int code = 0) : Exception(text), kind_(kind), code_(code) {}
    Kind GetKind() const { return kind_; }
    /// The system's or the TLS library's number, when there is one.
    int Code() const { return code_; }

private:
    Kind kind_;
    int code_;
};

/// The `Code` of a `BadRequest` whose request line holds no blank at all: no request, whatever else it may be.
inline constexpr int kRequestLineWithoutBlank = -1;

using HttpFields = std::vector<std::pair<std::string, std::string>>;

/// What the server side of a TLS connection allows. The protocol versions are OpenSSL's numbers.
struct TlsServerConfig {
    explicit TlsServerConfig(Certificate own) : certificate(std::move(own)) {}

    Certificate certificate; ///< with its private key
    CertificateList chain;   ///< the issuers to send along
    int minVersion = 0;      ///< e.g. TLS1_2_VERSION; 0 for the library's lowest
    int maxVersion = 0;
    std::string cipherList;      ///< up to TLS 1.2; empty for the library's default
    std::string tls13Suites;     ///< empty for the library's default
    bool securityLevel0 = false; ///< needed for TLS 1.0 and 1.1
    /// Asks the client for a certificate, and judges it with the chain it sent, its own first. Without it, none is
    /// asked for.
    std::function<bool(const CertificateList& chain)> acceptClient;
};

/// The head of a request, as it arrived.
struct HttpRequestHead {
    std::string method;
    std::string target;
    int version = 11; ///< 10 for HTTP/1.0, 11 for HTTP/1.1
    HttpFields fields;
    std::optional<std::int64_t> contentLength; ///< none for a chunked body or none at all
    bool hasBody = false;

    /// The first value of the field, whose name does not count case; empty when there is none.
    std::string Field(std::string_view name) const;
    /// "Name: value" lines joined by CR LF, each ended by one.
    std::string FieldText() const;
};

/// An answer with a small body.
struct HttpAnswer {
    int status = 200;
    HttpFields fields;
    std::string body;
};

/// The limits of one connection. A request that exceeds one is refused and the connection closed.
struct HttpServerLimits {
    Milliseconds idle = std::chrono::seconds(30); ///< the longest wait for the next bytes
    /// The longest time for a whole head, against trickling; the first one, with the TLS handshake, counts from the
    /// connection.
    Milliseconds headDeadline = std::chrono::seconds(60);
    std::size_t maxHeadBytes = 64 * 1024;
    std::int64_t maxBodyBytes = std::int64_t{1} << 40;
};

/// What the TLS handshake agreed on.
struct TlsSessionInfo {
    std::string version;   ///< "TLSv1.3"
    int versionNumber = 0; ///< the standard's, 0x0304 for TLS 1.3
    std::string cipher;
    CertificateList clientChain;
    /// The client's highest version and its offered suites, by their library names, as its hello said: those that
    /// the server has switched on, and the others. Known also after a failed handshake.
    int clientMaxVersion = 0;
    std::vector<std::string> offeredSuites;
    std::vector<std::string> unsupportedSuites;
    bool certificateRequested = false; ///< the server asked the client for its certificate
    bool certificateReceived = false;  ///< and the client sent one
};

/// The server end of one HTTP/1.1 connection on an accepted socket, plain or over TLS: bounded heads, bodies by
/// Content-Length or chunked, "100-continue", and time-outs on every wait. Calls block; `Cancel` ends a wait from
/// another thread. One request after another may be read on it.
class HttpServerConnection {
public:
    /// Owns the socket from the start: when it cannot be made, the socket is closed all the same. A null `tls` serves
    /// plain HTTP.
    HttpServerConnection(FileDescriptor socket, const std::shared_ptr<const TlsServerConfig>& tls,
                         HttpServerLimits limits = {});
    ~HttpServerConnection();
    HttpServerConnection(const HttpServerConnection&) = delete;
    HttpServerConnection& operator=(const HttpServerConnection&) = delete;

    /// The TLS handshake, or nothing for plain HTTP.
    void Handshake();
    const TlsSessionInfo& Session() const;
    std::string RemoteAddress() const;
    /// Whether the client has closed its end or the connection broke; it does not wait, nor read.
    bool PeerGone() const;

    /// The caller's place among those that have not sent a request yet: free again once the first head has come, or
    /// when the connection ends.
    void HoldAdmission(AdmissionTicket ticket);
    /// The next request's head; none when the client closed the connection before one began.
    std::optional<HttpRequestHead> ReadHead();
    /// Reads the body of the request whose head was read last into `body`, asking for it with "100 Continue" when
    /// the client waits for that. Gives the number of bytes.
    std::int64_t ReadBody(Sink& body);
    /// Takes what is left of the last request's body and drops it, for at most `within`: a client that sends its
    /// whole body before it reads finds the answer that was written, where a connection closed on unread bytes is
    /// reset, answer and all (RFC 9112, 9.6). Nothing when the body was read, or when the client waits for "100
    /// Continue". Errors do not count.
    void DiscardBody(Milliseconds within);
    /// Answers with `answer`, its body taken over rather than copied when it is handed over.
    void Answer(HttpAnswer answer);
    /// Answers with the head of `answer` and a body read from `body`: `size` bytes, or chunked when it is none.
    void Answer(const HttpAnswer& answer, Source& body, std::optional<std::int64_t> size);
    /// Whether bytes that no head announced wait after the last head, or come within `wait`.
    bool BytesWaiting(Milliseconds wait);
    /// Ends TLS and the connection; errors do not count.
    void Close();
    /// From any thread: the current or next wait fails at once with `Cancelled`.
    void Cancel();
    /// From any thread, without waiting: cancels a plain connection whose place waits for its first head, unless that
    /// head has come whole, read or still waiting in the socket; false then, and it goes on. Over TLS, whose head no
    /// one sees before the handshake, it cancels. True when it cancelled.
    bool SendAway();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// A listening TCP socket. `Accept` waits at most `wait` and gives no socket when nothing came.
class HttpListener {
public:
    /// Binds to the address (empty for every one) and the port; throws `EOSError` with the system's number.
    HttpListener(const std::string& address, int port);
    ~HttpListener();
    HttpListener(const HttpListener&) = delete;
    HttpListener& operator=(const HttpListener&) = delete;

    /// While descriptors are short, waits and gives -1 (see `AcceptShortage`). A signal of `wake` ends the wait
    /// early, without a socket.
    FileDescriptor Accept(Milliseconds wait, const WakeEvent* wake = nullptr);
    int Port() const { return port_; }
    /// Failures that a test makes its steps meet.
    void SetFaults(std::shared_ptr<ListenerFaults> faults) { faults_ = std::move(faults); }
    /// Whether a shortage of descriptors turned callers away since it was last asked; once a minute at most.
    bool ShortageDueForReport() { return shortage_.DueForReport(); }

private:
    int fd_ = -1;
    int port_ = 0;
    AcceptShortage shortage_;
    std::shared_ptr<ListenerFaults> faults_;
};

} // namespace qx5
