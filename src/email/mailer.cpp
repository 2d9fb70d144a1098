/*
 * Queues mail jobs and sends them one after another on a background thread. Add matches a file
 * event against the mail rules and drops it when none applies; Run takes the queued jobs and
 * SendNextJob separates rule mails from notifications. A rule mail is prepared by ApplyNextRule
 * and handed to Deliver, once for the local server and, if needed, again for the internet server.
 * A notification goes straight to its own server. The queue, the count of jobs in progress and the
 * ENGDAT callback are guarded by mutex_, which is not held during sending.
 */
#include "email/mailer.h"

#include "common/errors/fault_report.h"
#include "common/events/odette_interface.h"
#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "common/product/version.h"
#include "email/mail_text.h"
#include "foundation/dates.h"
#include "foundation/text.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/format.h"
#include "security/certdb/cert_db.h"

namespace qx5 {
namespace {

// 64 bits wide, so that a limit in megabytes multiplied by it does not overflow an int.
constexpr std::int64_t kMegabyte = 1'048'576;

// Minor and build are padded with zeros: version 5, 3, 42 reads "5.03.0042".
std::string XMailer() {
    const TPackageVersion version = ProductVersion();
    return Format("Velmora Software %s, version %d.%.2d.%.4d", "!QX5", version.major, version.minor, version.build);
}

/// A link that a mail reader opens: "file://" and the path, with what would break the link escaped.
std::string FileLink(const std::string& folder, const std::string& name) {
    std::string path = ReplaceAll(folder, "\\", "/");
    if (!path.ends_with('/'))
        path += '/';
    std::string link = "file://";
    for (const unsigned char c : path + name)
        link += c <= ' ' || c == '%' || c == '#' || c == '?' || c >= 0x7F ? Format("%%%02X", c) : std::string(1, c);
    return link;
}

// The folder is made first, because the constructor opens the file for appending right after this
// returns.
Path OpenProtocol() {
    const Path file = DirMan().Decode(std::string(kEmailProtocolFile));
    ForceDirectories(file.parent_path());
    return file;
}

} // namespace

std::vector<std::string> TMailJob::FileNames() const {
    std::vector<std::string> names;
    for (const File& file : files)
        names.push_back(file.name);
    return names;
}

// A "connectSecurity" text other than the two known ones means no encryption. The stored password
// is fetched only when a login is required and a user is given.
SmtpOptions SmtpOptionsFor(const TMailServer& server) {
    SmtpOptions options{.host = server.host,
                        .port = server.port,
                        .security = server.connectSecurity == "tls"        ? SmtpSecurity::Tls
                                    : server.connectSecurity == "starttls" ? SmtpSecurity::StartTls
                                                                           : SmtpSecurity::None,
                        .authMethod = UpperCase(server.secureAuthMethod)}; // SASL names are in capitals
    if (server.loginRequired && !server.userID.empty()) {
        options.user = server.userID;
        options.password = server.GetPassword();
    }
    // The host that is dialled, not whatever a screen holds; self-signed is not enough.
    options.acceptServer = [host = server.host](const CertificateList& chain) {
        return CertDB().Trust().ValidateForEmail(chain.front(), host, chain).detail == TValidityDetail::cvOk;
    };
    return options;
}

std::string SenderOf(const std::string& sender) {
    return sender.find('<') != std::string::npos && sender.find('>') != std::string::npos ? sender
                                                                                          : Format("!QX5 <%s>", sender);
}

// Run may start before the constructor body is reached, so the members it uses must be declared
// ahead of thread_: members are initialised in the order of their declaration.
TMailer::TMailer(TMailSaver& saver)
    : saver_(saver), protocol_(OpenProtocol(), FileMode::Append), thread_([this](std::stop_token stop) { Run(stop); }) {
}

void TMailer::WriteProtocol(const std::vector<std::string>& lines) {
    if (SysWatch().MLevel() <= 0)
        return;
    const FormatSettings& formats = Formats();
    std::string entry =
        std::string(34, '-') + "\r\n" + "Date: " +
        DateTimeToStrFmt(std::string(formats.shortDateFormat) + " " + std::string(formats.longTimeFormat), Now()) +
        "\r\n";
    for (const std::string& line : lines)
        entry += line + "\r\n";
    // Deliver calls this outside its own try block. An exception from here would end the job and
    // skip its remaining rules, so a failed write costs only the protocol entry.
    try {
        protocol_.Write(entry);
    } catch (const std::exception& e) {
        SysWatch().Warning(e.what());
    }
}

TMailer::~TMailer() {
    thread_.request_stop();
    wake_.notify_all();
}

// Rules are chosen and copied when the event is added, so later rule changes do not affect a
// queued job. Recipients and servers are looked up only when it is sent. Notifications are queued
// without any matching.
void TMailer::Add(std::unique_ptr<TBasicMailJob> job) {
    if (auto* ruleJob = dynamic_cast<TMailJob*>(job.get())) {
        for (const TMailRule& rule : saver_.Rules())
            if (rule.ApplyRule(ruleJob->keyCode, ruleJob->received, ruleJob->FileNames()))
                ruleJob->rules.push_back(rule);
        if (ruleJob->rules.empty()) {
            SysWatch().Status(Tr("No matching email rule found."), 1);
            return;
        }
        SysWatch().Status(Format(Tr("%d matching email rules found."), ruleJob->rules.size()), 1);
    }
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back(std::move(job));
    }
    wake_.notify_all();
}

