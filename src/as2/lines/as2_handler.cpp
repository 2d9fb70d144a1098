/*
 * Runs the listening side of AS2 and creates the client lines for outgoing jobs. `StartListening`
 * builds the TLS configuration, binds the port and starts a thread that admits callers, wraps each
 * admitted one in a server line and hands it to the channel manager. `StopListening` only asks
 * that thread to end and parks its listener in `stopping_`; `ReapListeners` later joins and frees
 * it. `mutex_` guards the current listener, the parked ones and their `ended` flags, and is never
 * held while a thread is joined.
 */
#include "as2/lines/as2_handler.h"

#include "as2/as2_settings.h"
#include "as2/lines/as2_client_line.h"
#include "as2/lines/as2_server_line.h"
#include "channels/channel_manager.h"
#include "channels/channel_settings.h"
#include "channels/handler_registry.h"
#include "common/backup/backup_manager.h"
#include "common/errors/fault_report.h"
#include "common/events/odette_interface.h"
#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "common/partners/partners.h"
#include "common/settings/settings.h"
#include "common/startup/odette_init.h"
#include "platform/format.h"
#include "platform/net/blocking_tcp.h"
#include "platform/net/failure_tally.h"
#include "platform/net/listener_backoff.h"
#include "platform/network_info.h"
#include "platform/services.h"
#include "platform/system_info.h"
#include "security/certdb/cert_db.h"
#include "security/certdb/cert_usage.h"
#include "security/validation/cert_texts.h"

#include <openssl/ssl.h>
#include <unistd.h>

