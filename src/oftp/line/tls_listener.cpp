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
        // The listener goes on listening, so that the calls after the certificate has come are taken.
        const std::string text = Tr("No valid own certificate for TLS with its private key.");
        DoListenWithError(text, -1); // the code of a missing certificate
        OdetteInterface().ExternalError(kNoConnection, "SERVER: " + text, TErrorType::etSSLError, 0);
        return nullptr;
    }
    if (ListenState() == TListenState::lsListeningWithError)
        SetListenStateProperty(TListenState::lsListening);
    return std::make_unique<L3TLSLine>(std::move(socket), partnerParams, ownParams, std::move(*own), std::move(chain));
}

std::unique_ptr<L3AbstractLine> TL3TLSMultiListen::MakeActiveLine(const NetWorkParams& partner, TGPID jobId) {
    return std::make_unique<L3TLSLine>(ownParams, jobId, partner, ownCertificate_);
}

} // namespace qx5