// Includes the job being sent. Run removes a job and raises sending_ under the same lock, so a job
// does not drop out of the count in between.
std::size_t TMailer::Pending() const {
    const std::lock_guard lock(mutex_);
    return queue_.size() + sending_;
}

void TMailer::Run(std::stop_token stop) {
    for (;;) {
        std::unique_ptr<TBasicMailJob> job;
        {
            std::unique_lock lock(mutex_);
            // After a stop request the wait still returns true while jobs are queued. Run
            // therefore takes the remaining ones, each with a token already stopped, and returns
            // only when the queue is empty.
            if (!wake_.wait(lock, stop, [this] { return !queue_.empty(); }))
                return;
            job = std::move(queue_.front());
            queue_.pop_front();
            ++sending_;
        }
        // An exception ends this job only; uncaught, it would end the program, since it would
        // leave the thread's function.
        try {
            SendNextJob(*job, stop);
        } catch (const std::exception& e) {
            SysWatch().Error(e.what());
        }
        const std::lock_guard lock(mutex_);
        --sending_;
    }
}

void TMailer::SendNextJob(TBasicMailJob& job, std::stop_token stop) {
    if (auto* errorJob = dynamic_cast<TErrorMailJob*>(&job)) {
        const auto operation = SysWatch().BeginOperation("EMAIL");
        operation->SetGPIDChain(job.context);
        SendErrorMail(*errorJob, stop);
        return;
    }
    // The cast is unchecked: a job that is not a TErrorMailJob is taken to be a TMailJob. A third
    // kind of job would need its own branch above.
    auto& ruleJob = static_cast<TMailJob&>(job);
    const auto operation = SysWatch().BeginOperation("EMAILER");
    operation->SetGPIDChain(job.context);
    SysWatch().Status(Tr("Sending next email job"), 1);
    if (ruleJob.rules.empty())
        SysWatch().Status(Tr("Skipping email job: No rules apply."), 1);
    for (const TMailRule& rule : ruleJob.rules)
        SendRule(ruleJob, rule, stop);
}

void TMailer::SetEngdatEvaluation(EngdatMailEvaluation evaluation) {
    const std::scoped_lock lock(mutex_);
    engdat_ = std::move(evaluation);
}

void TMailer::WriteEvaluationError(const std::string& text) {
    SysWatch().Status(Format(Tr("ENGDAT evaluation error: %s"), text));
    WriteProtocol({"Error in additional evaluation", "Error: " + text});
}

