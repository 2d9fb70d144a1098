#pragma once

#include "platform/error.h"
#include "platform/path.h"
#include "platform/pki/certificate.h"

#include <chrono>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

namespace qx5 {

enum class SmtpSecurity {
    None,
    StartTls, ///< a plain start upgraded with STARTTLS; a server that does not offer it gets nothing (RFC 3207)
    Tls,      ///< TLS from the first byte
};

struct SmtpOptions {
    std::string host;
    int port = 25;
    SmtpSecurity security = SmtpSecurity::None;
    /// Logs in when a user is given.
    std::string user;
    std::string password;
    std::string authMethod; ///< empty: whatever the server offers, but ANONYMOUS
    /// Judges the server's certificate and the issuers it sent. The library's own check is off, so this must be
    /// given whenever TLS is used: without it nothing is sent.
    std::function<bool(const CertificateList& chain)> acceptServer;
    std::chrono::seconds timeout{60};
    /// Each line of the dialogue, client lines with `sent`; what would reveal credentials is masked.
    std::function<void(const std::string& line, bool sent)> protocol;
};

struct MailAttachment {
    Path file; ///< read as the mail goes out, never whole into memory
    std::string name;
};

struct MailMessage {
    std::string from; ///< an address, or a display name and the address in angle brackets
    std::vector<std::string> to;
    std::string subject;
    std::string body;
    bool html = false;
    std::string xMailer;
    std::vector<MailAttachment> attachments;
};

class ESmtpError : public Exception {
public:
    using Exception::Exception;
};

/// Sends one mail over a connection of its own. Failures throw `ESmtpError` with the server's or the library's
/// text; a stop ends the connection at once.
void SendMail(const SmtpOptions& options, const MailMessage& message, std::stop_token stop = {});

/// Connects, secures and logs in as a mail would, then leaves without sending one. Failures throw as `SendMail`'s.
void SmtpLogin(const SmtpOptions& options, std::stop_token stop = {});

/// "=?UTF-8?B?...?=" for a header text that is not plain ASCII (RFC 2047), else the text as it is.
std::string EncodeHeaderText(std::string_view text);
/// An address for a header: a display name that is not plain ASCII encoded, the address in angle brackets as it is.
std::string EncodeAddress(std::string_view address);

} // namespace qx5
