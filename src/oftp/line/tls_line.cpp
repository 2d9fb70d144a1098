/*
 * Puts TLS between a TCP line and the session above it. The constructors only fill `config_`; the
 * first `Handshake` makes the stream from it, and reads and writes drive the handshake until it is
 * established. `DialNumber` and `WaitForCall` hold the connection back from the session until
 * then. `AcceptPeer` judges the peer's certificate during the handshake, while `AdmitsPartner` and
 * `PartnerAuthenticated` tie it to a partner afterwards. Once `failed_` is set, no further
 * handshake step is made.
 */
#include "oftp/line/tls_line.h"

#include "common/events/odette_interface.h"
#include "common/settings/oftp_settings.h"
#include "common/settings/settings.h"
#include "common/trace/debug_manager.h"
#include "oftp/line/own_tls_certificate.h"
#include "platform/format.h"
#include "platform/network_info.h"
#include "platform/services.h"
#include "security/tls/security_level.h"

namespace qx5 {
namespace {

using enum TTLSVersion;

/// The protocol numbers of the standards (RFC 8446, B.1): 3.1 is TLS 1.0.
int VersionNumber(TTLSVersion version) {
    // Adds the distance from tvTLS10, so the enumerators from there on must stay consecutive: one
    // that is two further gives 0x0303, which is TLS 1.2.
    return 0x0301 + (static_cast<int>(version) - static_cast<int>(tvTLS10));
}

/// What a partner's highest outgoing version allows; TLS 1.0 and 1.1 for anything else.
TTLSVersions OutboundVersions(TTLSVersion highest) {
    switch (highest) {
    case tvTLS13: return {tvTLS10, tvTLS11, tvTLS12, tvTLS13};
    case tvTLS12: return {tvTLS10, tvTLS11, tvTLS12};
    case tvTLS10: return {tvTLS10};
    default: return {tvTLS10, tvTLS11};
    }
}

// Each version has its own switch, so the set may have gaps or be empty; `Handshake` ends a line
// without versions with an error.
TTLSVersions InboundVersions() {
    TTLSVersions versions;
    for (const auto& [setting, version] :
         {std::pair{&kTLS10, tvTLS10}, {&kTLS11, tvTLS11}, {&kTLS12, tvTLS12}, {&kTLS13, tvTLS13}})
        if (Settings().Get(*setting))
            versions.insert(version);
    return versions;
}

TQX5TLSSecurityLevel InboundLevel() {
    try {
        return StringToSecurityLevel(Settings().Get(kTLSLevel));
    } catch (const std::exception&) {
        return TQX5TLSSecurityLevel::tlDefault;
    }
}

/// Suite names in columns as wide as the longest name and two blanks, as many as fit into a line of 160.
std::vector<std::string> InColumns(const std::vector<std::string>& names) {
    if (names.empty())
        return {"none"};
    std::size_t width = 0;
    for (const std::string& name : names)
        width = std::max(width, name.size() + 2);
    // A longest name of 30 characters gives a width of 32 and five names a line, so 12 names take
    // lines of 5, 5 and 2. A name of more than 158 characters would make the quotient 0, hence the
    // minimum of 1.
    const std::size_t perLine = std::max<std::size_t>(1, 160 / width);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i % perLine == 0)
            lines.emplace_back();
        std::string& line = lines.back();
        line += names[i];
        if (i % perLine + 1 < perLine && i + 1 < names.size())
            line.append(width - names[i].size(), ' ');
    }
    return lines;
}

std::unique_ptr<ODbgTCPIP> TakeTlsTrace() {
    auto* traces = FindService<TDebugManager>();
    return std::make_unique<ODbgTLS>(traces ? traces->GetTLSDebugger() : ODbgTLS());
}

/// The suites and versions of a level, for versions that the connection is set to; gives the versions left.
TTLSVersions ApplyLevel(TlsStreamConfig& config, TTLSVersions versions, TQX5TLSSecurityLevel level, bool excludeDHE) {
    TlsEndpoint endpoint;
    endpoint.versions = std::move(versions);
    ApplySecurityLevel(level, endpoint);
    if (excludeDHE)
        DisableDHECiphers(endpoint);
    // An empty set of versions allows no connection at all; it never means all of them.
    config.versions.clear();
    for (const TTLSVersion version : endpoint.versions)
        if (version >= tvTLS10)
            config.versions.push_back(VersionNumber(version));
    config.cipherList = endpoint.CipherList();
    config.tls13Suites = endpoint.Tls13Suites();
    return endpoint.versions;
}

} // namespace