// Fills receivers, subject and body of the job for one server and tells whether anyone is left to
// write to. With recipient 3 on the local server and 5 on the internet server, the local pass
// collects 3 and sets repeatExtern; the internet pass collects 5 and leaves it false.
bool TMailer::ApplyNextRule(TMailJob& job, const TMailRule& rule, TMailServerType server, bool& repeatExtern) {
    repeatExtern = false;
    job.receivers.clear();
    for (const std::int32_t id : rule.recipients) {
        const std::optional<TMailRecipient> recipient = saver_.GetReceiverByID(id);
        if (!recipient)
            continue;
        if (recipient->server == server)
            job.receivers.push_back(recipient->email);
        if (server == TMailServerType::msIntern && recipient->server == TMailServerType::msExtern)
            repeatExtern = true;
    }
    std::string body = Lines(rule.body);
    EngdatMailEvaluation evaluate;
    {
        // The callback is copied and then called without the lock, so it may take its time, and
        // Add or Pending can be called meanwhile.
        const std::scoped_lock lock(mutex_);
        evaluate = engdat_;
    }
    if (evaluate)
        try {
            // Runs before the placeholders are filled in, so those it leaves in the body are still
            // replaced. If it throws, the error is recorded and the mail goes on with what is
            // there.
            evaluate(job, body, job.receivers);
        } catch (const std::exception& e) {
            WriteEvaluationError(e.what());
        }
    // ENGDAT placeholder addresses that no evaluation resolved, and malformed addresses, are dropped.
    std::erase_if(job.receivers, [](std::string& address) {
        address = Trim(address);
        return address.empty() || address.starts_with('%') || SplitRecipients(address).empty();
    });
    job.subject = ReplaceText(rule.subject, "%PARTNER%", job.partner);
    std::vector<std::string> links;
    for (const TMailJob::File& file : job.files)
        links.push_back(FileLink(job.fileDir, file.name));
    // The order matters, as each replacement also searches the text inserted before it. Links have
    // their "%" escaped and so bring in no placeholder, and file names come last, so a file named
    // "%PARTNER%.txt" keeps its name.
    body = ReplaceText(body, "%LINK%", Lines(links));
    body = ReplaceText(body, "%PARTNER%", job.partner);
    body = ReplaceText(body, "%FILENAMES%", Lines(job.FileNames()));
    job.body = {body};
    return !job.receivers.empty();
}

// Makes up to two passes over the same job, the second overwriting what the first prepared. The
// internet pass runs even if the local one had no receivers or its delivery failed.
void TMailer::SendRule(TMailJob& job, const TMailRule& rule, std::stop_token stop) {
    bool repeatExtern = false;
    if (ApplyNextRule(job, rule, TMailServerType::msIntern, repeatExtern)) {
        SysWatch().Status(Tr("Sending email via local mail server."), 1);
        const TMailServer local = saver_.GetMailServer(TMailServerType::msIntern);
        MailMessage message{.from = SenderOf(local.sender),
                            .to = job.receivers,
                            .subject = job.subject,
                            .body = job.body.front(),
                            .xMailer = XMailer()};
        if (rule.attachFiles)
            for (const TMailJob::File& file : job.files) {
                // The size must be below the limit: with 2 megabytes, 2,097,151 bytes are attached
                // and 2,097,152 are not, and a limit of 0 attaches nothing. A missing or too large
                // file is left out and the mail still goes.
                const Path path = Path(ReplaceAll(job.fileDir, "\\", "/")) / file.name;
                // The size on disk counts, whatever the job was told.
                if (const auto info = StatFile(path); info && info->size < local.maxFileSize * kMegabyte)
                    message.attachments.push_back({path, file.name});
            }
        Deliver(local, message, stop);
    }
    if (!repeatExtern)
        return;
    SysWatch().Status(Tr("Sending email via internet mail server."), 1);
    if (!ApplyNextRule(job, rule, TMailServerType::msExtern, repeatExtern)) {
        SysWatch().Status(Tr("No receivers for email. Sending aborted."));
        return;
    }
    // The internet mail gets no attachments, even when the rule asks for them.
    const TMailServer internet = saver_.GetMailServer(TMailServerType::msExtern);
    Deliver(internet,
            {.from = SenderOf(internet.sender),
             .to = job.receivers,
             .subject = job.subject,
             .body = job.body.front(),
             .xMailer = XMailer()},
            stop);
}

namespace {

// Unlike SenderOf, a single bracket is enough here for the text to be left unchanged.
std::string NotificationSender(const std::string& sender) {
    return sender.find_first_of("<>") != std::string::npos ? sender : Format("%s <%s>", "!QX5", sender);
}

} // namespace

