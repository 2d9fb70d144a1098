/*
 * Runs one AS2 job over HTTP on a thread of its own: it sends a file as an AS2 message or delivers
 * a stored MDN. Start fills the members and launches Run, which picks SendFile or DeliverMdn. Both
 * take their request from Request and send it through Post, and the request calls back into
 * AcceptServer for the server's certificate. SendFile first goes through BuildMessage and
 * WriteMessage, which leave the Message-ID in fileInfo_ for the headers. Stop requests travel
 * through cancel_, and Run ends by handing the line back to its manager.
 */
#include "as2/lines/as2_client_line.h"

#include "as2/as2_settings.h"
#include "as2/message/as2_algorithms.h"
#include "common/errors/fault_report.h"
#include "common/errors/network_errors.h"
#include "common/errors/security_errors.h"
#include "common/events/odette_interface.h"
#include "common/folders/dir_manager.h"
#include "common/settings/settings.h"
#include "common/trace/debug_manager.h"
#include "foundation/text.h"
#include "platform/clock.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/hash_names.h"
#include "security/certdb/cert_db.h"
#include "security/certdb/cert_usage.h"
#include "security/validation/cert_texts.h"
#include "security/validation/certificate_validity.h"

namespace qx5 {
namespace {

constexpr std::string_view kUserAgent = "!QX5 AS2";

/// The suites the request offers, TLS 1.3's first, one a line.
std::string EnabledSuites(const HttpPostRequest& request) {
    std::string lines;
    // Both lists are colon-separated; empty pieces are dropped, so an unset list adds no blank
    // line.
    for (const std::string* list : {&request.tls13Suites, &request.cipherList}) {
        for (const std::string& suite : SplitStrings(*list, ':'))
            if (!suite.empty())
                lines += suite + "\r\n";
    }
    return lines;
}

/// A URL without scheme is taken as https.
std::string WithScheme(const std::string& url) {
    return url.find("://") == std::string::npos ? "https://" + url : url;
}

// Looks at the common names of subject and issuer only, since a renewed certificate differs in
// serial number and dates. AcceptServer asks this after the new certificate has passed validation.
bool SameNames(const Certificate& a, const Certificate& b) {
    return a.Subject().CommonName() == b.Subject().CommonName() && a.Issuer().CommonName() == b.Issuer().CommonName();
}

/// Why a message is not made: the kind of error, untranslated, and what is wrong.
struct OptionsRefusal {
    const char* what;
    std::string text;
};

/// The digest of the signature and of the MIC that the MDN returns.
std::optional<OptionsRefusal> ChooseDigest(const AS2PartnerDB& partner, As2MessageOptions& options) {
    const int digestCode = partner.GetSigAlgMsg();
    const std::optional<HashAlgorithm> digest = DigestOfCode(digestCode);
    // An unknown digest stops the message only where a digest is needed: for a signature, or for
    // the MIC that an MDN brings back.
    if (!digest && (partner.GetSignedMsgs() || partner.GetMDNRequestMode() != TMDNRequestMode::mrmNone))
        return OptionsRefusal{
            TrNoop("Data signing error"),
            Format(Tr("The digest %s is not available; the message is not sent."), DigestCodeName(digestCode))};
    // SHA-1 is filled in only when the partner wants neither signature nor MDN; in the other cases
    // the refusal above has already returned.
    options.digest = digest.value_or(HashAlgorithm::Sha1);
    return std::nullopt;
}

/// Our valid signing certificate, for a partner that wants signed messages.
std::optional<OptionsRefusal> ChooseSigner(const AS2PartnerDB& partner, As2MessageOptions& options, DateTime now) {
    // No signature wanted is not a refusal: signer stays empty, and WriteMessage then reports no
    // signing.
    if (!partner.GetSignedMsgs())
        return std::nullopt;
    options.signer = CertDB().GetOwnCert(0, TCertUsage::cuOFTP2_FileSigning, cert_item::kAs2, now);
    if (!options.signer)
        return OptionsRefusal{TrNoop("Data signing error"), Tr("No own certificate for data signing specified.")};
    const TCertificateValidity validity = CertDB().Trust().Validate(*options.signer, SystemNow());
    if (!validity.IsValid())
        return OptionsRefusal{TrNoop("Data signing error"),
                              Format(Tr("Own certificate for data signing is invalid: %s (%s)"),
                                     ValidityToString(validity), CertToString(options.signer))};
    return std::nullopt;
}

/// The cipher and the partner's valid encryption certificate, for a partner that wants encrypted messages.
std::optional<OptionsRefusal> ChooseRecipient(const AS2PartnerDB& partner, As2MessageOptions& options, DateTime now) {
    if (!partner.GetEncryptMsgs())
        return std::nullopt;
    const int cipherCode = partner.GetEncryptionAlgorithm();
    const std::optional<CipherAlgorithm> cipher = CipherOfCode(cipherCode);
    if (!cipher)
        return OptionsRefusal{
            TrNoop("Data encryption error"),
            Format(Tr("The cipher %s is not available; the message is not sent."), CipherCodeName(cipherCode))};
    options.cipher = *cipher;
    const std::optional<Certificate> partnerCert =
        CertDB().GetPartnerCert(partner.GetKeyCode(), TCertUsage::cuOFTP2_FileEncrytion, cert_item::kAs2, now);
    if (!partnerCert)
        return OptionsRefusal{TrNoop("Data encryption error"),
                              Tr("No partner certificate for file encryption specified.")};
    const TCertificateValidity validity = CertDB().Trust().Validate(*partnerCert, SystemNow());
    if (!validity.IsValid())
        return OptionsRefusal{TrNoop("Data encryption error"),
                              Format(Tr("Partner certificate for file encryption is invalid: %s (%s)"),
                                     ValidityToString(validity), CertToString(partnerCert))};
    // Set last, after the certificate has proved valid. WriteMessage takes a non-empty list as the
    // sign that the data was encrypted.
    options.recipients = {*partnerCert};
    return std::nullopt;
}

} // namespace

AS2ClientLine::AS2ClientLine(std::string url, TGPID jobId)
    : url_(WithScheme(url)), jobId_(jobId), debug_(DebugManager().GetAS2Debugger()) {
    debug_.DebugMsg("AS2 Client");
}

// Stops and joins the thread before ConnectionClosed is raised, so the success flag is final and
// no event of the thread can follow. The comparison of ids keeps the thread from joining itself,
// which would throw.
AS2ClientLine::~AS2ClientLine() {
    cancel_.request_stop();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
    if (ConnId() != kNoConnection)
        OdetteInterface().ConnectionClosed(ConnId(), ConnSuccess());
    debug_.DebugMsg("Connection closed");
}

// Asks for the stop and returns at once; DisconnectCall does the same but also waits for the
// thread to end.
void AS2ClientLine::AbortConnection() {
    cancel_.request_stop();
}

void AS2ClientLine::DisconnectCall() {
    cancel_.request_stop();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

// All members are filled before the thread is created, because Run reads them without a lock. The
// manager is kept as a plain pointer and has to outlive the line, as Run calls it at the very end.
void AS2ClientLine::Start(std::shared_ptr<TOdetJob> job, std::unique_ptr<AS2PartnerDB> partner, TOFTPParams params,
                          TMainControl& manager) {
    job_ = std::move(job);
    partner_ = std::move(partner);
    params_ = std::move(params);
    manager_ = &manager;
    outDir_ = DirMan().Decode(partner_->GetDirOutgoing());
    BeginConnection(params_);
    thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

void AS2ClientLine::Run(std::stop_token) {
    // The thread's own token is ignored in favour of this one, because AbortConnection,
    // DisconnectCall and the destructor signal through cancel_.
    const std::stop_token stop = cancel_.get_token();
    try {
        const bool mdnJob = job_->jobType == TOdetJobType::AS2MDNJob;
        // The job names its partner by key, and a record with another key must not be used for it.
        // This branch reports the error and leaves the success flag as it was.
        if (partner_->GetKeyCode() != job_->keyCode)
            OdetteInterface().InternalError(ConnId(), Format(Tr("The partner \"%s\" no longer exists."), job_->keyCode),
                                            ErrorClass::Error);
        else
            SetConnSuccess(mdnJob ? DeliverMdn(stop) : SendFile(stop));
    } catch (const std::exception& error) {
        // Nothing may leave the thread function, since an exception escaping it would end the
        // whole process. So a failure becomes an event and an unsuccessful connection here.
        OdetteInterface().InternalError(ConnId(),
                                        Format("[%s] %s %s", GradeTag(error), error.what(),
                                               Tr("The transfer has failed; the job is retried as its settings say.")),
                                        ErrorClass::Error, InternalErrors::LineThreadExcept);
        SetConnSuccess(false);
    }
    // EndSession is sent only if the onSent callback has raised BeginSession; a connection that
    // failed earlier has no session to end.
    if (connected_)
        OdetteInterface().EndSession(ConnId());
    // Mail rules on sent files wait for this, as they do with the other transports.
    OdetteInterface().PostProcFinished(ConnId(), ConnSuccess());
    // Has to stay the last statement: once the line is given up for deallocation, no member may be
    // touched.
    manager_->StartDeallocateLine(*this);
}

// Fills everything but vName, the Message-ID, which WriteMessage adds once the message exists.
void AS2ClientLine::TakeFileInfo(const TFileLine& file) {
    fileInfo_.direction = TFileDirection::fdOutgoing;
    fileInfo_.partnerKey = partner_->GetKeyCode();
    fileInfo_.folder = file.FilePath();
    fileInfo_.name = file.PhysicalFileName();
    fileInfo_.dateTime = file.GetDateTime();
    fileInfo_.fileId = file.GID();
    std::error_code sizeError;
    // With an error code the call does not throw but returns the largest unsigned value, which
    // becomes -1 here. A file that has vanished is then reported by WriteMessage when it opens it.
    fileInfo_.size = static_cast<std::int64_t>(std::filesystem::file_size(file.FullFileName(), sizeError));
}

// Needs message_ and the Message-ID in fileInfo_, so it can run only after BuildMessage. The
// fields of the message itself go first, then those of AS2. An EMimeError raised on the way is
// caught in SendFile, which then sends nothing.
void AS2ClientLine::AddHeaders(HttpPostRequest& request, TMDNRequestMode mode) const {
    for (const auto& [name, value] : message_->header.Fields())
        request.headers.emplace_back(name, value);
    const auto add = [&](std::string_view name, std::string_view value) {
        request.headers.emplace_back(std::string(name), CheckedFieldValue(value));
    };
    add("Mime-Version", "1.0");
    add("AS2-Version", "1.1");
    add("AS2-From", QuoteParameter(AS2PartnerDB::GetAS2OwnIdentifier()));
    add("AS2-To", QuoteParameter(partner_->GetAS2Identifier()));
    add("Subject", partner_->GetSubject());
    add("Message-ID", fileInfo_.vName);
    add("Date", MailDateNow());
    add("User-Agent", kUserAgent);
    if (mode == TMDNRequestMode::mrmNone)
        return;
    const std::string mdnUrl = Settings().Get(kAS2MdnUrl);
    // A synchronous MDN comes back in the HTTP answer, so this field then mainly asks for a
    // receipt, and our own identifier will do as its value.
    add("Disposition-Notification-To", mdnUrl.empty() ? AS2PartnerDB::GetAS2OwnIdentifier() : mdnUrl);
    // The partner is asked for the algorithm of our own MIC, since only digests of the same kind
    // can be compared.
    if (partner_->GetRequestSignedMDNs())
        add("Disposition-Notification-Options",
            "signed-receipt-protocol=optional, pkcs7-signature; signed-receipt-micalg=optional, " +
                MicAlgName(message_->mic.algorithm));
    // This field is what makes the receipt asynchronous: it names the address to which the partner
    // delivers the MDN over a connection of its own.
    if (mode == TMDNRequestMode::mrmAsynchronous)
        add("Receipt-Delivery-Option", mdnUrl);
}

// Sends the job's single file. An empty job counts as success, as there is nothing to do, while
// two or more files fail before anything is built. From the moment sent_ exists, each failing path
// withdraws it, so that no entry waits for the MDN of a message that was not accepted.
bool AS2ClientLine::SendFile(std::stop_token stop) {
    auto& events = OdetteInterface();
    TFileList& files = job_->GetFileList();
    if (files.Count() == 0) {
        events.ScreenWriteLn(ConnId(), Tr("No files to send. Job aborted."));
        return true;
    }
    if (files.Count() > 1) {
        events.ScreenWriteLn(ConnId(), Tr("AS2 jobs are only allowed to contain one file!"));
        return false;
    }
    TFileLine& file = files.GetFileLine(0);
    TakeFileInfo(file);
    message_ = BuildMessage(file);
    if (!message_)
        return false;
    // Comes after BuildMessage, because fileInfo_ has no Message-ID before that.
    sent_.emplace(ConnId(), *partner_, fileInfo_, *message_, outDir_);
    const TMDNRequestMode mode = partner_->GetMDNRequestMode();
    // An asynchronous MDN may come back before the answer does, so the entry has to be there first.
    if (mode != TMDNRequestMode::mrmNone)
        sent_->Register();

    HttpPostRequest request = Request(url_, stop);
    TFileStreamEx body(message_->file->Name());
    // The built file does not begin with the body, so sending starts at bodyOffset; the message's
    // header fields travel as HTTP headers instead. The request holds only a pointer to this local
    // stream, which therefore has to live until Post returns.
    body.Seek(message_->bodyOffset);
    request.body = &body;
    try {
        AddHeaders(request, mode);
    } catch (const EMimeError& error) {
        events.InternalError(ConnId(),
                             Format(Tr("Error preparing AS2 message: [%s] %s"), GradeTag(error), error.what()),
                             ErrorClass::Error, InternalErrors::NoError, 0, fileInfo_.fileId);
        sent_->Withdraw();
        return false;
    }

    const std::optional<HttpPostResult> answer = Post(request, true);
    if (!answer) {
        sent_->Withdraw();
        return false;
    }
    // Post returns an answer whatever its status, so the check is made here. Only 200 to 299
    // counts as delivered; a 302 or a 500 ends as a failed transfer, and the file stays where it
    // is.
    if (answer->status < 200 || answer->status > 299) {
        debug_.DebugMsg(Format("Send error: Invalid HTTP response - %s", HTTPResponseToString(answer->status)));
        events.EndSendingFile(ConnId(), false,
                              Format(Tr("Invalid HTTP response (%s)"), HTTPResponseToString(answer->status)));
        sent_->Withdraw();
        return false;
    }
    // The file is marked and moved before Settle gets the answer. From here on the job counts as
    // successful, even if the move fails, because the partner has taken the message.
    events.EndSendingFile(ConnId(), true);
    file.SetTransferState(TFileTransferState::ftsSendSuccess);
    MoveToOriginal(file);
    sent_->Settle(*answer, file);
    return true;
}

// Collects the options and lets the three choosers check them in turn. The first refusal ends the
// chain, so the user gets one reason and no message file is written.
std::optional<As2BuiltMessage> AS2ClientLine::BuildMessage(TFileLine& file) {
    As2MessageOptions options;
    options.contentType = partner_->GetContentType();
    options.fileName = fileInfo_.name;
    options.encoding = partner_->GetEncoding();
    options.compress = partner_->GetCompression();
    options.spoolFolder = outDir_;
    // One point in time for both certificate look-ups, so that they cannot disagree about what is
    // current.
    const DateTime now = Now();
    std::optional<OptionsRefusal> refusal = ChooseDigest(*partner_, options);
    if (!refusal)
        refusal = ChooseSigner(*partner_, options, now);
    if (!refusal)
        refusal = ChooseRecipient(*partner_, options, now);
    if (refusal) {
        // The kind of error was only marked for translation with TrNoop, so it is translated here,
        // while its text arrives already translated.
        OdetteInterface().InternalError(ConnId(), Tr(refusal->what) + ": " + refusal->text, ErrorClass::Error,
                                        InternalErrors::NoError, static_cast<std::int32_t>(fileInfo_.fileId),
                                        fileInfo_.fileId);
        return std::nullopt;
    }
    return WriteMessage(file, options);
}

// Opening the file and building the message have separate try blocks, so the report tells an
// unreadable file from a failed signature or encryption. Either way the result is empty and
// SendFile stops.
std::optional<As2BuiltMessage> AS2ClientLine::WriteMessage(TFileLine& file, const As2MessageOptions& options) {
    auto& events = OdetteInterface();
    std::unique_ptr<TFileStreamEx> payload;
    try {
        payload = std::make_unique<TFileStreamEx>(file.FullFileName(), FileMode::Read);
    } catch (const std::exception& error) {
        events.InternalError(
            ConnId(),
            Format(Tr("Error opening file \"%s\": [%s] %s"), file.FullFileName(), GradeTag(error), error.what()),
            ErrorClass::Error, InternalErrors::NoError, 0, fileInfo_.fileId);
        return std::nullopt;
    }
    try {
        As2BuiltMessage built = WriteAs2Message(*payload, options);
        // Made only after the message has been written, and anew on each attempt, so a retried job
        // goes out under another Message-ID.
        fileInfo_.vName = NewAS2MessageId();
        const auto id = static_cast<std::int32_t>(fileInfo_.fileId);
        // These hints record which algorithm and certificate were really used, and appear only
        // after the message has been built.
        if (options.signer)
            events.InternalError(ConnId(),
                                 Format(Tr("Data signed with %s using certificate %s"), HashName(options.digest),
                                        CertToString(options.signer)),
                                 ErrorClass::Hint, InternalErrors::NoError, id, fileInfo_.fileId);
        if (!options.recipients.empty())
            events.InternalError(ConnId(),
                                 Format(Tr("Data encrypted with %s using certificate %s"),
                                        CipherCodeName(partner_->GetEncryptionAlgorithm()),
                                        CertToString(options.recipients.front())),
                                 ErrorClass::Hint, InternalErrors::NoError, id, fileInfo_.fileId);
        return built;
    } catch (const std::exception& error) {
        events.InternalError(ConnId(),
                             Format(Tr("Error preparing AS2 message: [%s] %s"), GradeTag(error), error.what()),
                             ErrorClass::Error, InternalErrors::NoError, 0, fileInfo_.fileId);
        return std::nullopt;
    }
}

// Prepares what both kinds of job share: TLS versions and suites, our client certificate and the
// callbacks. These hold this, so the request must not outlive the line. The caller adds headers
// and body.
HttpPostRequest AS2ClientLine::Request(const std::string& url, std::stop_token stop) {
    HttpPostRequest request;
    request.url = url;
    request.stop = std::move(stop);
    const TlsEndpoint endpoint = AS2TlsEndpoint(false);
    std::tie(request.minTlsVersion, request.maxTlsVersion) = OpensslVersionRange(endpoint.versions);
    request.cipherList = endpoint.CipherList();
    request.tls13Suites = endpoint.Tls13Suites();
    // Without a certificate of our own the request simply carries none. The chain is exported
    // first, because the next statement moves the certificate away.
    if (std::optional<Certificate> own = CertDB().GetOwnCert(0, TCertUsage::cuOFTP2_TLS, cert_item::kAs2, Now())) {
        CertDB().ExportChainToStore(*own, request.clientChain, false);
        request.clientCertificate = std::move(own);
    }
    request.acceptServer = [this](const std::string& host, const CertificateList& chain) {
        return AcceptServer(host, chain);
    };
    // May be called many times while data goes out; connected_ makes sure that BeginSession is
    // raised once.
    request.onSent = [this](std::int64_t, std::int64_t) {
        if (!connected_) {
            connected_ = true;
            OdetteInterface().BeginSession(ConnId());
        }
    };
    // The suites are copied into the callback when it is created, so both lists have to be set
    // above this line. An empty version means a connection without TLS.
    request.onConnected = [this, suites = EnabledSuites(request)](const std::string& version,
                                                                  const std::string& cipher) {
        OdetteInterface().ScreenWriteLn(ConnId(), version.empty()
                                                      ? Tr("Connection not encrypted!")
                                                      : Format(Tr("Connection encrypted using %s"), version));
        debug_.DebugMsg(Format("Open, %s, Ciphersuite = %s", version, cipher));
        debug_.DebugMsg("Client enabled cipher suites:\r\n" + suites);
    };
    debug_.DebugMsg(Format("Connecting to \"%s\"", MaskUrlCredentials(url)));
    return request;
}

// Decides whether this server may receive the partner's data. The chain must not be empty and has
// the server's certificate first, its issuers after it. A certificate already stored for the
// partner needs only to validate. An unknown one must also be a renewal of a stored one or the
// partner's expected default, and is then stored.
bool AS2ClientLine::AcceptServer(const std::string& host, const CertificateList& chain) {
    const Certificate& server = chain.front();
    const CertificateList presented(chain.begin() + 1, chain.end());
    // One presented issuer rated knownIssuerNoKey is enough to lower the rating of the whole
    // chain.
    TIssuerType issuerType = TIssuerType::knownIssuer;
    for (const Certificate& issuer : presented) {
        if (CertTrust::AnalyzeCACertificate(issuer) == TIssuerType::knownIssuerNoKey)
            issuerType = TIssuerType::knownIssuerNoKey;
    }
    const std::string keyCode = partner_->GetKeyCode();
    const TlsServer target{host, host, partner_->GetNoDomain()};
    const CertificateList own = CertDB().PartnerTLSCertificates(keyCode, kAs2TlsItems);
    // Always returns false, so that "condition || refuse(number)" reports a failure and yields the
    // answer in one expression. The flag keeps Post from reporting the same failure again.
    const auto refuse = [&](int number) {
        serverRefused_ = true;
        debug_.DebugMsg(Format("Not Validated, %06X %s", number, CertToString(server)));
        OdetteInterface().ExternalError(ConnId(), TLSErrorToText(number, false) + " (" + CertToString(server) + ")",
                                        AbortReason::noAbort);
        return false;
    };
    // A certificate on the partner's list is still validated, so an expired one does not pass
    // merely because it is stored.
    if (std::ranges::find(own, server) != own.end()) {
        const TCertificateValidity validity =
            CertDB().Trust().ValidateOutgoingTLS(server, target, issuerType, presented);
        return validity.IsValid() || refuse(TLSValidationErrorNumber(validity));
    }
    // Only this partner's own certificates may be self-signed.
    if (server.IsSelfSigned())
        return refuse(kTLSCertNotFound);
    // Validation comes before any change to the store, so a certificate that fails it can neither
    // replace nor join the partner's entries.
    const TCertificateValidity validity = CertDB().Trust().ValidateOutgoingTLS(server, target, issuerType, presented);
    if (!validity.IsValid())
        return refuse(TLSValidationErrorNumber(validity));
    // A validated renewal of one of this partner's certificates replaces it, for this partner only.
    for (const Certificate& old : own) {
        if (SameNames(old, server))
            return CertDB().ReplacePartnerTLSCert(keyCode, old, server) || refuse(kTLSCertNotFound);
    }
    const std::optional<PartnerDefault> expected = CertDB().GetPartnerDefault(keyCode, server);
    // The default counts only if it belongs to this very partner and is meant for TLS; the new
    // certificate then takes over the usages of its reference.
    if (expected && expected->keyCode == keyCode && expected->reference.HasUsage(TCertUsage::cuOFTP2_TLS)) {
        CertDB().AddPartnerCert(keyCode, expected->reference.usages, {}, std::nullopt, server);
        return true;
    }
    // A valid chain alone is not enough: a certificate with no tie to this partner ends here.
    return refuse(kTLSCertNotFound);
}

// Sends the request and turns each exception into an event and an empty result, so callers need
// only test for an answer and its status. fileEvents is false for an MDN, which is not shown as a
// file transfer.
std::optional<HttpPostResult> AS2ClientLine::Post(HttpPostRequest& request, bool fileEvents) {
    auto& events = OdetteInterface();
    if (fileEvents)
        events.StartSendingFile(ConnId(), fileInfo_, static_cast<int>(fileInfo_.size / 1024));
    std::string head;
    for (const auto& [name, value] : request.headers)
        head += name + ": " + MaskUrlCredentials(value) + "\r\n"; // a receipt address may hold a password
    debug_.DebugMsg("Sending request headers:\r\n" + head);
    try {
        HttpPostResult answer = HttpPost(request);
        debug_.DebugMsg("Response headers received:\r\n" + answer.headerText);
        debug_.DebugMsg(Format("Response data (%d byte)", answer.body.size()));
        return answer;
    } catch (const EHttpError& error) {
        // The trace tells a failed name look-up from other failures and names only the host, not
        // the full URL.
        if (error.Failure() == HttpFailure::Resolve)
            debug_.DebugMsg(Format("Resolve error: Resolving host name \"%s\" failed", HostOfUrl(request.url)));
        else
            debug_.DebugMsg(Format("Send error: [%s] %s", ClassName(error), error.what()));
        // A server certificate that we refused has been reported with its reason already.
        if (!serverRefused_)
            events.ExternalError(ConnId(), error.what(), AbortReason::noAbort);
        return std::nullopt;
    } catch (const std::exception& error) {
        debug_.DebugMsg(Format("Send error: [%s] %s", ClassName(error), error.what()));
        events.ExternalError(ConnId(), error.what(), AbortReason::noAbort);
        return std::nullopt;
    }
}

// Puts the sent file into the folder for originals, replacing one of the same name. A failure is
// only reported, since the partner already has the data.
void AS2ClientLine::MoveToOriginal(TFileLine& file) {
    const Path target = outDir_ / kOriginalFolder;
    // Read before the move, so that the report names the place where the file lay.
    const Path source = file.FullFileName();
    if (!file.MoveFileTo(target, {.keepExtInfo = false, .forceDirectory = true, .namesake = Namesake::Replace}))
        OdetteInterface().InternalError(ConnId(), report::FileMove{.file = source.native(), .folder = target.native()},
                                        ErrorClass::Error, InternalErrors::FileMoveError, errno, fileInfo_.fileId);
}

// Delivers an asynchronous MDN that was stored as a file with header and body. The file is deleted
// only after a 2xx answer, so each failure before that leaves it in place for another try.
bool AS2ClientLine::DeliverMdn(std::stop_token stop) {
    auto& events = OdetteInterface();
    TFileList& files = job_->GetFileList();
    // No file at all counts as done, two or more as a failure.
    if (files.Count() != 1)
        return files.Count() == 0;
    TFileLine& file = files.GetFileLine(0);
    if (!IsHttpUrl(url_)) {
        events.ExternalError(ConnId(), Format(Tr("Invalid MDN delivery URL \"%s\""), MaskUrlCredentials(url_)),
                             AbortReason::illegalParameter);
        return false;
    }
    MimeHeader header;
    Bytes body;
    try {
        TFileStreamEx stored(file.FullFileName(), FileMode::Read);
        // Reading the header leaves the stream at the start of the body, so the order of these two
        // reads matters.
        header = MimeHeader::Read(stored);
        body = stored.ReadUpTo(kMaxMdnBytes + 1);
    } catch (const std::exception& error) {
        events.InternalError(
            ConnId(),
            Format(Tr("Error opening file \"%s\": [%s] %s"), file.FullFileName(), GradeTag(error), error.what()),
            ErrorClass::Error, InternalErrors::NoError, 0, file.GID());
        return false;
    }
    std::optional<MdnReadResult> read;
    try {
        // The MDN is parsed before it is sent, because the event at the end needs its outcome and
        // the original Message-ID. One that cannot be read is not sent.
        read = ReadMdn(header, body, {});
    } catch (const std::exception&) {
        return false;
    }
    HttpPostRequest request = Request(url_, stop);
    // Header fields and body go out as they were stored, not rebuilt from the parsed MDN, because
    // any change could break its signature.
    for (const auto& [name, value] : header.Fields())
        request.headers.emplace_back(name, value);
    MemoryStream content(body);
    request.body = &content;
    const std::optional<HttpPostResult> answer = Post(request, false);
    if (!answer)
        return false;
    if (answer->status < 200 || answer->status > 299) {
        events.ExternalError(ConnId(), Format(Tr("Ivalid server response %d"), answer->status), AbortReason::noAbort);
        return false;
    }
    ReceiptInfo receipt{
        .fileName = file.PhysicalFileName(), .fileId = file.GID(), .virtName = read->mdn.originalMessageId};
    // A negative MDN is shown as a NERP with its reason, any other as an EERP, so AS2 receipts
    // appear like those of OFTP.
    if (read->mdn.IsNegative()) {
        receipt.reasonText = BuildMDNErrorTxt(read->mdn);
        events.SendingNERP(ConnId(), receipt);
    } else {
        events.SendingEERP(ConnId(), receipt);
    }
    file.SetTransferState(TFileTransferState::ftsSendSuccess);
    file.DeleteFile();
    return true;
}

} // namespace qx5
