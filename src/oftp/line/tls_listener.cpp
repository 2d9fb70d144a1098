#include "oftp/line/tls_listener.h"

#include "common/events/odette_interface.h"
#include "common/oplog/sys_watch.h"
#include "common/settings/settings.h"
#include "oftp/line/tls_line.h"
#include "platform/clock.h"
#include "platform/format.h"

namespace qx5 {
namespace {

/// Whether the station was told that its TLS listener has no own certificate.
inline constexpr Setting<bool> kTlsWithoutCertificateTold{"System|OFTP2|TlsWithoutCertificateTold", false};

} // namespace

TL3TLSMultiListen::TL3TLSMultiListen(TMainControl& manager, int port) : TL3TCPIPMultiListen(manager, port) {}

TL3TLSMultiListen::~TL3TLSMultiListen() {
    StopThread();
}

std::unique_ptr<L3AbstractLine> TL3TLSMultiListen::MakeAcceptedLine(TcpSocket socket, const NetWorkParams& caller) {
    const OwnTlsCertificate::Flaw flaw = ownCertificate_.Test();
    if (!flaw.Presentable()) {
        DoListenError(flaw.text, flaw.Number(), true); // listening again is tried on the timer
        return nullptr;
    }
    if (flaw.code != OwnTlsCertificate::Flaw::Code::none)
        DoListenWithError(flaw.text, flaw.Number());
    else
        SetListenStateProperty(TListenState::lsListening);
    CertificateList chain;
    std::optional<Certificate> own = ownCertificate_.Get(chain);
    if (!own) {
        // An expired or invalid one is not presented; the state shows why, and the listener goes on listening so
        // that calls are taken as soon as a valid one is there.
        OdetteInterface().ExternalError(kNoConnection, "SERVER: " + flaw.text, TErrorType::etSSLError, 0);
        return nullptr;
    }
    return std::make_unique<L3TLSLine>(std::move(socket), caller, OwnNetwork(), std::move(*own), std::move(chain));
}

void TL3TLSMultiListen::TellWhetherCertificateChosen(const OwnTlsCertificate::Flaw& flaw) {
    const bool without = flaw.code == OwnTlsCertificate::Flaw::Code::notChosen;
    if (Settings().Get(kTlsWithoutCertificateTold) == without)
        return;
    Settings().Set(kTlsWithoutCertificateTold, without);
    if (without)
        SysWatch().Warning(TlsWithoutCertificateWarning());
}

TL3TCPIPMultiListen::ListenFlaw TL3TLSMultiListen::TestBeforeListening() {
    OwnTlsCertificate::Flaw flaw = ownCertificate_.Test();
    TellWhetherCertificateChosen(flaw);
    return {.code = flaw.Number(), .text = std::move(flaw.text), .mayListen = flaw.Presentable()};
}

void TL3TLSMultiListen::TimerProc() {
    TL3TCPIPMultiListen::TimerProc();
    const TListenState state = ListenState();
    if ((state == TListenState::lsListening || state == TListenState::lsListeningWithError) &&
        SteadyNow() - lastTest_ >= kRetestInterval) {
        lastTest_ = SteadyNow();
        Retest();
    }
}

std::unique_ptr<L3AbstractLine> TL3TLSMultiListen::MakeActiveLine(const NetWorkParams& partner, TGPID jobId) {
    return std::make_unique<L3TLSLine>(OwnNetwork(), jobId, partner, ownCertificate_);
}

} // namespace qx5
