/*
 * Sends a mail, or only tries the login, over SMTP with libcurl. SendMail and SmtpLogin check the
 * options, prepare the library, build one SmtpTransfer, give it a message or a NOOP, and run it
 * once. Meanwhile libcurl calls back into it for the stop, the server's certificate and the
 * protocol lines, and the callbacks leave in its fields what Perform needs to explain a failure.
 * Failures reach the caller as exceptions.
 */
#include "platform/net/smtp_client.h"

#include "platform/encoding.h"
#include "platform/format.h"
#include "platform/net/curl_easy.h"
#include "platform/net/http_download.h"
#include "platform/pki/openssl_support.h"

#include <openssl/ssl.h>

#include <array>
#include <ctime>
#include <memory>

namespace qx5 {
namespace {

/// "%C3%A4" for "ä": a file name in the RFC 2231 form that mail readers take.
std::string PercentEncoded(std::string_view text) {
    std::string result;
    for (const unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
            c == '_')
            result += static_cast<char>(c);
        else
            result += Format("%%%02X", c);
    }
    return result;
}

/// A header value must not end its header: line breaks become blanks.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text;
}

std::string RfcDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::array<char, 64> text{};
    std::strftime(text.data(), text.size(), "%a, %d %b %Y %H:%M:%S %z", &local);
    return text.data();
}

/// The address inside angle brackets, or the whole text.
std::string BareAddress(const std::string& address) {
    // The last brackets count, so a name may hold some of its own: "A <B> <x>" gives "x", and "<>"
    // gives an empty address.
    const std::size_t open = address.rfind('<'), close = address.rfind('>');
    return open != std::string::npos && close != std::string::npos && close > open
               ? address.substr(open + 1, close - open - 1)
               : address;
}

// One transfer with what libcurl reads while it runs. libcurl keeps pointers to this object and to
// its lists, so it is not copied, and options must outlive it.
struct SmtpTransfer {
    CURL* easy = curl_easy_init();
    curl_mime* mime = nullptr;
    curl_slist* recipients = nullptr;
    curl_slist* headers = nullptr;
    std::array<char, CURL_ERROR_SIZE> errorText{};
    const SmtpOptions& options;
    // True from the AUTH command until the first reply other than 334; Note masks what is sent
    // meanwhile.
    bool inAuth = false;
    bool authSeen = false;
    std::string lastReply;
    // What acceptServer threw, kept here because no exception may pass through the C libraries;
    // Perform throws it again in place of libcurl's plain certificate error.
    std::exception_ptr callbackError;
    std::stop_token stop_;

