#pragma once

#include "oftp/line/tcpip_line.h"
#include "oftp/line/tls_certificate_check.h"
#include "platform/net/tls_stream.h"

#include <memory>

namespace qx5 {

class OwnTlsCertificate;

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
