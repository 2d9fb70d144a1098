#pragma once

#include "oftp/line/tcpip_line.h"
#include "oftp/line/tls_certificate_check.h"
#include "platform/tls_stream.h"

#include <memory>

namespace qx5 {

/// One OFTP session over TLS on one TCP connection (RFC 5024, 10.2): the framing, the loop and the thread of the
/// TCP/IP line, with TLS under the framing. An outgoing line counts as connected, and an accepted one as called,
/// only once the handshake is complete; the partner's certificate is judged in it (`TlsCertificateCheck`).
class L3TLSLine : public L3TCPIPLine {
public:
    static constexpr int kDefaultTLSPort = 6619;

    /// An outgoing line, with the own TLS certificate if there is one.
    L3TLSLine(NetWorkParams own, TGPID jobId, NetWorkParams partner);
    /// An accepted line; `own` is the listener's certificate, with its key.
    L3TLSLine(TcpSocket socket, NetWorkParams partner, NetWorkParams own, const Certificate& ownCertificate);
    ~L3TLSLine() override;

    TL3Type GetL3Type() const override { return TL3Type::l3tTLS; }
    L3Output DialNumber(L3Input input, const std::string& prefix, const NetWorkParams& partner) override;
    L3Output WaitForCall(L3Input input) override;
    bool AdmitsPartner(std::string_view keyCode) const override;

    /// The own TLS certificate, valid now, with its key; none when there is none. `chain` gets its issuers.
    static std::optional<Certificate> OwnCertificate(CertificateList& chain);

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

    TlsStreamConfig config_;
    std::optional<TlsCertificateCheck> check_;
    std::unique_ptr<TlsStream> stream_;
    bool reported_ = false; ///< the session has heard that the connection is up
    bool failed_ = false;
};

} // namespace qx5
