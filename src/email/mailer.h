#pragma once

#include "email/mail_jobs.h"
#include "platform/file_stream.h"
#include "platform/net/smtp_client.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace qx5 {

/// Fills the ENGDAT placeholders of a rule mail from the ENGDAT messages among the job's files: in `body`
/// "%ENGTEXT%", "%ENGFILES%" and, with the web interface's links, "%HTTPINENG%" and "%HTTPIN%"; in `receivers` the
/// entries "%EngSend%" and "%EngRecv%". Runs on the mailer's thread. A failure is thrown; the mail then goes out with
/// what could not be filled left as it was.
using EngdatMailEvaluation =
    std::function<void(const TMailJob& job, std::string& body, std::vector<std::string>& receivers)>;

/// Sends the rule mails and notification mails of the system, one after another, on a thread of its own: each over a
/// connection of its own, without retry; a mail that fails is reported and dropped.
class TMailer {
public:
    /// Opens the e-mail protocol; a protocol that cannot be opened fails the start.
    explicit TMailer(TMailSaver& saver);
    /// Stops at once, also in the middle of a mail.
    ~TMailer();

    /// A rule mail job goes on when a rule matches it; a notification always. Any thread.
    void Add(std::unique_ptr<TBasicMailJob> job);
    /// Jobs waiting or being sent.
    std::size_t Pending() const;
    /// Set by the e-mail module when it starts; without one the ENGDAT placeholders stay unfilled and their
    /// addresses are dropped. Any thread; the next rule mail uses it.
    void SetEngdatEvaluation(EngdatMailEvaluation evaluation);

    /// Sends "!QX5 Test Email" through `server`, logging in with `password`, to `recipients` on the caller's thread;
    /// the stored password is neither read nor changed. `protocol` receives the dialogue, "> " for what was sent and
    /// "< " for what was received, with the credentials masked, and the error.
    static bool SendTestMail(const TMailServer& server, const std::string& password, const std::string& recipients,
                             std::vector<std::string>& protocol, std::stop_token stop = {});
    /// Connects and logs in to `server` on the caller's thread; a failure is posted as status.
    static bool ErrorMailLoginTest(const TMailServer& server, std::stop_token stop = {});

private:
    void Run(std::stop_token stop);
    void SendNextJob(TBasicMailJob& job, std::stop_token stop);
    void SendRule(TMailJob& job, const TMailRule& rule, std::stop_token stop);
    /// Fills the job's recipients, subject and body for one server; false when none of them is on it. Also says
    /// whether the rule has recipients on the internet server.
    bool ApplyNextRule(TMailJob& job, const TMailRule& rule, TMailServerType server, bool& repeatExtern);
    /// The ENGDAT evaluation of a mail body failed: reported, and the mail goes on.
    void WriteEvaluationError(const std::string& text);
    void SendErrorMail(TErrorMailJob& job, std::stop_token stop);
    /// True when the mail went out; a failure is logged with the server's host.
    bool Deliver(const TMailServer& server, const MailMessage& message, std::stop_token stop);
    /// An entry of the e-mail protocol, kept only while the debug log is on.
    void WriteProtocol(const std::vector<std::string>& lines);

    TMailSaver& saver_;
    TFileStreamEx protocol_; ///< "$LOG$\EMail-Protocol.txt", appended to; the mailer's thread only
    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<std::unique_ptr<TBasicMailJob>> queue_;
    EngdatMailEvaluation engdat_;
    std::size_t sending_ = 0;
    std::jthread thread_;
};

/// The connection settings of a server entry, with the certificate checked against the host that is dialled.
SmtpOptions SmtpOptionsFor(const TMailServer& server);
/// "!QX5 <address>" for a bare address; a display name with the address in angle brackets stays.
std::string SenderOf(const std::string& sender);

} // namespace qx5
