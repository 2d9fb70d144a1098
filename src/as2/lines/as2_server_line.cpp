/*
 * Serves one incoming AS2 connection on a thread of its own: TLS handshake, one HTTP request, its
 * answer, then the close. Run wraps Serve and turns exceptions into events; Serve checks the head,
 * lets Identify bind the call to a partner and a channel, and passes the body on as an MDN or as a
 * message. A message is spooled to disk, decoded, published in the partner's incoming folder and
 * acknowledged in the answer or by a queued MDN job. The steps share partner_, params_ and
 * fileInfo_, which the earlier ones fill for the later ones, so their order matters.
 */
#include "as2/lines/as2_server_line.h"

#include "as2/lines/mdn_reply.h"
#include "as2/lines/received_mdn.h"

#include "as2/as2_settings.h"
#include "as2/message/as2_algorithms.h"
#include "as2/mime/multipart.h"
#include "common/errors/fault_report.h"
#include "common/errors/report_parts.h"
#include "common/events/odette_interface.h"
#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "common/settings/settings.h"
#include "common/trace/debug_manager.h"
#include "common/transfer/incoming_edi.h"
#include "foundation/text.h"
#include "jobs/files/file_coder.h"
#include "jobs/files/sent_folder.h"
#include "jobs/list/job_list.h"
#include "platform/clock.h"
#include "platform/durable_file.h"
#include "platform/encoding.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/hash_names.h"
#include "platform/services.h"
#include "platform/text_match.h"
#include "security/certdb/cert_db.h"
#include "security/certdb/cert_usage.h"
#include "security/validation/cert_texts.h"
#include "security/validation/certificate_validity.h"

