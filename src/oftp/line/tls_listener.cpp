#include "oftp/line/tls_listener.h"

#include "common/events/odette_interface.h"
#include "oftp/line/tls_line.h"
#include "platform/format.h"

namespace qx5 {

TL3TLSMultiListen::TL3TLSMultiListen(TMainControl& manager, int port) : TL3TCPIPMultiListen(manager, port) {}

TL3TLSMultiListen::~TL3TLSMultiListen() {
    StopThread();
}

std::unique_ptr<L3AbstractLine> TL3TLSMultiListen::MakeAcceptedLine(TcpSocket socket) {
    CertificateList chain;
    std::optional<Certificate> own = ownCertificate_.Get(chain);
    if (!own) {
        OdetteInterface().ExternalError(kNoConnection,
                                        "SERVER: " + Tr("No valid own certificate for TLS with its private key."),
                                        TErrorType::etSSLError, 0);
        return nullptr;
    }
    return std::make_unique<L3TLSLine>(std::move(socket), partnerParams, ownParams, std::move(*own), std::move(chain));
}

std::unique_ptr<L3AbstractLine> TL3TLSMultiListen::MakeActiveLine(const NetWorkParams& partner, TGPID jobId) {
    return std::make_unique<L3TLSLine>(ownParams, jobId, partner, ownCertificate_);
}

} // namespace qx5