L3TLSLine::L3TLSLine(NetWorkParams own, TGPID jobId, NetWorkParams partner, OwnTlsCertificate& ownCertificate)
    : L3TCPIPLine(std::move(own), jobId, std::move(partner), TL3Type::l3tTLS, TakeTlsTrace()) {
    const TTLSVersions versions = OutboundVersions(PartnerNetwork().maxTLSOutbound);
    // A partner held to TLS 1.0 alone gets the insecure level; with any later version allowed, the
    // compatible one is used.
    const auto level =
        versions == TTLSVersions{tvTLS10} ? TQX5TLSSecurityLevel::tlInsecure : TQX5TLSSecurityLevel::tlCompatible;
    versions_ = ApplyLevel(config_, versions, level, PartnerNetwork().excludeDHE);
    config_.certificate = ownCertificate.Get(config_.chain);
    // `check_` is still empty here, as the address connected to is known only in `Connected`,
    // which makes it; until then the callback refuses the peer. It captures `this`, so the stream
    // must not use it after the line is gone.
    config_.acceptPeer = [this](const CertificateList& chain) { return AcceptPeer(chain); };
    TraceWire();
}

L3TLSLine::L3TLSLine(TcpSocket socket, NetWorkParams partner, NetWorkParams own, Certificate ownCertificate,
                     CertificateList chain)
    : L3TCPIPLine(std::move(socket), std::move(partner), std::move(own), TL3Type::l3tTLS, TakeTlsTrace()),
      check_(TlsPeer{}) {
    // The caller is not known yet, so the check starts with an empty peer: no name or address is
    // compared, and `AdmitsPartner` ties in the partner later.
    config_.server = true;
    config_.certificate = std::move(ownCertificate);
    config_.chain = std::move(chain);
    config_.requireClientCert = Settings().Get(kTLSClientCert);
    versions_ = ApplyLevel(config_, InboundVersions(), InboundLevel(), false);
    config_.acceptPeer = [this](const CertificateList& chain) { return AcceptPeer(chain); };
    TraceWire();
}

// Has to run before the stream is made from `config_`; without an active trace the callback stays
// unset.
void L3TLSLine::TraceWire() {
    if (TlsTrace().IsActive())
        config_.onWire = [this](bool sent, std::span<const std::uint8_t> bytes) {
            sent ? TlsTrace().SendCrypted(AsView(bytes)) : TlsTrace().RecvCrypted(AsView(bytes));
        };
}

L3TLSLine::~L3TLSLine() {
    // The thread is stopped here and not left to the base, because `stream_`, `check_` and the
    // overrides of this class are gone once this destructor has ended.
    StopThread();
}

bool L3TLSLine::AcceptPeer(const CertificateList& chain) {
    if (!check_)
        return false;
    const int error = check_->Check(chain);
    if (error != 0 && check_->PeerCertificate())
        TlsTrace().CertOut(*check_->PeerCertificate(), check_->Verdict());
    else if (!check_->Trace().empty())
        TlsTrace().TLSStatus(check_->Trace());
    if (error == 0)
        return true;
    NoteTlsError({TErrorType::etSSLError, error, {}, false});
    return false;
}

void L3TLSLine::RecordFailure() {
    failed_ = true;
    FailTls();
    // The first TLS error of a connection is the one that counts: a refused certificate before the alert it causes.
    if (TlsErrorNoted())
        return;
    if (stream_ && stream_->Alert() != 0) {
        const int alert = stream_->Alert();
        TlsTrace().TLSStatus(Format("ErrorCode = 0x%06X / %d, %s, %s", alert, alert,
                                    stream_->AlertFromPeer() ? "Remote" : "Local",
                                    stream_->AlertFatal() ? "Fatal" : "Resume"));
        NoteTlsError({TErrorType::etSSLError, alert, HandshakeFault(), stream_->AlertFromPeer()});
        return;
    }
    // No alert is at hand, or the stream was never made: code 1 goes with the most specific text
    // there is, the handshake fault before the stream's own.
    const std::string fault = HandshakeFault();
    NoteTlsError({TErrorType::etSSLError, 1,
                  !fault.empty() ? fault
                  : stream_      ? stream_->ErrorText()
                                 : std::string(),
                  false});
}