namespace qx5 {
namespace {

constexpr std::string_view kServerGreeting = "!QX5 AS2 Server - please connect using your AS2 client";
// Bounds the search for a free name in Publish, which then gives up with EEXIST instead of looping
// on.
constexpr int kMaxNameTries = 10'000;

/// A Message-ID as a file name: without its brackets, and safe.
std::string NameOfMessageId(std::string_view messageId) {
    return SafeFileName(MakeValidFileName(messageId));
}

// The type multipart/report covers other reports too, so the report-type decides. A signed MDN has
// the outer type multipart/signed and is not recognized here; ReceiveMessage sorts those out.
bool AnnouncesMdn(const HeaderValue& type) {
    return type.value == "multipart/report" && SameText(type.Parameter("report-type"), "disposition-notification");
}

} // namespace

/// What became of a received message.
struct AS2ServerLine::Decoded {
    // Keeps its default when reading the message throws, so the receipt for such a message is made
    // with a default MIC.
    As2ReadResult result;
    MdnRequest request;
    // Decode returns right after adding an error, so it leaves at most one here; ReceiveMessage
    // takes its text for the event of the failed reception.
    std::vector<MdnError> errors;
    // Warnings do not count: a message that has nothing worse is still accepted and may get its
    // MDN asynchronously.
    bool Failed() const {
        return std::ranges::any_of(errors,
                                   [](const MdnError& error) { return error.modifier != TMdnModifier::dmWarning; });
    }
};

// A null `tls` means plain HTTP and gives a minimum version of 0. The pointer is passed to the
// connection without a move because the minimum version is read from it as well.
AS2ServerLine::AS2ServerLine(FileDescriptor socket, std::shared_ptr<const TlsServerConfig> tls)
    : debug_(DebugManager().GetAS2Debugger()),
      connection_(std::make_unique<HttpServerConnection>(std::move(socket), tls,
                                                         HttpServerLimits{.headDeadline = kLoginDeadline})),
      minTlsVersion_(tls ? tls->minVersion : 0) {
    const std::string remote = connection_->RemoteAddress();
    debug_.DebugMsg("AS2 Server");
    debug_.DebugMsg(Format("Incoming connection from %s", remote));
    params_ = TOFTPParams(TL3Type::l3tAS2, 0, {}, remote, true);
    BeginConnection(params_);
}

AS2ServerLine::~AS2ServerLine() {
    // Before anything goes: a caller who takes the place must find no line to send away.
    ReleaseAdmission();
    // The worker has to be finished before the connection is freed, since Run uses it up to its
    // closing steps.
    DisconnectCall();
    connection_.reset();
    if (ConnId() != kNoConnection)
        OdetteInterface().ConnectionClosed(ConnId(), ConnSuccess());
    debug_.DebugMsg("Connection closed");
}

// Gives two signals and does not wait: the stop token ends the wait for the trust lists in Decode,
// and Cancel is for a thread that is busy with the connection. DisconnectCall adds the wait.
void AS2ServerLine::AbortConnection() {
    stop_.request_stop();
    connection_->Cancel();
}

void AS2ServerLine::DisconnectCall() {
    AbortConnection();
    // A thread that joins itself gets an exception from the standard library, so a call from the
    // line's own thread just signals.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

void AS2ServerLine::Start(TMainControl& manager) {
    // Set before the thread starts, because Run and Identify use the pointer without a check.
    manager_ = &manager;
    thread_ = std::jthread([this] { Run(); });
}

void AS2ServerLine::Run() {
    auto& events = OdetteInterface();
    // An exception that left the thread function would end the process through std::terminate, so
    // whatever Serve throws as a standard exception is turned into an event here.
    try {
        Serve();
    } catch (const EHttpServerError& error) {
        using Kind = EHttpServerError::Kind;
        switch (error.GetKind()) {
        case Kind::TimedOut:
            events.InternalError(ConnId(), Tr("Closing connection due to inactivity."), ErrorClass::Error,
                                 InternalErrors::TimeoutError);
            break;
        // The client is still there but its request is unusable, so it gets a 400 before the
        // close.
        case Kind::Limit:
        case Kind::BadRequest:
            events.InternalError(ConnId(), Tr("Invalid HTTP request. Closing connection."), ErrorClass::Error);
            Refuse(400);
            break;
        // Follows from our own AbortConnection, so there is nothing to report.
        case Kind::Cancelled: break;
        case Kind::Network:
            events.ExternalError(
                ConnId(), Format("%s (%s)", Format(Tr("Connection lost due to error %d"), error.Code()), error.what()),
                AbortReason::netError, error.Code());
            break;
        default: events.ExternalError(ConnId(), error.what(), AbortReason::netError, error.Code());
        }
    } catch (const std::exception& error) {
        ReportFault(error, Tr("The connection is closed."));
        events.InternalError(
            ConnId(), Format(Tr("Fatal error in AS2 server line: [%s] %s"), GradeText(GradeOf(error)), error.what()),
            ErrorClass::Error);
    }
    connection_->Close();
    // Pairs with BeginSession in Identify. A call that ended before that point, such as a GET or
    // an unknown sender, has no session to end.
    if (sessionBegun_)
        events.EndSession(ConnId());
    // Has to stay the last step: from here on the manager may free this line, so no member may be
    // touched afterwards.
    manager_->StartDeallocateLine(*this);
}

void AS2ServerLine::Serve() {
    auto& events = OdetteInterface();
    if (!OpenTls())
        return;
    // An empty result ends the call with neither an answer nor an event.
    const std::optional<HttpRequestHead> head = connection_->ReadHead();
    if (!head)
        return;
    debug_.DebugMsg(Format("Client request: %s %s", head->method, head->target));
    debug_.DebugMsg("Client headers received:\r\n" + head->FieldText());
    // Its request has come in time: the caller's waiting place is free for another.
    ReleaseAdmission();
    // Answered without a partner or a session, so that a browser or a monitor can see that the
    // server is up. The target "/" gets the greeting and other targets a 404.
    if (head->method == "GET") {
        connection_->Answer(head->target == "/"
                                ? HttpAnswer{200, {{"Content-Type", "text/plain"}}, std::string(kServerGreeting)}
                                : HttpAnswer{404, {}, {}});
        return;
    }
    // This refusal and those for bad or missing headers send no HTTP status: they are reported as
    // events, and the return lets Run close the connection.
    if (head->method != "POST") {
        events.ExternalError(ConnId(), Format(Tr("Unsupported HTTP request %s"), head->method),
                             AbortReason::illegalParameter);
        return;
    }
    MimeHeader header;
    try {
        for (const auto& [name, value] : head->fields)
            header.Set(name, value);
    } catch (const EMimeError& error) {
        debug_.DebugMsg(error.what());
        events.ExternalError(ConnId(), Tr("Invalid request data. Error parsing MIME headers."),
                             AbortReason::illegalParameter);
        return;
    } catch (const std::exception& error) {
        events.ExternalError(ConnId(),
                             Format(Tr("Invalid request data. Error parsing MIME headers: [%s] %s"),
                                    GradeText(GradeOf(error)), error.what()),
                             AbortReason::illegalParameter);
        return;
    }
    // The first missing field is reported and ends the call. TrNoop just marks the texts for
    // translation; Tr translates the one that is used. A field that is present but empty passes
    // here and is left to the later checks.
    for (const auto& [field, text] :
         {std::pair{"AS2-From", TrNoop("Invalid request data. \"AS2-From\" header is missing.")},
          std::pair{"AS2-To", TrNoop("Invalid request data. \"AS2-To\" header is missing.")},
          std::pair{"Content-Type", TrNoop("Invalid request data. \"Content-Type\" header is missing.")}}) {
        if (!header.Has(field)) {
            events.ExternalError(ConnId(), Tr(text), AbortReason::illegalParameter);
            return;
        }
    }
    // Comes before the body is read, so that a sender who is unknown, disabled or without a free
    // channel cannot make the server store anything.
    if (!Identify(header))
        return;
    const HeaderValue type = HeaderValue::Parse(header.Get("Content-Type"));
    // An MDN is small and is kept in memory, with kMaxMdnBytes as the bound of the sink. A message
    // may be large and goes through a spool file instead.
    if (AnnouncesMdn(type)) {
        BoundedStringSink body(kMaxMdnBytes);
        connection_->ReadBody(body);
        return ReceiveMdn(header, body.Data());
    }
    ReceiveMessage(*head, header);
}

bool AS2ServerLine::OpenTls() {
    auto& events = OdetteInterface();
    const TlsSessionInfo& session = connection_->Session();
    // Shown after the handshake on both paths, because it is not known earlier whether a
    // certificate was requested.
    const auto showRequest = [&] {
        if (session.certificateRequested)
            events.ScreenWriteLn(ConnId(),
                                 Tr("TLS client authentication enabled. Certificate request sent to client."));
    };
    try {
        connection_->Handshake();
    } catch (const EHttpServerError& error) {
        // Just a failure of TLS itself is explained here. Timeouts, cancellation and network
        // errors go on to Run, which treats each kind in its own way.
        if (error.GetKind() != EHttpServerError::Kind::Tls)
            throw;
        showRequest();
        TraceClientSuites();
        const std::string refusal = TlsRefusal();
        // The text worked out from the session says more to the operator; the library's own text
        // is the fallback.
        events.ExternalError(ConnId(), refusal.empty() ? error.what() : refusal, AbortReason::netError, error.Code());
        return false;
    }
    showRequest();
    if (session.version.empty())
        return true; // plain HTTP
    // A version number without a TTLSVersion gives no value, and the session's own version text is
    // shown instead.
    const std::optional<TTLSVersion> version = TlsVersionOf(session.versionNumber);
    events.ScreenWriteLn(
        ConnId(), Format(Tr("Connection encrypted using %s"), version ? TLSVerToStr(*version) : session.version));
    debug_.DebugMsg(Format("Open, %s, Ciphersuite = %s", session.version, session.cipher));
    TraceClientSuites();
    return true;
}

void AS2ServerLine::TraceClientSuites() {
    const TlsSessionInfo& session = connection_->Session();
    debug_.DebugMsg("Supported client cipher suites:\r\n" +
                    (session.offeredSuites.empty() ? std::string("none") : JoinStrings(session.offeredSuites, "\r\n")));
    if (!session.unsupportedSuites.empty())
        debug_.DebugMsg("Unsupported client cipher suites:\r\n" + JoinStrings(session.unsupportedSuites, "\r\n"));
}

std::string AS2ServerLine::TlsRefusal() const {
    const TlsSessionInfo& session = connection_->Session();
    const std::optional<TTLSVersion> offered = TlsVersionOf(session.clientMaxVersion);
    const std::optional<TTLSVersion> lowest = TlsVersionOf(minTlsVersion_);
    // Both versions must be known: an empty optional would compare as less than any value, so a
    // client whose version was not read would be called too old.
    if (offered && lowest && *offered < *lowest)
        return Format(Tr("Client reports %s as maximum supported version. Minimum required version for incoming "
                         "connections is %s. Connection aborted."),
                      TLSVerToStr(*offered), TLSVerToStr(*lowest));
    if (session.certificateRequested && !session.certificateReceived)
        return Tr("TLS client authentication failed. No certificate received from client.");
    return {};
}

bool AS2ServerLine::Identify(const MimeHeader& header) {
    auto& events = OdetteInterface();
    const std::string to = UnquotedAs2Name(header.Get("AS2-To"));
    const std::string from = UnquotedAs2Name(header.Get("AS2-From"));
    // Both names have lost their quotes by now, so a quoted and an unquoted spelling of one
    // identifier compare equal.
    const std::string own = AS2PartnerDB::GetAS2OwnIdentifier();
    const auto refuse = [&](const std::string& text, InternalErrors code) {
        events.InternalError(ConnId(), text, ErrorClass::Error, code);
        return false;
    };
    if (to.empty())
        return refuse(Tr("Empty AS2 receiver ID"), InternalErrors::AS2IDError);
    if (to != own)
        return refuse(Format(Tr("Wrong AS2 receiver ID (received: \"%s\", expected: \"%s\")"), to, own),
                      InternalErrors::AS2IDError);
    if (from.empty())
        return refuse(Tr("Empty AS2 sender ID"), InternalErrors::AS2IDError);
    partner_ = std::make_unique<AS2PartnerDB>(DBMode::Read);
    const std::optional<bool> enabled = partner_->FindByFrom(from);
    // The lookup has three results: no value for an unknown sender, false for a disabled partner
    // and true for an enabled one. This line tests for the value, the next check tests what it
    // says.
    if (!enabled)
        return refuse(Format(Tr("Unknown AS2 sender ID \"%s\""), from), InternalErrors::AS2IDError);
    if (!*enabled)
        return refuse(partner_->GetName(), InternalErrors::PartnerDisabled);
    // With client authentication, the certificate must be one of the TLS certificates of this very partner.
    const CertificateList& clientChain = connection_->Session().clientChain;
    // The chain is empty for plain HTTP and for a client that sent no certificate; the check is
    // then skipped.
    if (!clientChain.empty()) {
        const CertificateList allowed = CertDB().PartnerTLSCertificates(partner_->GetKeyCode(), kAs2TlsItems);
        // TLS puts the client's own certificate first in the chain. That certificate itself has to
        // be in the partner's list; one from the same issuer is not enough.
        if (std::ranges::find(allowed, clientChain.front().WithoutKey()) == allowed.end())
            return refuse(Format(Tr("The TLS client certificate %s does not belong to the AS2 partner \"%s\""),
                                 CertToString(clientChain.front()), partner_->GetName()),
                          InternalErrors::AS2IDError);
    }
    PartnerParams known;
    known.name = partner_->GetName();
    known.keyCode = partner_->GetKeyCode();
    known.outDir = DirMan().Decode(partner_->GetDirOutgoing());
    known.inDir = DirMan().Decode(partner_->GetDirIncoming());
    // From here on the later steps take the folders and the key code from params_, with any folder
    // variables already decoded.
    params_.SetParams(known);
    events.SetParams(ConnId(), known);
    events.BeginSession(ConnId());
    // Set before the channel is claimed, so that a call turned away for want of a channel still
    // gets its EndSession in Run.
    sessionBegun_ = true;
    if (!manager_->ClaimChannel(*this)) {
        // The sender is known and welcome but there is no room now; 503 tells it that trying again
        // later makes sense.
        Refuse(503);
        return false;
    }
    return true;
}

void AS2ServerLine::ReceiveMessage(const HttpRequestHead& head, const MimeHeader& header) {
    auto& events = OdetteInterface();
    const Path inDir = params_.partner.inDir;
    const std::string messageId = header.Get("Message-ID");
    fileInfo_.direction = TFileDirection::fdIncoming;
    fileInfo_.dateTime = Now();
    // The message ID is kept unchanged, brackets included, as the virtual name; the file name made
    // from it below is a separate value.
    fileInfo_.vName = messageId;
    fileInfo_.description = header.Get("Subject");
    fileInfo_.partnerKey = params_.partner.keyCode;
    fileInfo_.folder = inDir;
    const std::string outerName = HeaderValue::Parse(header.Get("Content-Disposition")).Parameter("filename");
    // A provisional name, used in the events of a failed reception. The sender chooses it, so it
    // is made safe before it can become part of a path. Decode replaces it by the name of the
    // published file.
    fileInfo_.name = outerName.empty() ? NameOfMessageId(messageId) : SafeFileName(outerName);
    try {
        ForceDirectories(inDir);
    } catch (const EOSError& error) {
        // Start and end are reported as a pair of size 0, so that the failure shows up as a failed
        // reception of this file.
        events.StartReceivingFile(ConnId(), fileInfo_, 0, 0);
        events.InternalError(ConnId(),
                             report::MissingFolder{.folder = inDir.native(), .reason = SysErrorMessage(error.Code())},
                             ErrorClass::Error, InternalErrors::NoInDir);
        events.EndReceivingFile(ConnId(), false, {}, 0);
        return Refuse(500);
    }

    // The whole request, as it came, under a hidden name: it is decoded from there and kept in "Backup".
    std::optional<SpoolFile> spooled;
    // The added line end makes the blank line between head and body. The length of this text is
    // the offset of the body in the spool file: with a headText of 412 bytes the body starts at
    // offset 412.
    const std::string headText = head.FieldText() + "\r\n";
    std::int64_t size = 0;
    try {
        spooled.emplace(inDir);
        spooled->Stream().Write(headText);
        size = connection_->ReadBody(spooled->Stream());
        spooled->Close();
    } catch (const EHttpServerError&) {
        // A lost or misused connection is no fault of the disk. It goes on to Run, and this
        // handler must stay ahead of the general one, which would answer with a 500.
        throw;
    } catch (const std::exception& error) {
        // A fault of ours: the sender learns it, and may send again later.
        events.InternalError(ConnId(), FaultText(error), ErrorClass::Error, InternalErrors::FileAccessError);
        // 507 stands for insufficient storage in HTTP; other faults get the general 500.
        return Refuse(IsOutOfSpace(error) ? 507 : 500);
    }
    SpoolFile& raw = *spooled;
    fileInfo_.size = size;

    // A signed MDN and a signed message have the same outer type, so the content has to tell them
    // apart. The size limit keeps a large message from being loaded into memory for this.
    if (HeaderValue::Parse(header.Get("Content-Type")).value == "multipart/signed" &&
        size <= static_cast<std::int64_t>(kMaxMdnBytes)) {
        // The spool file begins with the request head, which is cut off here to leave the body
        // alone.
        Bytes body = raw.OpenForReading()->ReadAll().substr(headText.size());
        try {
            // A trial without certificates, whose result is dropped: it just shows whether the
            // body can be read as an MDN. ReceiveMdn then gets the same body together with the
            // partner's data.
            ReadMdn(header, body, {});
            return ReceiveMdn(header, body);
        } catch (const std::exception&) {
            // Not an MDN, so a signed message.
        }
    }

    Decoded decoded = Decode(header, raw.Name(), static_cast<std::int64_t>(headText.size()), inDir);
    if (decoded.Failed()) {
        // A failed Decode has returned before its own start event, so the pair is reported here.
        // The last argument is in whole units of 1024 bytes: 2,560 bytes give 2.
        events.StartReceivingFile(ConnId(), fileInfo_, 0, static_cast<int>(size / 1024));
        events.EndReceivingFile(ConnId(), false, decoded.errors.front().description, 0);
        events.PostProcFinished(ConnId(), false);
        return SendReceipt(header, decoded);
    }
    SendReceipt(header, decoded);
}

// Refusals by the checks below come back as entries in `errors`, not as exceptions, so that the
// caller can put them into a negative MDN. The order is fixed: read and decrypt, judge the
// signature, compare with what the partner is set up to do, and publish after all of these have
// passed.
AS2ServerLine::Decoded AS2ServerLine::Decode(const MimeHeader& header, const Path& rawFile, std::int64_t bodyOffset,
                                             const Path& inDir) {
    auto& events = OdetteInterface();
    Decoded decoded;
    decoded.request = ParseMdnRequest(header);
    // Comes before the certificates are used; the stop token lets AbortConnection cut the wait
    // short.
    AwaitTrustLists(stop_.get_token());
    const std::string keyCode = params_.partner.keyCode;
    // Our own certificates decrypt, the partner's verify. Because the verifiers are taken by key
    // code, a signature made with another partner's certificate does not count for this one.
    As2ReadOptions options{.decryptors = CertDB().CopyAllOwnCerts(cert_item::kAs2, TCertUsage::cuOFTP2_FileEncrytion),
                           .verifiers =
                               CertDB().CopyAllPartnerCerts(keyCode, TCertUsage::cuOFTP2_FileSigning, cert_item::kAs2),
                           .micAlgorithm = decoded.request.micAlgorithm,
                           .spoolFolder = inDir};
    // Spooled in the incoming folder itself, so that Publish can rename the file instead of
    // copying it: the complete file appears under its name in one step.
    SpoolFile payload(inDir);
    // Reports the error to the operator and records it for the MDN. It does not leave Decode, so
    // each call is followed by a return.
    const auto fail = [&](const std::string& disposition, const std::string& text, InternalErrors code) {
        events.InternalError(ConnId(), text, ErrorClass::Error, code, 0, fileInfo_.fileId);
        decoded.errors.push_back({TMdnModifier::dmError, disposition, MdnErrorCode(disposition), text});
    };
    try {
        TFileStreamEx body(rawFile, FileMode::Read);
        // Skips the stored head; its fields are passed separately as the parsed header.
        body.Seek(bodyOffset);
        decoded.result = ReadAs2Message(header, body, payload.Stream(), options);
    } catch (const EAs2MessageError& error) {
        // The reader knows which disposition fits its error, and that one goes into the MDN.
        // Decryption failures get their own code for the operator.
        fail(error.Disposition(), error.what(),
             error.IsDecryptionFailure() ? InternalErrors::AS2DecryptionError : InternalErrors::NoError);
        return decoded;
    } catch (const std::exception& error) {
        // Just a fault graded as a bug gets a fault report of its own; either way the sender gets
        // a negative MDN.
        if (GradeOf(error) == TFaultGrade::Bug)
            ReportFault(error, Tr("The message is refused."));
        fail("unexpected-processing-error",
             Format(Tr("Error parsing AS2 message: [%s] %s"), GradeText(GradeOf(error)), error.what()),
             InternalErrors::NoError);
        return decoded;
    }
    const As2ReadResult& result = decoded.result;
    if (result.encrypted)
        events.InternalError(ConnId(),
                             result.decryptedWith && result.cipher
                                 ? Format(Tr("Message decrypted with %s using certificate %s"),
                                          CipherName(*result.cipher), CertToString(result.decryptedWith))
                                 : Tr("Message decrypted"),
                             ErrorClass::Hint, InternalErrors::NoError,
                             static_cast<int>(static_cast<std::uint32_t>(fileInfo_.fileId)), fileInfo_.fileId);
    if (result.isSigned) {
        const std::string algorithm = MicAlgName(result.mic.algorithm);
        std::vector<std::string> signers;
        for (const Certificate& signer : result.signers)
            signers.push_back(CertToString(signer));
        // Several signers are listed one per line, a single one follows the text directly, and a
        // signature without a known signer is shown as "unknown".
        const std::string text = signers.size() > 1 ? Format(Tr("Signed with %s using certificates\r\n%s"), algorithm,
                                                             JoinStrings(signers, "\r\n"))
                                                    : Format(Tr("Signed with %s using certificate %s"), algorithm,
                                                             signers.empty() ? Tr("unknown") : signers.front());
        if (result.signature == CmsResult::Ok) {
            events.InternalError(ConnId(), text, ErrorClass::Hint, InternalErrors::AS2FileSignatureValid, 0);
        } else {
            // A signature that fails is a failed reception: no file, no EDI, a negative MDN.
            fail("authentication-failed", text, InternalErrors::AS2FileSignatureInvalid);
            return decoded;
        }
    }

    // Whoever knows a partner's AS2 identifier can post in its name: only a partner set up without certificates may
    // send unsigned or unencrypted messages.
    if (partner_->GetSignedMsgs() && !result.isSigned) {
        fail("insufficient-message-security",
             Format(Tr("The message is not signed, but partner \"%s\" is set up to sign its messages."),
                    partner_->GetName()),
             InternalErrors::AS2FileSignatureInvalid);
        return decoded;
    }
    if (partner_->GetEncryptMsgs() && !result.encrypted) {
        fail("insufficient-message-security",
             Format(Tr("The message is not encrypted, but partner \"%s\" is set up to encrypt its messages."),
                    partner_->GetName()),
             InternalErrors::NoError);
        return decoded;
    }

    // Closed before the rename, so that what was written is in the file when others can see it
    // under its final name.
    payload.Close();
    // The name inside the message wins over the one in the HTTP head, which may belong to the
    // envelope. It comes from the sender as well and is made safe in the same way.
    const std::string wanted = SafeFileName(result.fileName.empty() ? fileInfo_.name : result.fileName);
    Path published;
    try {
        published = Publish(payload.Name(), inDir, wanted);
        // Reached after the rename, when the file belongs to the incoming folder and no longer to
        // the spool object.
        payload.Keep();
    } catch (const std::exception& error) {
        fail("unexpected-processing-error", Format("%s|%s", inDir / wanted, error.what()),
             InternalErrors::FileAccessError);
        return decoded;
    }
    // Saved because the next line overwrites it. Two renamings can be reported: with an outer name
    // "smime.p7m", an inner name "order.edi" and an "order.edi" already in the folder, the first
    // hint names the change to "order.edi" and the second the change to the free name that Publish
    // found.
    const std::string outerName = fileInfo_.name;
    fileInfo_.name = published.filename();
    fileInfo_.size = result.payloadSize;
    // Derived from the published path, so it cannot be made before the file has its final name.
    // The start event follows it and carries the new ID, name and payload size.
    fileInfo_.fileId = TFileList::GetNewUniqueFileID(published, params_.jHandle);
    events.StartReceivingFile(ConnId(), fileInfo_, 0, static_cast<int>(fileInfo_.size / 1024));
    if (wanted != outerName)
        events.InternalError(ConnId(), report::Renamed{.from = outerName, .to = wanted}, ErrorClass::Hint,
                             InternalErrors::AS2RenameToRecevied);
    if (fileInfo_.name != wanted)
        events.InternalError(ConnId(), report::Renamed{.from = (inDir / wanted).native(), .to = fileInfo_.name},
                             ErrorClass::Hint, InternalErrors::ieLocalFileRenamed);
    events.EndReceivingFile(ConnId(), true, fileInfo_.description, fileInfo_.size);

    if (partner_->GetEDISettings().ediActive) {
        // The service may be absent, in which case the file is received without EDI processing.
        if (auto* edi = FindService<IIncomingEdi>())
            edi->PutIncoming(published, params_.partner.keyCode, fileInfo_.fileId, params_.jHandle);
    }
    // The file is already published and reported, so a failed backup is an error for the operator
    // and does not turn the receipt negative.
    try {
        const Path backup = inDir / kIncomingBackupFolder;
        ForceDirectories(backup);
        // The backup is the whole request, still encrypted or signed if it came so, under the name
        // of the published file.
        CopyFileReplacing(rawFile, backup / fileInfo_.name);
    } catch (const std::exception& error) {
        events.InternalError(ConnId(), error.what(), ErrorClass::Error, InternalErrors::FileAccessError);
    }
    events.PostProcFinished(ConnId(), true);
    return decoded;
}

Path AS2ServerLine::Publish(const Path& spooled, const Path& inDir, const std::string& wanted) {
    std::string name = wanted;
    for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
        // The rename never replaces, so two receptions of one name cannot overwrite each other.
        if (MoveFileNoReplace(spooled, inDir / name))
            return inDir / name;
        // Each new name is made from the one just tried, so the search moves on from name to name.
        name = TFileCoder::GetNextFileName(name);
    }
    throw EOSError(Tr("No free name for the received file"), EEXIST);
}

void AS2ServerLine::SendReceipt(const MimeHeader& header, const Decoded& decoded) {
    const TMDNDeliveryMode delivery = partner_->GetMDNDeliveryMode();
    const MdnRequest& request = decoded.request;
    // Without a request and without a partner setting that forces a receipt, an empty 200 ends the
    // call, even for a message that was refused. With another delivery mode an MDN is sent
    // unasked.
    if (!request.requested && delivery == TMDNDeliveryMode::mdmClientRequest) {
        connection_->Answer({200, {}, {}});
        debug_.DebugMsg("No receipt requested, no force send receipt. Empty response sent (200 OK)");
        return;
    }
    As2Mdn mdn = ComposeMdn(header, decoded.errors, debug_);
    const std::optional<MdnSigning> signing = ChooseMdnSigning(request, decoded.result.mic, *partner_, ConnId(), mdn);
    if (!signing)
        return;
    const BuiltMdn built = WriteMdn(mdn, signing->signer, signing->digest);
    if (signing->signer)
        OdetteInterface().InternalError(ConnId(),
                                        Format(Tr("Receipt signed with %s using certificate %s"),
                                               HashName(signing->digest), CertToString(signing->signer)),
                                        ErrorClass::Hint);
    // The address of an asynchronous MDN is the sender's to choose, and a sender that failed the checks may be anybody:
    // the gateway must not post where it is told. A refused message gets its MDN in the answer.
    const bool asynchronous =
        !decoded.Failed() && (delivery == TMDNDeliveryMode::mdmAlwaysAsynchronous ||
                              (!request.asyncUrl.empty() && delivery == TMDNDeliveryMode::mdmClientRequest));
    // For an accepted message, mdmAlwaysAsynchronous goes on, and so does mdmClientRequest when
    // the request names an address. The rest is answered on this connection.
    if (!asynchronous)
        return AnswerWithMdn(built, mdn);
    // Nor does it post where a message that passed them says: only to a host that the partner's settings name.
    const std::string url = request.asyncUrl.empty() ? partner_->GetRemoteURL() : request.asyncUrl;
    // Under mdmAlwaysAsynchronous the request may name no address; the partner's remote URL then
    // stands in and is checked in the same way.
    if (!partner_->AllowsMdnUrl(url)) {
        OdetteInterface().InternalError(
            ConnId(),
            Format(Tr("The MDN was asked for at \"%s\", which is no address of partner \"%s\"; it is sent in the "
                      "answer instead."),
                   url, partner_->GetName()),
            ErrorClass::Warning);
        return AnswerWithMdn(built, mdn);
    }
    QueueAsyncMdn(built, mdn, url);
}

ReceiptInfo AS2ServerLine::ReceiptOf(const As2Mdn& mdn) const {
    ReceiptInfo receipt{.fileName = fileInfo_.name,
                        .fileId = fileInfo_.fileId,
                        .dateTime = fileInfo_.dateTime,
                        .size = fileInfo_.size,
                        .virtName = mdn.originalMessageId};
    if (mdn.IsNegative()) {
        // A negative MDN must have at least one error, as front() needs one; the first gives the
        // code and the text covers the MDN.
        receipt.reason = mdn.errors.front().code;
        receipt.reasonText = BuildMDNErrorTxt(mdn);
    }
    return receipt;
}

void AS2ServerLine::AnswerWithMdn(const BuiltMdn& built, const As2Mdn& mdn) {
    // The header fields of the MDN become fields of the HTTP answer and its body the answer's
    // body. The status is 200 for a negative MDN too: the refusal is told by the MDN, not by HTTP.
    HttpAnswer answer{200, {}, built.body};
    for (const auto& [name, value] : built.header.Fields())
        answer.fields.emplace_back(name, value);
    connection_->Answer(answer);
    // Reported after Answer has returned; if it throws, no receipt is booked as sent.
    if (mdn.IsNegative())
        OdetteInterface().SendingNERP(ConnId(), ReceiptOf(mdn));
    else
        OdetteInterface().SendingEERP(ConnId(), ReceiptOf(mdn));
    debug_.DebugMsg("Synchonous receipt sent\r\n" + built.header.ToText());
}

// Works in an order that keeps the promise to the sender: the MDN is committed to disk, then the
// job that delivers it is inserted, and the 200 goes out last.
void AS2ServerLine::QueueAsyncMdn(const BuiltMdn& built, const As2Mdn& mdn, const std::string& url) {
    const Path mdnFolder = params_.partner.outDir / kMDNFolder;
    const Path file = mdnFolder / NameOfMessageId(mdn.originalMessageId);
    try {
        ForceDirectories(mdnFolder);
        DurableFile stored(file);
        // Stored as a complete MIME entity: header, blank line, body.
        stored.Write(built.header.ToText() + "\r\n" + built.body);
        stored.Commit();
        debug_.DebugMsg(Format("Receipt saved to \"%s\" for asynchonous delivery", file));
    } catch (const std::exception& error) {
        debug_.DebugMsg(Format("Error saving asynchronously requested receipt: %s", error.what()));
        debug_.DebugMsg("Error saving asynchronously requested receipt. Error sent (500 Server error)");
        return Refuse(500);
    }
    {
        // The operation lasts to the end of this block, so it covers the making of the job but not
        // the answer.
        const auto operation = SysWatch().BeginOperation("CREATEJOB", params_.partner.keyCode);
        JobPtr job = TOdetJob::CreateMDNJob(params_.partner.keyCode, url);
        job->GetFileList().destPath = mdnFolder;
        job->GetFileList().AddFile(std::make_unique<TFileLine>(file, fileInfo_.fileId));
        // The job is moved away here, so its folder and file have to be set before.
        JobList().InsertJob(std::move(job));
        debug_.DebugMsg("MDN job created");
    }
    connection_->Answer({200, {}, {}});
    debug_.DebugMsg("Asynchronous receipt requested. Empty response sent (200 OK)");
    OdetteInterface().ScreenWriteLn(ConnId(), Tr("Receipt saved for asynchronous delivery"));
}

void AS2ServerLine::ReceiveMdn(const MimeHeader& header, const Bytes& body) {
    // Serves plain and signed MDNs alike and needs the partner that Identify has set. The result
    // is the HTTP status for the sender, with 200 for an MDN that was booked.
    const int status = BookReceivedMdn({.connId = ConnId(),
                                        .partner = *partner_,
                                        .keyCode = params_.partner.keyCode,
                                        .outDir = params_.partner.outDir},
                                       header, body);
    if (status == 200)
        connection_->Answer({200, {}, {}});
    else
        Refuse(status);
}

// Lost connections are swallowed here because Run calls this from inside a catch block, where a
// further exception would leave the thread function.
void AS2ServerLine::Refuse(int status) {
    try {
        connection_->Answer({status, {}, {}});
    } catch (const EHttpServerError&) {
        // The client has gone.
    }
}

} // namespace qx5