namespace qx5 {
namespace {

// The accept loop looks at its stop token between waits, so this bounds how long an idle listener
// takes to notice a stop.
constexpr auto kAcceptWait = std::chrono::milliseconds(100);
constexpr auto kPortReleaseWait = std::chrono::seconds(10);
/// What a caller costs: its socket, and the event queue of its wait with its two descriptors.
constexpr int kDescriptorsEach = 4;

// The chain must not be empty and starts with the client's own certificate; the rest are its
// presented issuers. Being issued by a known CA is not enough: the certificate itself must be in
// the partner store, and only then is it validated. One issuer analysed as `knownIssuerNoKey` sets
// that type for the whole validation.
bool AcceptClient(const CertificateList& chain) {
    const Certificate& client = chain.front();
    if (!CertDB().IsCertificatePresent(client, TCertDBStore::csPartner))
        return false;
    TIssuerType issuerType = TIssuerType::knownIssuer;
    const CertificateList presented(chain.begin() + 1, chain.end());
    for (const Certificate& issuer : presented) {
        if (CertTrust::AnalyzeCACertificate(issuer) == TIssuerType::knownIssuerNoKey)
            issuerType = TIssuerType::knownIssuerNoKey;
    }
    return CertDB().Trust().ValidateIncomingTLS(client, issuerType, presented).IsValid();
}

} // namespace

// `thread` must stay the last member: members are destroyed in reverse order, so its destructor
// stops and joins the thread while the socket, admission and TLS configuration that it uses still
// exist.
struct AS2AbstractHandler::Listener {
    std::unique_ptr<HttpListener> socket;
    CallerAdmission admission;
    FailureTally refused; ///< calls that could not be taken
    std::shared_ptr<const TlsServerConfig> tls;
    int port = 0;
    bool ended = false; ///< under the handler's `mutex_`
    std::jthread thread;
};

AS2AbstractHandler::AS2AbstractHandler(TMainControl& manager) : L3ServerHandler(manager) {}

// The listener threads use this object, so they are all joined here before its members go. The
// current listener is parked first, as reaping looks only at parked ones.
AS2AbstractHandler::~AS2AbstractHandler() {
    StopListening();
    ReapListeners(true);
}

// While a listener runs, this is the port it has bound, even if the setting has been changed
// since; otherwise it is the port from the settings.
int AS2AbstractHandler::GetListenPort() const {
    const std::lock_guard lock(mutex_);
    return listener_ ? listener_->port : Settings().Get(kAS2ServerPort);
}

std::unique_ptr<L3AbstractLine> AS2AbstractHandler::CreateActiveLine(const NetWorkParams& partner, TGPID jobId) {
    // For AS2 the `ipAddress` field carries the partner's whole URL.
    return std::make_unique<AS2ClientLine>(partner.ipAddress, jobId);
}

void AS2AbstractHandler::InitializeActiveConnection(L3AbstractLine& line, const TOdetCaps&,
                                                    std::shared_ptr<TOdetJob> job, TMainControl& manager) {
    auto& client = dynamic_cast<AS2ClientLine&>(line);
    auto partner = std::make_unique<AS2PartnerDB>(DBMode::Read);
    // `SetPartner` also selects the record that the getters below read, so this must come before
    // them. If it fails, the URL is left empty.
    TOFTPParams params(TL3Type::l3tAS2, job->jobID, {},
                       partner->SetPartner(job->keyCode) ? partner->GetRemoteURL() : "", false);
    PartnerParams known;
    known.name = partner->GetName();
    known.keyCode = job->keyCode;
    known.jobId = job->jobID;
    known.outDir = DirMan().Decode(partner->GetDirOutgoing());
    known.inDir = DirMan().Decode(partner->GetDirIncoming());
    if (partner->GetEDISettings().ediActive)
        known.specialFunctions["EnableVDA"] = "true";
    params.SetParams(known);
    // The line takes over the job and the partner database, so everything needed from them has
    // been read by now.
    client.Start(std::move(job), std::move(partner), std::move(params), manager);
}

void AS2AbstractHandler::InitializePassiveConnection(L3AbstractLine& line, const TOdetCaps&, TMainControl& manager) {
    dynamic_cast<AS2ServerLine&>(line).Start(manager);
}

bool AS2AbstractHandler::ServerEnabled() const {
    return Settings().Get(kAS2ServerEnabled);
}

// Null means that no listener can start; the listen state already tells why, so the caller just
// returns. The settings and the certificate are read once per start, so a change to them reaches
// callers only after the listener is restarted.
std::shared_ptr<const TlsServerConfig> AS2AbstractHandler::ServerTls() {
    std::optional<Certificate> own = CertDB().GetOwnCert(0, TCertUsage::cuOFTP2_TLS, cert_item::kAs2, Now());
    if (!own) {
        SetListenState(TListenState::lsError,
                       Tr("AS2 server enabled, but no valid own certificate for TLS usage found."), 0);
        return nullptr;
    }
    auto config = std::make_shared<TlsServerConfig>(*own);
    CertDB().ExportChainToStore(*own, config->chain, false);
    const TlsEndpoint endpoint = AS2TlsEndpoint(true);
    std::tie(config->minVersion, config->maxVersion) = OpensslVersionRange(endpoint.versions);
    config->cipherList = endpoint.CipherList();
    config->tls13Suites = endpoint.Tls13Suites();
    if (Settings().Get(kAS2TLSClientAuth))
        config->acceptClient = &AcceptClient;
    SysWatch().Status(Format(Tr("Trying to start AS2 server on port %d using certificate %s"),
                             Settings().Get(kAS2ServerPort), CertToString(own)));
    return config;
}

void AS2AbstractHandler::StartListening() {
    if (!Settings().Get(kAS2ServerEnabled))
        return;
    // Must run before `mutex_` is taken below, because it locks the mutex itself, and before the
    // bind, because a parked listener may still hold the port.
    ReapListeners(false);
    {
        const std::lock_guard lock(mutex_);
        if (listener_)
            return;
    }
    SetListenStateProperty(TListenState::lsInitializing);
    auto listener = std::make_unique<Listener>();
    try {
        listener->tls = ServerTls();
        if (!listener->tls)
            return;
        listener->socket = std::make_unique<HttpListener>(ListenAddress(), Settings().Get(kAS2ServerPort));
        listener->port = listener->socket->Port();
    } catch (const EOSError& error) {
        SetListenState(TListenState::lsError, Tr("Error binding socket to port"), error.Code());
        return;
    } catch (const std::exception& error) {
        SetListenState(TListenState::lsError, Format("[%s] %s", GradeTag(error), error.what()), 0);
        return;
    }
    SetListenPort(listener->port);
    // The listener lives on the heap, so this reference stays good when its owner changes from the
    // local pointer to `listener_` and later to `stopping_`.
    Listener& running = *listener;
    {
        const std::lock_guard lock(mutex_);
        listener_ = std::move(listener);
    }
    SetListenStateProperty(TListenState::lsListening);
    running.thread = std::jthread([this, &running](std::stop_token stop) { Listen(running, stop); });
}

// Does not wait for the thread, so it returns quickly even if a call is being accepted. With
// `listener_` empty afterwards, `StartListening` can set up a new one.
void AS2AbstractHandler::StopListening() {
    const std::lock_guard lock(mutex_);
    if (!listener_)
        return;
    listener_->thread.request_stop();
    stopping_.push_back(std::move(listener_));
}

void AS2AbstractHandler::Listen(Listener& listener, std::stop_token stop) {
    SetThreadName("QX5 - AS2Listener");
    ListenerBackoff backoff;
    while (!stop.stop_requested()) {
        try {
            AcceptCall(listener, stop);
        } catch (const std::exception& error) {
            // Whatever fails here fails for this call only: the listener backs off and takes calls again.
            const Milliseconds wait = backoff.Failed();
            SetListenState(TListenState::lsError,
                           Format("%s %s",
                                  Format(Tr("Fatal error in AS2 listener: [%s] %s"), GradeTag(error), error.what()),
                                  ListenerRestartText(wait)),
                           0);
            if (SleepFor(wait, stop))
                SetListenStateProperty(TListenState::lsListening);
        }
    }
    // The socket must close before the listener is marked as ended, because `ReapListeners` takes
    // that mark to mean that the port is free.
    listener.socket.reset();
    MarkEnded(listener);
}

void AS2AbstractHandler::AcceptCall(Listener& listener, const std::stop_token& stop) {
    FileDescriptor socket = listener.socket->Accept(kAcceptWait);
    if (!socket) {
        if (listener.socket->ShortageDueForReport())
            OdetteInterface().ExternalError(
                kNoConnection,
                Format(Tr("Error on incoming %s connection: %s"), L3TypeToString(GetL3Type()), SysErrorMessage(EMFILE)),
                TErrorType::etTCPIPError, EMFILE);
        return;
    }
    // Callers who have not sent their request yet have places of their own, and no thread beyond them.
    std::optional<AdmissionTicket> admission = listener.admission.Admit(
        PeerAddress(socket.Get()),
        BoundsFor(kDescriptorsEach, AdmissionLimitsFor(ConfiguredChannelCount(GetL3Type()))).waiting);
    if (!admission) {
        socket.Close();
        if (const std::optional<TurnedAway> report = listener.admission.DueForReport())
            OdetteInterface().ExternalError(kNoConnection, TurnedAwayText(*report, L3TypeToString(GetL3Type())),
                                            TErrorType::etTCPIPError, 0);
        return;
    }
    std::unique_ptr<AS2ServerLine> line;
    try {
        line = std::make_unique<AS2ServerLine>(std::move(socket), listener.tls);
    } catch (const std::exception& error) {
        // The socket is closed; descriptors that ran out are told once a minute, with how many calls they cost.
        if (const std::optional<std::size_t> failures = listener.refused.Count())
            LogFault(error, Format("[%s] %s %s %s", GradeTag(error), error.what(), Tr("The call is not taken."),
                                   FailureTally::CountText(*failures)));
        return;
    }
    // A caller from an address that holds fewer places may take this one while its request has not come.
    admission->OnEvicted([&sent = *line] { sent.AbortConnection(); });
    // The eviction callback refers to the line by reference. The ticket therefore moves into that
    // same line, whose address does not change when its owning pointer is handed over.
    line->TakeAdmission(std::move(*admission));
    HandOver(std::move(line), stop);
}

void AS2AbstractHandler::MarkEnded(Listener& listener) {
    {
        // The flag is set under the mutex that the waiter holds while it checks it, so the wake-up
        // cannot fall between its check and its sleep.
        const std::lock_guard lock(mutex_);
        listener.ended = true;
    }
    listenerEnded_.notify_all();
}

void AS2AbstractHandler::HandOver(std::unique_ptr<L3AbstractLine> line, const std::stop_token& stop) {
    // Whoever stops this listener may hold the channel lock and wait for the listener to end: a stop drops the call.
    if (!ChannelProtect().LockUnlessStopped(stop))
        return;
    // The channel lock is already held at this point; `adopt_lock` only makes sure that it is
    // released, also when adding the channel throws.
    const std::lock_guard handOver(ChannelProtect(), std::adopt_lock);
    Manager().AddPassiveChannel(*this, std::move(line), handOver);
}

void AS2AbstractHandler::ReapListeners(bool all) {
    std::list<std::unique_ptr<Listener>> done;
    {
        std::unique_lock lock(mutex_);
        // One deadline serves all parked listeners, so two slow ones together cost ten seconds,
        // not twenty. Those that have not ended by then stay parked for a later call. With `all`
        // set nothing is awaited here, since the joins below do the waiting.
        const auto until = std::chrono::steady_clock::now() + kPortReleaseWait;
        for (auto it = stopping_.begin(); it != stopping_.end();) {
            // The port must be free again before a new listener binds it.
            if (!all)
                listenerEnded_.wait_until(lock, until, [&] { return (*it)->ended; });
            if (all || (*it)->ended) {
                done.push_back(std::move(*it));
                it = stopping_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // This has to happen after `mutex_` is released: an ending thread needs it in `MarkEnded`, and
    // joining under the lock would deadlock.
    done.clear(); // joins
}

void RegisterAS2(Services&) {
    // Before the job list loads its jobs, which name their partners: a table that does not exist yet is skipped.
    Partners().RegisterPartnerDB<AS2PartnerDB>();
    // Only the `INITMODE_INIT` pass does any work. The table is registered for backup once it is
    // known to exist, and a failure to create it makes the step return false.
    OdetteInit().RegisterInitProc("AS2", TZazadiZAInitState::oisRegLoaded, [](InitMode mode) {
        if (mode != InitMode::INITMODE_INIT)
            return true;
        DeclareAS2Settings();
        if (!AS2PartnerDB::DBExists() && !AS2PartnerDB::NewDatabase()) {
            SysWatch().Error(Tr("Error creating AS2 partner data base"));
            return false;
        }
        Backup().RegisterDataBase(std::string(kAS2PartnerTable));
        return true;
    });
    L3Handlers().Register(TL3Type::l3tAS2,
                          [](TMainControl& manager) { return std::make_unique<AS2AbstractHandler>(manager); });
}

} // namespace qx5
