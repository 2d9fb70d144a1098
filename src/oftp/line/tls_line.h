#pragma once

#include "oftp/line/tcpip_line.h"
#include "oftp/line/tls_certificate_check.h"
#include "platform/net/tls_stream.h"

#include <memory>
#include <mutex>

namespace qx5 {

/// The own TLS certificate with its key and issuers, validated when it changes rather than for every call; its end of
/// validity is still checked each time. For any thread.
class OwnTlsCertificate {
public:
    /// What is wrong with the own TLS certificate, with its text.
    struct Flaw {
        /// The numbers are the code of the listener's state, as screens and the monitor show it.
        enum class Code : int {
            none = 0,
            notChosen = -1,       ///< no own certificate for TLS is chosen
            notInStore = -2,      ///< the chosen one is not in the certificate store
            keyInaccessible = -3, ///< its private key cannot be used
            issuersMissing = -4,
            expired = -5,
            invalid = -6,
            loadFailed = -9, ///< loading it failed; the text tells why
        };

        Code code = Code::none;
        std::string text;

        /// There is a certificate to present, flawless or with its issuers missing, expired or invalid.
        bool Presentable() const {
            using enum Code;
            return code == none || code == issuersMissing || code == expired || code == invalid;
        }
        /// The code as the listener's state carries it.
        int Number() const { return static_cast<int>(code); }
    };

    /// None when there is no usable one; `chain` gets its issuers.
    std::optional<Certificate> Get(CertificateList& chain);
    /// Tests the certificate as it stands now.
    Flaw Test();

private:
    void Refresh();
    void Load();

    std::mutex mutex_;
    bool loaded_ = false;
    std::string sha1_; ///< of the certificate loaded
    std::optional<Certificate> certificate_;
    CertificateList chain_;
    Flaw flaw_; ///< found on loading; expiry is judged at each use
};

/// One OFTP session over TLS on one TCP connection (RFC 5024, 10.2): the framing, the loop and the thread of the
/// TCP/IP line, with TLS under the framing. An outgoing line counts as connected, and an accepted one as called,
/// only once the handshake is complete; the partner's certificate is judged in it (`TlsCertificateCheck`).
class L3TLSLine : public L3TCPIPLine {
public:
    static constexpr int kDefaultTLSPort = 6619;

    /// An outgoing line, with the own TLS certificate if there is one, for a server that asks for it.
    L3TLSLine(NetWorkParams own, TGPID jobId, NetWorkParams partner, OwnTlsCertificate& ownCertificate);
    /// An accepted line, with the own TLS certificate (and its key) and its issuers.
    L3TLSLine(TcpSocket socket, NetWorkParams partner, NetWorkParams own, Certificate ownCertificate,
              CertificateList chain);
    ~L3TLSLine() override;

    TL3Type GetL3Type() const override { return TL3Type::l3tTLS; }
    L3Output DialNumber(L3Input input, const std::string& prefix, const NetWorkParams& partner) override;
    L3Output WaitForCall(L3Input input) override;
    bool AdmitsPartner(std::string_view keyCode) const override;
    void PartnerAuthenticated(std::string_view keyCode) override;

protected:
    int DefaultPort() const override { return kDefaultTLSPort; }
    SocketTransfer SendBytes(std::span<const std::uint8_t> data) override;
    SocketTransfer ReceiveBytes(std::span<std::uint8_t> room) override;
    bool BytesBuffered() const override;
    L3Output Connected() override;

private:
    /// Makes the stream on first use and drives the handshake; `kWouldBlock` until it is done.
    SocketTransfer Handshake();
    bool AcceptPeer(const CertificateList& chain);
    /// Keeps the first TLS error of the connection.
    void RecordFailure();
    /// The line's trace writer is the TLS one, given to the TCP/IP line when it was made.
    const ODbgTLS& TlsTrace() { return static_cast<const ODbgTLS&>(Trace()); }
    void TraceWire();
    /// The highest version that a client offered, as "TLS 1.2".
    std::string OfferedText() const;
    /// The suites that were on offer, for the trace.
    void TraceSuites();
    /// Why a client's handshake failed, where the alert alone would not tell an operator; empty otherwise.
    std::string HandshakeFault() const;

    TlsStreamConfig config_;
    TTLSVersions versions_; ///< enabled for this connection
    std::optional<TlsCertificateCheck> check_;
    std::unique_ptr<TlsStream> stream_;
    bool reported_ = false; ///< the session has heard that the connection is up
    bool failed_ = false;
    bool certificateRequestShown_ = false;
};

} // namespace qx5