L3Output L3TLSLine::Connected() {
    check_.emplace(TlsPeer{.outgoing = true,
                           .keyCode = ConnectionParams().partner.keyCode,
                           .domainName = SplitPartnerAddress(PartnerNetwork().ipAddress, kDefaultTLSPort).first,
                           .resolvedAddress = ConnectedAddress(),
                           .noDomainValidation = PartnerNetwork().noDomainValidation});
    // A step that would block is the normal course, and a completed handshake returns the same, so
    // only a real error disconnects. Busy is the answer even when TLS is established; `DialNumber`
    // reports the connection.
    const SocketTransfer step = Handshake();
    if (step.error != 0 && !step.WouldBlock())
        return L3Output::n_disconnect_ind;
    return L3Output::busy;
}

SocketTransfer L3TLSLine::Handshake() {
    if (failed_)
        return {.error = kTlsFailure};
    // With no version left there is nothing to offer. The error is noted first, so that
    // `RecordFailure` keeps this text and only marks the failure.
    if (config_.versions.empty()) {
        NoteTlsError({TErrorType::etSSLError, 1, Tr("No TLS version is enabled for this connection."), false});
        RecordFailure();
        return {.error = kTlsFailure};
    }
    // The stream is made once; later calls carry on with it where the last step stopped. The
    // settings in `config_` have to be complete by now.
    if (!stream_) {
        if (!config_.server && !config_.serverName.empty())
            config_.serverName.clear();
        const std::string host = SplitPartnerAddress(PartnerNetwork().ipAddress, kDefaultTLSPort).first;
        // A name, not a dotted address, goes to the server as the name that it is called by.
        if (!config_.server && host != ConnectedAddress())
            config_.serverName = host;
        stream_ = std::make_unique<TlsStream>(Socket().Fd(), config_);
    }
    const TlsStream::Step step = stream_->Handshake();
    // `std::exchange` sets the flag as it tests it, so the message appears once although the
    // handshake may take several steps.
    if (config_.server && stream_->CertificateRequested() && !std::exchange(certificateRequestShown_, true))
        OdetteInterface().ScreenWriteLn(ConnId(),
                                        Tr("TLS client authentication enabled. Certificate request sent to client."));
    switch (step) {
    case TlsStream::Step::Done: {
        const auto version = TlsVersionOf(stream_->VersionNumber());
        OdetteInterface().ScreenWriteLn(ConnId(), Format(Tr("Connection encrypted using %s"),
                                                         version ? TLSVerToStr(*version) : stream_->Version()));
        TlsTrace().TLSStatus(Format("Open, %s, Ciphersuite = %s", stream_->Version(), stream_->Cipher()),
                             {config_.server ? "Maximum supported TLS version reported by client: " + OfferedText()
                                             : "Enabled TLS versions: " + TLSVerToStr(versions_)});
        TraceSuites();
        // The session hears of the connection first; the bytes that came with the handshake wait in the stream.
        return {.error = socket_error::kWouldBlock};
    }
    case TlsStream::Step::Again: return {.error = socket_error::kWouldBlock};
    case TlsStream::Step::Failed: break;
    }
    std::string offered;
    if (stream_->OfferedVersion() >= 0x0301)
        offered = " (the client offered " + OfferedText() + " at most)";
    TlsTrace().TLSStatus("TLS handshake failed: " + stream_->ErrorText() + offered);
    RecordFailure();
    TraceSuites();
    return {.error = kTlsFailure};
}

// Called after success and failure alike, so that a mismatch of suites can be read from the trace.
// A calling line lists what it sent; an accepted one splits the client's offer into supported and
// unsupported.
void L3TLSLine::TraceSuites() {
    if (!TlsTrace().IsActive())
        return;
    if (!config_.server) {
        TlsTrace().TLSStatus("Cipher suites sent to server:", InColumns(stream_->OwnSuites()));
        return;
    }
    TlsTrace().TLSStatus("Cipher suites received from client (supported):", InColumns(stream_->OfferedSuites()));
    if (!stream_->UnsupportedSuites().empty())
        TlsTrace().TLSStatus("Cipher suites received from client (unsupported):",
                             InColumns(stream_->UnsupportedSuites()));
}

std::string L3TLSLine::HandshakeFault() const {
    if (!config_.server || !stream_)
        return {};
    // The first version is taken as the minimum: with TLS 1.2 and 1.3 enabled, a client that
    // offers at most 1.1 gets this text, and one that offers 1.2 does not.
    const auto offered = TlsVersionOf(stream_->OfferedVersion());
    if (offered && !versions_.empty() && *offered < *versions_.begin())
        return Format(Tr("Client reports %s as maximum supported version. Minimum required version for incoming "
                         "connections is %s. Connection aborted."),
                      TLSVerToStr(*offered), TLSVerToStr(*versions_.begin()));
    if (config_.requireClientCert && stream_->CertificateRequested() && !(check_ && check_->PeerCertificate()))
        return Tr("TLS client authentication failed. No certificate received from client.");
    return {};
}

