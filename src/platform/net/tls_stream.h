#pragma once

#include "platform/net/tcp_socket.h"
#include "platform/pki/certificate.h"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qx5 {

/// What one end of a TLS connection allows and presents. The protocol versions are the library's numbers.
struct TlsStreamConfig {
    bool server = false;
    std::optional<Certificate> certificate; ///< with its private key; a client sends it only when asked
    CertificateList chain;                  ///< the issuers to send along
    /// The protocol versions allowed, by the numbers of the standards (0x0303 is TLS 1.2); empty for the library's.
    std::vector<int> versions;
    std::string cipherList;      ///< up to TLS 1.2; empty for the library's default
    std::string tls13Suites;     ///< empty for the library's default
    bool securityLevel0 = false; ///< needed for TLS 1.0 and 1.1
    std::string serverName;      ///< a client's server name indication, if any
    bool requireClientCert = false;
    /// Judges the chain that the peer presents, its own certificate first. A client always asks; a server asks only
    /// of a client that sent one.
    std::function<bool(const CertificateList& chain)> acceptPeer;
    /// Sees the encrypted bytes as they leave (`sent`) or arrive on the socket, for a trace.
    std::function<void(bool sent, std::span<const std::uint8_t> bytes)> onWire;
};

/// TLS over a connected, non-blocking socket that the caller owns and polls. Nothing here waits: each call moves
/// what it can and says whether it must be called again once the socket is ready.
class TlsStream {
public:
    enum class Step { Done, Again, Failed };

    TlsStream(int fd, const TlsStreamConfig& config);
    ~TlsStream();
    TlsStream(const TlsStream&) = delete;
    TlsStream& operator=(const TlsStream&) = delete;

    /// Goes on with the handshake.
    Step Handshake();
    bool Established() const { return established_; }
    /// `kWouldBlock` when nothing can move now; `closed` at the peer's end; another error after a TLS failure.
    SocketTransfer Read(std::span<std::uint8_t> room);
    SocketTransfer Write(std::span<const std::uint8_t> data);
    /// Bytes that the stream holds and the socket no longer signals.
    bool HasPending() const;
    /// Sends the end of the stream, without waiting for the peer's.
    void Close();

    /// "TLSv1.3", and the suite in the standard's name.
    std::string Version() const;
    std::string Cipher() const;
    /// The version in use, by the standard's number (0x0304 is TLS 1.3); 0 before the handshake.
    int VersionNumber() const;
    /// The first alert of the connection (RFC 8446, 6), whether the peer sent it, and whether it was fatal; 0 when
    /// there was none.
    int Alert() const { return alert_; }
    bool AlertFromPeer() const { return alertFromPeer_; }
    bool AlertFatal() const { return alertFatal_; }
    /// What went wrong, in the library's words.
    const std::string& ErrorText() const { return errorText_; }
    /// What the peer offered in its hello, for a server's diagnostics: the highest version (the library's number).
    int OfferedVersion() const { return offeredVersion_; }
    /// The suites that a client offered, by the standard's names, as this end has them switched on or not.
    const std::vector<std::string>& OfferedSuites() const { return offeredSuites_; }
    const std::vector<std::string>& UnsupportedSuites() const { return unsupportedSuites_; }
    /// The suites that this end offers or accepts.
    std::vector<std::string> OwnSuites() const;
    /// A server's progress in asking for the client's certificate.
    bool CertificateRequested() const { return certificateRequested_; }

    /// For the library's callbacks.
    void NoteAlert(int value, bool fromPeer, bool fatal);
    void NoteOffer(int version, std::vector<std::string> supported, std::vector<std::string> unsupported);
    void NoteCertificateRequest() { certificateRequested_ = true; }

private:
    struct Impl;
    SocketTransfer Failure(int result);

    std::unique_ptr<Impl> impl_;
    bool established_ = false;
    int alert_ = 0;
    bool alertFromPeer_ = false;
    bool alertFatal_ = false;
    int offeredVersion_ = 0;
    std::vector<std::string> offeredSuites_;
    std::vector<std::string> unsupportedSuites_;
    bool certificateRequested_ = false;
    std::string errorText_;
};

/// The error of a transfer that failed inside TLS; its alert tells why.
inline constexpr int kTlsFailure = -1;

} // namespace qx5