    explicit SmtpTransfer(const SmtpOptions& opts) : options(opts) {
        if (!easy)
            throw ESmtpError(Tr("The mail library could not be started."));
        const bool tls = options.security != SmtpSecurity::None;
        // Tls speaks TLS from the first byte (smtps); any other value but None starts plain and
        // must upgrade. A host with a colon is taken for an IPv6 address, which a URL holds in
        // brackets.
        const std::string url =
            Format("%s://%s:%d", options.security == SmtpSecurity::Tls ? "smtps" : "smtp",
                   options.host.find(':') != std::string::npos ? "[" + options.host + "]" : options.host, options.port);
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText.data());
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        // One connection per mail, closed when it is done, also when it was stopped half-way.
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        // The one timeout, in seconds, bounds connecting, the wait for a reply and a stretch with
        // less than one byte a second, but not the whole mail, so a large one may take longer.
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.timeout.count()));
        curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(options.timeout.count()));
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.timeout.count()));
        if (tls) {
            // STARTTLS or nothing: a server that hides it gets no credentials (RFC 3207, 6).
            curl_easy_setopt(easy, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
            curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_0));
            curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
            curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, this);
            curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, OnSslContext);
        }
        if (!options.user.empty()) {
            curl_easy_setopt(easy, CURLOPT_USERNAME, options.user.c_str());
            curl_easy_setopt(easy, CURLOPT_PASSWORD, options.password.c_str());
            const std::string login = "AUTH=" + (options.authMethod.empty() ? std::string("*") : options.authMethod);
            curl_easy_setopt(easy, CURLOPT_LOGIN_OPTIONS, login.c_str());
        }
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
        curl_easy_setopt(easy, CURLOPT_DEBUGDATA, this);
        curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, OnDebug);
        // The debug callback runs only in verbose mode; the protocol lines and lastReply depend on
        // it.
        curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
    }

    ~SmtpTransfer() {
        // libcurl does not copy the lists, so they are freed only here, after the transfer; those
        // never set are null, which these calls accept.
        curl_mime_free(mime);
        curl_slist_free_all(recipients);
        curl_slist_free_all(headers);
        curl_easy_cleanup(easy);
    }
    SmtpTransfer(const SmtpTransfer&) = delete;
    SmtpTransfer& operator=(const SmtpTransfer&) = delete;

    void SetMessage(const MailMessage& message) {
        curl_easy_setopt(easy, CURLOPT_MAIL_FROM, ("<" + BareAddress(message.from) + ">").c_str());
        for (const std::string& to : message.to)
            recipients = curl_slist_append(recipients, ("<" + OneLine(BareAddress(to)) + ">").c_str());
        curl_easy_setopt(easy, CURLOPT_MAIL_RCPT, recipients);
        std::string toHeader;
        for (const std::string& to : message.to)
            toHeader += (toHeader.empty() ? "" : ", ") + EncodeAddress(OneLine(to));
        for (const std::string& header :
             {"Date: " + RfcDate(), "From: " + EncodeAddress(OneLine(message.from)), "To: " + toHeader,
              "Subject: " + EncodeHeaderText(OneLine(message.subject)), "X-Mailer: " + OneLine(message.xMailer)})
            headers = curl_slist_append(headers, header.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

        mime = curl_mime_init(easy);
        curl_mimepart* body = curl_mime_addpart(mime);
        curl_mime_data(body, message.body.data(), message.body.size());
        curl_mime_type(body, message.html ? "text/html; charset=utf-8" : "text/plain; charset=utf-8");
        curl_mime_encoder(body, "quoted-printable");
        for (const MailAttachment& attachment : message.attachments) {
            curl_mimepart* part = curl_mime_addpart(mime);
            // This only checks that the file can be read; its data is read while the mail is sent,
            // so the file must stay until Perform is done.
            if (curl_mime_filedata(part, attachment.file.c_str()) != CURLE_OK)
                throw ESmtpError(Format(Tr("The attachment \"%s\" cannot be read."), attachment.file.native()));
            // Takes back the file name that curl_mime_filedata set, so that only the header made
            // below names the attachment.
            curl_mime_filename(part, nullptr);
            curl_mime_type(part, "application/octet-stream");
            curl_mime_encoder(part, "base64");
            curl_slist* disposition = curl_slist_append(
                nullptr,
                ("Content-Disposition: attachment; filename*=UTF-8''" + PercentEncoded(attachment.name)).c_str());
            // The 1 hands the list to the part, which frees it; the destructor must not.
            curl_mime_headers(part, disposition, 1);
        }
        curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime);
    }

    /// Logs in and says NOOP instead of sending a mail.
    void SetLoginOnly() {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "NOOP");
        // Swallows the reply; returning less than the full size would end the transfer as a write
        // error.
        curl_easy_setopt(
            easy, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
    }

    void Perform(std::stop_token stop) {
        // The stop ends the transfer from inside the library, which then drops the connection without the QUIT that
        // a silent server would never answer.
        stop_ = std::move(stop);
        const CURLcode code = curl::PerformUntilStopped(easy, {});
        if (callbackError)
            std::rethrow_exception(callbackError);
        if (code == CURLE_OK)
            return;
        std::string text = errorText[0] ? errorText.data() : curl_easy_strerror(code);
        // Only a 4xx or 5xx reply explains a failure: "550 No such user" is added in brackets, a
        // last "250 OK" is not.
        if (!lastReply.empty() && lastReply.front() >= '4' && lastReply.front() <= '5')
            text += " (" + lastReply + ")";
        throw ESmtpError(Describe(code, text));
    }

    /// Says whether the connection, its security or the login failed, or the mail itself.
    std::string Describe(CURLcode code, const std::string& text) const {
        // A stop by the caller arrives as CURLE_ABORTED_BY_CALLBACK and reads as a connection
        // error; CURLE_COULDNT_CONNECT shows as "[curl 7]".
        switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_ABORTED_BY_CALLBACK:
            return Format(Tr("Error connecting to SMTP server \"%s:%d\": [%s] %s"), options.host, options.port,
                          "curl " + std::to_string(code), text);
        case CURLE_USE_SSL_FAILED:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION: return Tr("Secure SMTP connection failed.") + " " + text;
        case CURLE_LOGIN_DENIED:
            return Format(Tr("Error logging in to SMTP server \"%s:%d\": [%s] %s"), options.host, options.port,
                          "curl " + std::to_string(code), text);
        default: return Format(Tr("SMTP server \"%s:%d\": %s"), options.host, options.port, text);
        }
    }

    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<SmtpTransfer*>(self)->stop_.stop_requested() ? 1 : 0;
    }

    static CURLcode OnSslContext(CURL*, void* context, void* self) {
        SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX*>(context), OnVerify, self);
        return CURLE_OK;
    }

    // Takes the place of OpenSSL's own chain check, so acceptServer decides. An empty chain, a
    // refusal and an exception all end below in a rejected certificate.
    static int OnVerify(X509_STORE_CTX* store, void* data) {
        auto& transfer = *static_cast<SmtpTransfer*>(data);
        try {
            const CertificateList chain = openssl::ToList(X509_STORE_CTX_get0_untrusted(store));
            if (!chain.empty() && transfer.options.acceptServer && transfer.options.acceptServer(chain))
                return 1;
        } catch (...) {
            transfer.callbackError = std::current_exception();
        }
        X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_REJECTED);
        return 0;
    }

    static int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* self) {
        // Only commands and replies are protocol; the mail's own data comes under another type and
        // is left out.
        if (type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT)
            return 0;
        auto& transfer = *static_cast<SmtpTransfer*>(self);
        std::string text(data, size);
        // One call may bring several lines: "250-SIZE\r\n250 HELP\r\n" is noted as two, without
        // their line ends.
        for (std::size_t start = 0; start < text.size();) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(start, end - start);
            start = end + 1;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.empty())
                continue;
            transfer.Note(line, type == CURLINFO_HEADER_OUT);
        }
        return 0;
    }

    /// Everything the client says from AUTH until the server's verdict is credentials.
    void Note(std::string line, bool sent) {
        if (sent) {
            if (line.starts_with("AUTH ")) {
                inAuth = authSeen = true;
                // "AUTH PLAIN abc" becomes "AUTH PLAIN ***". "AUTH LOGIN" has no second blank, so
                // it stays whole and gets the stars too.
                line = line.substr(0, line.find(' ', 5)) + " ***";
            } else if (inAuth) {
                line = "***";
            }
        } else {
            lastReply = line;
            // 334 asks for the next credential, so masking goes on; any other reply, such as 235
            // or 535, ends it.
            if (inAuth && !line.starts_with("334"))
                inAuth = false;
        }
        if (options.protocol)
            options.protocol(line, sent);
    }
};