SocketTransfer L3TLSLine::ReceiveBytes(std::span<std::uint8_t> room) {
    // Until the stream is established a read only moves the handshake on, and nothing is put into
    // `room`.
    if (!stream_ || !stream_->Established())
        return Handshake();
    const std::span<const std::uint8_t> before = CommandSoFar();
    const SocketTransfer got = stream_->Read(room);
    if (got.error == kTlsFailure) {
        RecordFailure();
    } else if (got.closed) {
        TlsTrace().TLSStatus("Closed passive"); // the partner ended the connection
    } else if (got.bytes > 0) {
        // The rest of a command that came in parts is traced with its beginning, where its password can be found.
        const bool rest = !before.empty() && before.data() + before.size() == room.data();
        TlsTrace().RecvDecrypted(rest ? AsView({before.data(), before.size() + got.bytes})
                                      : AsView(room.first(got.bytes)));
    }
    return got;
}

SocketTransfer L3TLSLine::SendBytes(std::span<const std::uint8_t> data) {
    // Nothing of `data` is taken while the handshake runs, so the caller has to offer it again.
    if (!stream_ || !stream_->Established())
        return Handshake();
    const SocketTransfer sent = stream_->Write(data);
    if (sent.error == kTlsFailure)
        RecordFailure();
    else if (sent.bytes > 0)
        TlsTrace().SendDecrypted(AsView(data.first(sent.bytes)));
    return sent;
}

std::string L3TLSLine::OfferedText() const {
    // 0x0303 gives "TLS 1.2"; no stream, or a number below 0x0301, gives "unknown".
    const int version = stream_ ? stream_->OfferedVersion() : 0;
    return version >= 0x0301 ? Format("TLS 1.%d", version - 0x0301) : std::string("unknown");
}

// Bytes that the stream has already taken from the socket do not make it readable again, so a wait
// on the socket alone would miss them.
bool L3TLSLine::BytesBuffered() const {
    return stream_ && stream_->HasPending();
}

// A confirmation from the base does not yet mean that TLS is established, so it is turned into
// busy. The session gets its confirmation once, when the handshake is complete.
L3Output L3TLSLine::DialNumber(L3Input input, const std::string& prefix, const NetWorkParams& partner) {
    const L3Output out = L3TCPIPLine::DialNumber(input, prefix, partner);
    if (out == L3Output::n_disconnect_ind || Outcome().Failed())
        return out;
    if (stream_ && stream_->Established() && !reported_) {
        reported_ = true;
        return L3Output::n_connect_conf;
    }
    return out == L3Output::n_connect_conf ? L3Output::busy : out;
}

L3Output L3TLSLine::WaitForCall(L3Input input) {
    if (Outcome().Failed())
        return L3Output::n_disconnect_ind;
    if (!reported_ && stream_ && stream_->Established()) {
        reported_ = true;
        return L3TCPIPLine::WaitForCall(input);
    }
    if (reported_)
        return L3TCPIPLine::WaitForCall(input);
    // This moves the handshake on, as the base's `WaitForCall` is not asked before TLS is
    // established. The test is repeated afterwards, so a handshake that ends in this round is
    // reported at once.
    const L3Output out = WorkLoop();
    if (out == L3Output::n_disconnect_ind || Outcome().Failed())
        return L3Output::n_disconnect_ind;
    if (stream_ && stream_->Established()) {
        reported_ = true;
        return L3TCPIPLine::WaitForCall(input);
    }
    return L3Output::ready;
}

// A certificate that was presented must belong to the partner even if none was required.
bool L3TLSLine::AdmitsPartner(std::string_view keyCode) const {
    // Without a client certificate there is nothing to tie; whether one is required is the server's setting.
    if (!check_ || !check_->PeerCertificate())
        return !config_.requireClientCert;
    return check_->BelongsTo(keyCode);
}

void L3TLSLine::PartnerAuthenticated(std::string_view keyCode) {
    // `Learn` is true only when a candidate was stored, so a certificate already known leaves no
    // "Learnt" in the trace.
    if (check_ && check_->Learn(keyCode) && check_->PeerCertificate())
        TlsTrace().CertOut(*check_->PeerCertificate(), "Learnt");
}

} // namespace qx5
