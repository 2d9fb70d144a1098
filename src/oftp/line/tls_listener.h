#pragma once

#include "oftp/line/tcpip_listener.h"
#include "oftp/line/tls_line.h"

namespace qx5 {

/// The handler of OFTP over TLS: listens on port 6619 and makes TLS lines, as the TCP/IP handler does plain ones.
/// A call that arrives while there is no own TLS certificate is reported and closed at once.
class TL3TLSMultiListen final : public TL3TCPIPMultiListen {
public:
    static constexpr int kListenPort = 6619;

    explicit TL3TLSMultiListen(TMainControl& manager, int port = kListenPort);
    ~TL3TLSMultiListen() override;

    TL3Type GetL3Type() const override { return TL3Type::l3tTLS; }

protected:
    std::unique_ptr<L3AbstractLine> MakeAcceptedLine(TcpSocket socket) override;
    std::unique_ptr<L3AbstractLine> MakeActiveLine(const NetWorkParams& partner, TGPID jobId) override;

private:
    OwnTlsCertificate ownCertificate_;
};

} // namespace qx5
