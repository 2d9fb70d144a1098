/*
 * Builds notification mails from failures and hands them to the mailer as jobs. Engine handlers
 * ask Wanted, which consults the configuration copied at the last options change, then put
 * together subject and body and queue them through Send. The handlers for internal errors,
 * external errors and negative responses share the engine's user tag: the one that mails first
 * sets it to 1, which silences the rest except for a reached dial limit. EDI failures take another
 * path: log hooks gather a run's messages under a mutex and send them as one HTML mail at its end.
 */
#include "email/error_mailer.h"

#include "common/errors/oftp_errors.h"
#include "common/oplog/sys_watch.h"
#include "common/partners/partners.h"
#include "common/product/version.h"
#include "common/settings/settings.h"
#include "foundation/dates.h"
#include "foundation/text.h"
#include "packages/updater_thread.h"
#include "platform/format.h"

namespace qx5 {
namespace {

using enum TNotificationEvent;

constexpr std::string_view kPrefix = "!QX5: ";

/// "Label: value", the label translated.
std::string Labelled(const char* label, std::string_view value) {
    return Tr(label) + ": " + std::string(value);
}
std::string Labelled(const char* label, std::int64_t value) {
    return Tr(label) + ": " + std::to_string(value);
}

std::string Time(DateTime time) {
    return DateTimeToStr(time);
}

/// The partner's name, also before the partner has said who it is.
std::string PartnerLine() {
    const std::string keyCode = OdetteInterface().GetKeyCode();
    const std::string name = keyCode.empty() ? Tr("<not yet identified>")
                                             : Partners().KeyCodeToName(keyCode, OdetteInterface().GetPartnerBez());
    return Labelled("Partner", name);
}

/// Who called whom; with `dialled` also the address that was called.
void AddDirection(std::vector<std::string>& body, bool dialled) {
    const TOdetteInterface& events = OdetteInterface();
    const bool isdn = events.GetL3Type() == TL3Type::l3tISDN;
    body.push_back(Format(Tr("Channel type: %s"), L3TypeToString(events.GetL3Type())));
    if (events.GetIncoming()) {
        body.push_back(Tr("Direction: Incoming"));
        body.push_back(
            Format(isdn ? Tr("Incoming ISDN number: %s") : Tr("Incoming IP address: %s"), events.GetPartnerNum()));
        return;
    }
    body.push_back(Tr("Direction: Outgoing"));
    // Internal errors leave the called address out, external errors show it. For an incoming call
    // the caller's number has been added above in both cases.
    if (dialled)
        body.push_back(Format(isdn ? Tr("Calling ISDN number: %s") : Tr("Connecting to: %s"), events.GetPartnerNum()));
}

bool HasCurrentFile() {
    return !OdetteInterface().GetCurrentFile().empty();
}

/// The files of a job that reached its dial limit.
void AddUnsentFiles(std::vector<std::string>& body, const report::DialLimit& limit) {
    body.emplace_back();
    if (limit.files.empty()) {
        body.push_back(Tr("Job contained no files."));
    } else {
        body.push_back(Tr("The following files were not sent (virtual file name / local file name):"));
        for (const std::string& file : limit.files) {
            // Each entry is comma text, virtual name first and local name second: "V1,/out/a.txt"
            // is shown as "V1 / /out/a.txt". A missing part is left blank.
            const std::vector<std::string> names = ParseCommaText(file);
            body.push_back(Format("     %s / %s", names.empty() ? "" : names[0], names.size() > 1 ? names[1] : ""));
        }
    }
    body.emplace_back();
    body.push_back(Tr("The maximum number of connection retries can be adjusted (or completely deactivated) via "
                      "\"Settings / OFTP/OFTP2 / Dial limit\"."));
}

/// How a message of an EDI run shows in the mail; log texts are escaped, since the mail is HTML.
std::optional<std::string> EdiLine(const TSWMessageData& message) {
    // Status messages keep the null span and stay uncoloured; hints, warnings and errors get a
    // colour. Other types yield no line, so messages that begin or end an operation do not show in
    // the mail.
    const char* span = nullptr;
    switch (message.messageType) {
    case TSWMessageType::smtStatus: break;
    case TSWMessageType::smtHint: span = "<span style=\"color:#00f\">"; break;
    case TSWMessageType::smtWarning: span = "<span style=\"color:#f80\">"; break;
    case TSWMessageType::smtError: span = "<span style=\"color:#f00;font-weight:bold\">"; break;
    default: return std::nullopt;
    }
    const std::string line = Format("[%s] %s", smtToString(message.messageType), HTMLEncode(message.msgText));
    return span ? span + line + "</span>" : line;
}

} // namespace

// The handlers capture this, so the object must outlive its registration. That holds because
// regMod_ is the last member: members are destroyed in reverse order, and the registration goes
// before the configuration and the message buffer.
TErrorMailer::TErrorMailer(TMailSaver& saver, TMailer& mailer) : saver_(saver), mailer_(mailer) {
    TRegisterModule module{.name = "Error mail"};
    // Installed once; each handler asks the settings of the last options change whether it is wanted.
    module.OnInternalError = [this](const InternalErrorInfo& error) { InternalError(error); };
    module.OnExternalError = [this](const ExternalErrorInfo& error) { ExternalError(error); };
    module.OnListenStateChange = [this](const ListenStateInfo& info) { ListenStateChange(info); };
    module.OnSysWatchSync = [this](const TSWMessageData& message) { SysWatchMessage(message); };
    module.OnReceivingNERP = [this](const ReceiptInfo& receipt) { NERPReceived(receipt); };
    module.OnOptionsChange = [this] { OptionsChange(); };
    regMod_ = OdetteInterface().RegisterModule(std::move(module));
}

void TErrorMailer::OptionsChange() {
    // Has to come first, since Wanted decides from config_ which hooks are set below.
    config_ = saver_.ErrorMailConfig();
    const auto hook = [this](Subscription& subscription, TNotificationEvent event, std::string_view pattern,
                             EdiRun run) {
        // Dropping the subscription is what switches an unwanted EDI event off. EDIMessage
        // therefore makes no check of its own and stays away from config_, which belongs to the
        // main thread. A subscription that exists is kept, so repeated option changes do not
        // register a second hook that would record each message twice.
        if (!Wanted(event)) {
            subscription = {};
            return;
        }
        if (!subscription)
            subscription = SysWatch().RegisterHookProc(
                pattern, {}, [this, run](const TSWMessageData& message) { EDIMessage(run, message); });
    };
    hook(hookAuto_, nfyEDIImportError, "*|AutoImport|*", EdiRun::Import);
    hook(hookEval_, nfyEDIProcReceivedError, "*|EvalIn|*", EdiRun::Evaluation);
    // A run may be under way when mails are switched off; the lines it has gathered go as well.
    if (!config_.enabled)
        ClearEDIMsgs();
}

bool TErrorMailer::LoginTest() const {
    // Asks the saver and not config_, so the test uses the settings as they are now, even before
    // OptionsChange has taken them over.
    if (!saver_.ErrorMailConfig().enabled)
        return true;
    return TMailer::ErrorMailLoginTest(saver_.GetMailServer(TMailServerType::msNotification));
}

void TErrorMailer::ClearEDIMsgs() {
    const std::lock_guard lock(ediMutex_);
    ediMsgs_.clear();
    ediErrors_ = 0;
}

bool TErrorMailer::Wanted(TNotificationEvent event) const {
    // Errors without a notification of their own map to nfyUndefinded and are refused. The bound
    // keeps an event beyond the stored switches from reading past their end: with five switches,
    // index 4 is the last that can be wanted.
    const auto index = static_cast<std::size_t>(event);
    return config_.enabled && event != nfyUndefinded && index < config_.notifyOn.size() && config_.notifyOn[index];
}

void TErrorMailer::Send(std::string subject, std::vector<std::string> body, TGPIDChain context, bool html) {
    // The handlers queue their mails through here; UpdateMail builds its job itself because it
    // needs a callback for the successful send.
    auto job = std::make_unique<TErrorMailJob>();
    job->subject = std::move(subject);
    job->body = std::move(body);
    job->context = std::move(context);
    job->useHTML = html;
    mailer_.Add(std::move(job));
}

void TErrorMailer::InternalError(const InternalErrorInfo& error) {
    TOdetteInterface& events = OdetteInterface();
    const TNotificationEvent event = InternalErrorToEvent(error.code);
    // A user tag other than 0 means that a mail has gone out already. A reached dial limit gets
    // through all the same, as its mail alone lists the files that were not sent.
    if (!Wanted(event) || (events.GetUserTag() != 0 && event != nfyOFTPMaxRetries))
        return;
    std::vector<std::string> body{
        Labelled("Error", InternalErrorToString(error.errorClass, error.code, error.parts, false, error.number)),
        Labelled("Error time", Time(events.InterfaceNow())), PartnerLine()};
    AddDirection(body, false);
    body.push_back(Labelled("Job ID", events.GetJobID()));
    // With a current file, the engine's record describes it. Otherwise the file ID carried by the
    // error is the only hint left, and 0 means that there is none.
    if (HasCurrentFile()) {
        const TFileInfo& file = events.CurrentFileInfo();
        body.emplace_back();
        body.push_back(file.direction == TFileDirection::fdIncoming ? Tr("Receiving file") : Tr("Sending file"));
        body.push_back(Labelled("Local file name", file.GetFullFileName().native()));
        body.push_back(Labelled("Virtual file name", file.vName));
        body.push_back(Labelled("File size", file.size));
        body.push_back(Labelled("File date", Time(file.dateTime)));
        body.push_back(Labelled("File ID", file.fileId));
    } else if (error.fileId != 0) {
        body.push_back(Labelled("File ID", error.fileId));
    }
    // The parts are read as DialLimit for this event only, because the requested type has to fit
    // the error that was reported.
    if (event == nfyOFTPMaxRetries)
        AddUnsentFiles(body, error.parts.As<report::DialLimit>());
    // While the tag stays set, ExternalError and NERPReceived keep silent. A protocol error
    // followed by the abort it causes thus gives one mail, not two.
    events.SetUserTag(1);
    Send(std::string(kPrefix) + Format(Tr("Internal error: %s"), NotificationEventToDesc(event)), std::move(body),
         {events.GetJobID()});
}

void TErrorMailer::ExternalError(const ExternalErrorInfo& error) {
    TOdetteInterface& events = OdetteInterface();
    const TNotificationEvent event = ExternalErrorToEvent(error.number, error.reason, events.GetL3Type());
    if (!Wanted(event) || events.GetUserTag() != 0)
        return;
    // A rejected file gets its own wording; any other reason appears as "Error: " and the text.
    std::vector<std::string> body{error.reason == AbortReason::fileRejected
                                      ? Format(Tr("File rejected: %s"), error.text)
                                      : Labelled("Error", error.text),
                                  Labelled("Error time", Time(events.InterfaceNow())), PartnerLine()};
    AddDirection(body, true);
    body.push_back(Labelled("Job ID", events.GetJobID()));
    if (HasCurrentFile()) {
        body.push_back(Labelled("File name", events.GetCurrentFile()));
        body.push_back(Labelled("Virtual file name", events.GetCurrentVirt()));
        body.push_back(Labelled("File size", events.GetCurrentSize()));
        body.push_back(Labelled("File date", Time(events.GetCurrentDate())));
    }
    // Marks the failure as mailed, for the same reason as in InternalError.
    events.SetUserTag(1);
    Send(std::string(kPrefix) + Format(Tr("External error - %s"), NotificationEventToDesc(event)), std::move(body),
         {events.GetJobID()});
}

void TErrorMailer::ListenStateChange(const ListenStateInfo& info) {
    // A listener belongs to no transmission, so the user tag is neither asked nor set, and the
    // mail carries no job ID as context.
    if (!Wanted(nfyOFTPListenError) || info.state != TListenState::lsError)
        return;
    // A station that has no own TLS certificate has not set TLS up: the start says so once, and a mail at every
    // start would teach the operator to ignore these mails. A listener that is set up and fails is mailed.
    if (info.TlsWithoutCertificate())
        return;
    const std::string transport = L3TypeToString(info.l3Type);
    Send(Format("%s: %s - %s", "!QX5", transport, NotificationEventToDesc(nfyOFTPListenError)),
         {Format(Tr("An error occurred while starting the %s listener or while trying to accept an incoming call."),
                 transport),
          Tr("If the listener could not be started, !QX5 won't be able to accept any incoming calls."), "",
          Tr("Error details:"), Format("[%s] %s", transport, info.reasonText)},
         {});
}

// A negative response can concern a file sent in an earlier session, so name, size and date come
// from the receipt and not from the engine's current file.
void TErrorMailer::NERPReceived(const ReceiptInfo& receipt) {
    TOdetteInterface& events = OdetteInterface();
    if (!Wanted(nfyOFTPNERPReceived) || events.GetUserTag() != 0)
        return;
    const std::string reason = NERPError(receipt.reason);
    events.SetUserTag(1);
    Send(std::string(kPrefix) + Format(Tr("Negative response received - %s"), reason),
         {Labelled("Error", reason), Labelled("Error time", Time(events.InterfaceNow())),
          Labelled("Partner", events.GetPartnerBez()), Labelled("File name", receipt.fileName),
          Labelled("Virtual file name", receipt.virtName), Labelled("File size", receipt.size),
          Labelled("File date", Time(receipt.dateTime)), Labelled("Description", receipt.reasonText)},
         {events.GetJobID()});
}

void TErrorMailer::SysWatchMessage(const TSWMessageData& message) {
    if (!config_.enabled || message.messageType != TSWMessageType::smtError)
        return;
    // The source is recognised by a piece of the sender's text. Preparation goes before
    // post-processing in choosing the subject, and the backup branch is reached only when neither
    // of the two led to a mail.
    const bool prep = message.sender.find("PREPROC") != std::string::npos;
    const bool post = message.sender.find("POSTPROC") != std::string::npos;
    if ((prep && Wanted(nfyOFTPJobPrepError)) || (post && Wanted(nfyOFTPPostProcError))) {
        Send(std::string(kPrefix) + NotificationEventToDesc(prep ? nfyOFTPJobPrepError : nfyOFTPPostProcError),
             {Labelled("Error", message.msgText), Labelled("Error time", Time(message.time))}, message.gpid);
    } else if (message.sender.find("BACKUPMAN|") != std::string::npos && Wanted(nfyQX5BackupError)) {
        Send(std::string(kPrefix) + Tr("Error during scheduled backup"),
             {Tr("An error occurred during a scheduled backup:"), "", Format(Tr("Time: %s"), Time(message.time)),
              Format(Tr("ID: %s"), IDChainToString(message.gpid)), Tr("Message:"), message.msgText},
             {});
    }
}

void TErrorMailer::EDIMessage(EdiRun run, const TSWMessageData& message) {
    const std::string_view id = run == EdiRun::Import ? "AutoImport" : "EvalIn";
    // Only a begin or end message whose operationId equals the run's name opens or closes the
    // collection. Those of other operations that the hook delivers go on to EdiLine, which gives
    // no line for them, so they cannot cut a run short.
    const bool ownOperation = message.operationId == id;
    std::unique_lock lock(ediMutex_);
    if (ownOperation && message.messageType == TSWMessageType::smtBeginOperation) {
        // Leftovers of a run that never reported its end are thrown away here, so they do not turn
        // up in the next mail.
        ediMsgs_.clear();
        ediErrors_ = 0;
        return;
    }
    if (!(ownOperation && message.messageType == TSWMessageType::smtEndOperation)) {
        // Lines of all shown types are kept, not just errors, so that the mail shows what led up
        // to the failure; the counter alone decides whether there is a mail.
        if (const std::optional<std::string> line = EdiLine(message)) {
            ediMsgs_.push_back(*line);
            if (message.messageType == TSWMessageType::smtError)
                ++ediErrors_;
        }
        return;
    }
    // Lines and counter are taken and reset under the same lock, so a message from another thread
    // counts either before the cut or after it, never half.
    std::vector<std::string> lines = std::exchange(ediMsgs_, {});
    const int errors = std::exchange(ediErrors_, 0);
    // Released before the mail is built and queued. Other logging threads need not wait, and a
    // message logged by this thread during Send could enter this method again, which would
    // deadlock on a std::mutex still held.
    lock.unlock();
    // A run with one hint and one error has a count of 1 and mails both lines; a run with hints
    // and warnings only is dropped here.
    if (errors == 0)
        return;
    const bool import = run == EdiRun::Import;
    std::vector<std::string> body{"<p>" +
                                      (import ? Tr("An error occurred while importing an EDI message:")
                                              : Tr("An error occurred while processing a received EDI message:")) +
                                      "</p>",
                                  "<pre>"};
    std::ranges::move(lines, std::back_inserter(body));
    body.emplace_back("</pre>");
    // The last argument marks the mail as HTML, which the tags around and inside the lines
    // require.
    Send(std::string(kPrefix) + NotificationEventToDesc(import ? nfyEDIImportError : nfyEDIProcReceivedError),
         std::move(body), message.gpid, true);
}

void TErrorMailer::UpdateMail() {
    if (!Wanted(nfyQX5Update))
        return;
    const std::optional<TPackageInfo> update = AvailableUpdateInfo();
    if (!update)
        return;
    // The date is part of the key, so a package issued again under the same version number is
    // announced once more.
    const std::string key = update->version.ToString() + "-" + DateTimeToStrFmt("YYYY-MM-DD hh:mm:ss", update->date);
    if (key == Settings().Get(kErrorMailLastUpdate))
        return;
    const std::string host = Settings().Get(kChangelogHost);
    auto job = std::make_unique<TErrorMailJob>();
    job->subject = Tr("A newer version of !QX5 is available.");
    job->body = {Tr("A newer version of !QX5 is available."),
                 Tr("Installed version:") + Format(" %s", ProductVersion().ToString()),
                 Tr("Available version:") + Format(" %s (%s)", update->version.ToString(), DateTimeToStr(update->date)),
                 "",
                 Tr("Changelog") + ":",
                 host + "/updates/Changelog_de.html",
                 host + "/updates/Changelog_en.html",
                 ""};
    // Stored only once the mail is out, so that a failed send is tried again on the next announcement.
    job->onSendSuccess = [key](const TErrorMailJob&) { Settings().Set(kErrorMailLastUpdate, key); };
    mailer_.Add(std::move(job));
}

} // namespace qx5
