#pragma once

#include "oftp/line/own_tls_certificate.h"
#include "oftp/line/tcpip_listener.h"
#include "oftp/line/tls_line.h"

namespace qx5 {

/// The handler of OFTP over TLS: listens on port 6619 and makes TLS lines, as the TCP/IP handler does plain ones.
/// Without an own TLS certificate it does not listen; one that is flawed (expired, invalid, issuers missing) it
/// shows in its state. The certificate is tested on starting, for each call and every five minutes.
class TL3TLSMultiListen final : public TL3TCPIPMultiListen {
public:
    static constexpr int kListenPort = 6619;

    explicit TL3TLSMultiListen(TMainControl& manager, int port = kListenPort);
    ~TL3TLSMultiListen() override;

    TL3Type GetL3Type() const override { return TL3Type::l3tTLS; }
    void TimerProc() override;

protected:
    std::unique_ptr<L3AbstractLine> MakeAcceptedLine(TcpSocket socket, const NetWorkParams& caller) override;
    std::unique_ptr<L3AbstractLine> MakeActiveLine(const NetWorkParams& partner, TGPID jobId) override;
    ListenFlaw TestBeforeListening() override;

private:
    static constexpr auto kRetestInterval = std::chrono::minutes(5);

    /// A station without an own TLS certificate is told so once, until it has one.
    static void TellWhetherCertificateChosen(const OwnTlsCertificate::Flaw& flaw);

    OwnTlsCertificate ownCertificate_;
    SteadyTime lastTest_ = SteadyNow();
};

} // namespace qx5