// Without acceptServer, OnVerify would refuse every certificate; this says so before a connection
// is made.
void CheckTls(const SmtpOptions& options) {
    if (options.security != SmtpSecurity::None && !options.acceptServer)
        throw ESmtpError(Tr("No check of the mail server's certificate is set."));
}

} // namespace

std::string EncodeHeaderText(std::string_view text) {
    // Line breaks, tabs and anything beyond ASCII force the encoded form: "ä" becomes
    // "=?UTF-8?B?w6Q=?=".
    const bool plain = std::ranges::all_of(text, [](char c) { return c >= ' ' && c <= '~'; });
    return plain ? std::string(text) : "=?UTF-8?B?" + ToBase64(text) + "?=";
}

// Encodes only the name before the last "<", since the address itself must stay readable: "ä <x>"
// becomes "=?UTF-8?B?w6Q=?= <x>". Text without that bracket comes back unchanged.
std::string EncodeAddress(std::string_view address) {
    const std::size_t open = address.rfind('<');
    if (open == std::string_view::npos)
        return std::string(address);
    std::string_view name = address.substr(0, open);
    while (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);
    if (name.empty())
        return std::string(address.substr(open));
    return EncodeHeaderText(name) + " " + std::string(address.substr(open));
}

void SendMail(const SmtpOptions& options, const MailMessage& message, std::stop_token stop) {
    CheckTls(options);
    PrepareCurl();
    SmtpTransfer transfer(options);
    transfer.SetMessage(message);
    transfer.Perform(std::move(stop));
}

// Returns only if the NOOP went through; with an empty user nothing is logged in, and just the
// connection and its security are tried.
void SmtpLogin(const SmtpOptions& options, std::stop_token stop) {
    CheckTls(options);
    PrepareCurl();
    SmtpTransfer transfer(options);
    transfer.SetLoginOnly();
    transfer.Perform(std::move(stop));
}

} // namespace qx5