// Runs on the caller's thread with the settings and password passed in, not with those saved. On
// failure the last protocol line holds the reason.
bool TMailer::SendTestMail(const TMailServer& server, const std::string& password, const std::string& recipients,
                           std::vector<std::string>& protocol, std::stop_token stop) {
    const auto operation = SysWatch().BeginOperation("EMAIL");
    protocol.clear();
    // SmtpOptionsFor would fetch the stored password for a server with login. Switching the login
    // off in a copy avoids that, and the password under test is set afterwards.
    TMailServer withoutLogin = server;
    withoutLogin.loginRequired = false;
    SmtpOptions options = SmtpOptionsFor(withoutLogin);
    if (server.loginRequired && !server.userID.empty()) {
        options.user = server.userID;
        options.password = password;
    }
    options.protocol = [&protocol](const std::string& line, bool sent) {
        protocol.push_back((sent ? "> " : "< ") + Trim(line));
    };
    const MailMessage message{.from = NotificationSender(server.sender),
                              .to = SplitRecipients(recipients),
                              .subject = "!QX5 Test Email",
                              .body = "!QX5 Test Email\r\n",
                              .xMailer = XMailer()};
    try {
        SendMail(options, message, stop);
    } catch (const ESmtpError& e) {
        protocol.emplace_back(e.what());
        return false;
    } catch (const std::exception& e) {
        protocol.push_back(Format(Tr("Fatal error: [%s] %s"), GradeTag(e), e.what()));
        return false;
    }
    return true;
}

// Tests with the stored password, in contrast to SendTestMail. A failure is logged as a status,
// not as an error.
bool TMailer::ErrorMailLoginTest(const TMailServer& server, std::stop_token stop) {
    try {
        SmtpLogin(SmtpOptionsFor(server), stop);
    } catch (const std::exception& e) {
        SysWatch().Status(e.what(), 1);
        return false;
    }
    return true;
}

// Server and recipients are read now, so a change made while the job was queued applies. The job's
// own receivers and sender are not used.
void TMailer::SendErrorMail(TErrorMailJob& job, std::stop_token stop) {
    const TMailServer server = saver_.GetMailServer(TMailServerType::msNotification);
    const std::string recipients = saver_.ErrorMailConfig().recipient;
    const std::string from = NotificationSender(server.sender);
    const MailMessage message{.from = from,
                              .to = SplitRecipients(recipients),
                              .subject = job.subject,
                              .body = Lines(job.body),
                              .html = job.useHTML,
                              .xMailer = XMailer()};
    try {
        SendMail(SmtpOptionsFor(server), message, stop);
    } catch (const std::exception& e) {
        // One text for each failure, so that every failed notification is reported as itself. It is an error of the
        // mailer's own operation, which the error mails do not answer, so that a failed one makes no other.
        const std::string text =
            Format(Tr("Error sending email \"%s\" to \"%s\": [%s] %s"), job.subject, recipients, GradeTag(e), e.what());
        SysWatch().Error(text);
        // The mail told of a failure; that it did not go out belongs where the operator watches the transfers.
        OdetteInterface().ScreenWriteLn(kNoConnection, text);
        return;
    }
    SysWatch().Status(Format(Tr("Email \"%s\" sent to \"%s\""), job.subject, recipients));
    // Called outside the try block, so an exception from the callback is logged by Run and not
    // reported as a failed mail.
    if (job.onSendSuccess)
        job.onSendSuccess(job);
}

// The options are built inside the try block, so a failure to get the password is reported like an
// SMTP error. As the exception ends here, the caller goes on with its next pass or rule.
bool TMailer::Deliver(const TMailServer& server, const MailMessage& message, std::stop_token stop) {
    try {
        SendMail(SmtpOptionsFor(server), message, stop);
    } catch (const std::exception& e) {
        SysWatch().Error(Format(Tr("SMTP error (%s): %s"), server.host, e.what()));
        WriteProtocol({"Server: " + server.host, std::string("Error: ") + e.what()});
        return false;
    }
    SysWatch().Status(Format(Tr("Email \"%s\" successfully sent to \"%s\""), message.subject, ToCommaText(message.to)));
    WriteProtocol({"To: " + ToCommaText(message.to), "Subject: " + message.subject});
    return true;
}

} // namespace qx5
