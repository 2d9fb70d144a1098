/*
 * Runs FTP operations as libcurl transfers on one easy handle, so the control connection carries
 * over from call to call. An operation calls `Reset`, which wipes the handle and sets the
 * connection, TLS and callback options again, then adds its own URL and options and ends in
 * `Perform`, which turns a curl failure into an `EFtpError`. The C callbacks reach the client
 * through `Handle`; exceptions they catch are stored there and rethrown by `Perform`. `Login`
 * comes first, since relative paths are resolved against the folder it records.
 */
#include "platform/ftp/ftp_client.h"

#include "platform/format.h"
#include "platform/net/http_download.h"
#include "platform/network_info.h"
#include "platform/pki/openssl_support.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <array>
#include <ctime>
#include <utility>

namespace qx5 {
namespace {

// A line break ends an FTP command, so a path holding one would start a second command. The
// explicit length 3 keeps the NUL in the search set; without it the view would stop before the
// NUL.
bool Breaks(std::string_view path) {
    return path.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// "20240131090700" gives 31 January 2024, 09:07:00 UTC. Anything after the 14th character, such as
// a fraction of a second, is ignored.
std::optional<SystemTime> FromFacts(std::string_view stamp) {
    // YYYYMMDDHHMMSS in UTC (RFC 3659, 2.3)
    if (stamp.size() < 14)
        return std::nullopt;
    std::tm parts{};
    try {
        // `tm` counts years from 1900 and months from 0: 2024 becomes 124, January 0.
        parts.tm_year = std::stoi(std::string(stamp.substr(0, 4))) - 1900;
        parts.tm_mon = std::stoi(std::string(stamp.substr(4, 2))) - 1;
        parts.tm_mday = std::stoi(std::string(stamp.substr(6, 2)));
        parts.tm_hour = std::stoi(std::string(stamp.substr(8, 2)));
        parts.tm_min = std::stoi(std::string(stamp.substr(10, 2)));
        parts.tm_sec = std::stoi(std::string(stamp.substr(12, 2)));
    } catch (const std::exception&) {
        // `stoi` throws when a field does not start with a number; the entry then merely lacks a
        // time.
        return std::nullopt;
    }
    // `timegm` reads the fields as UTC, where `mktime` would apply the local time zone.
    return std::chrono::system_clock::from_time_t(timegm(&parts));
}

// Splits at runs of spaces into at most `count` words, the last of which takes the rest of the
// line with its inner spaces. With a count of 4, "01-31-24  09:07AM  <DIR>  My files" ends in "My
// files". A shorter line gives fewer words, so callers check the size before indexing. The views
// point into `line`.
std::vector<std::string_view> Words(std::string_view line, std::size_t count) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (words.size() + 1 < count) {
        while (at < line.size() && line[at] == ' ')
            ++at;
        if (at >= line.size())
            return words;
        const auto end = line.find(' ', at);
        words.push_back(line.substr(at, end - at));
        at = end == std::string_view::npos ? line.size() : end;
    }
    while (at < line.size() && line[at] == ' ')
        ++at;
    if (at < line.size())
        words.push_back(line.substr(at));
    return words;
}

// Digits only, so a sign or a unit gives no number. Any 18 digits fit into 64 bits, which keeps
// `stoll` from throwing on overflow.
std::optional<std::int64_t> Number(std::string_view text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos || text.size() > 18)
        return std::nullopt;
    return std::stoll(std::string(text));
}

} // namespace

// Gives nothing for lines that are no entry, so the caller can pass every line of a listing.
// `modified` is filled only from MLSD facts; both LIST forms leave it empty. A size that is not a
// plain number becomes 0.
std::optional<FtpEntry> ParseFtpListLine(std::string_view line, bool mlsd) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    if (line.empty())
        return std::nullopt;
    FtpEntry entry;
    if (mlsd) {
        // The first "; " divides facts from name: "type=file;size=12; a.txt" gives the facts
        // "type=file;size=12;" and the name "a.txt". Later occurrences belong to the name.
        const auto space = line.find("; ");
        if (space == std::string_view::npos)
            return std::nullopt;
        entry.name = std::string(line.substr(space + 2));
        std::string_view facts = line.substr(0, space + 1);
        bool typed = false;
        while (!facts.empty()) {
            const auto end = facts.find(';');
            const std::string_view fact = facts.substr(0, end);
            // With no further semicolon the remainder is consumed whole, so the loop ends in
            // either case.
            facts.remove_prefix(end == std::string_view::npos ? facts.size() : end + 1);
            const auto equals = fact.find('=');
            if (equals == std::string_view::npos)
                continue;
            std::string name(fact.substr(0, equals));
            // Fact names are compared in lower case, so "Type" and "type" are the same fact.
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            const std::string_view value = fact.substr(equals + 1);
            if (name == "type") {
                typed = true;
                entry.isFolder = value != "file" && value != "File" && value != "FILE";
                // These stand for the listed folder itself and its parent, which are not entries
                // in it.
                if (value == "cdir" || value == "pdir")
                    return std::nullopt;
            } else if (name == "size") {
                entry.size = Number(value).value_or(0);
            } else if (name == "modify") {
                entry.modified = FromFacts(value);
            }
        }
        // Without a type fact there is no telling a file from a folder, so the line is dropped.
        return typed ? std::optional(entry) : std::nullopt;
    }
    // A DOS line starts with its date, a Unix line with the letters of its mode, so the first
    // character tells them apart.
    if (std::isdigit(static_cast<unsigned char>(line.front()))) {
        // DOS: 01-31-24  09:07AM  <DIR>  name, or the size in place of <DIR>
        const auto words = Words(line, 4);
        if (words.size() < 4)
            return std::nullopt;
        entry.isFolder = words[2] == "<DIR>";
        if (!entry.isFolder)
            entry.size = Number(words[2]).value_or(0);
        entry.name = std::string(words[3]);
        return entry;
    }
    // Unix: -rw-r--r--  1 owner group  size Mon dd hh:mm name
    const auto words = Words(line, 9);
    // The first character lets only plain files and folders through; links and a heading such as
    // "total 12" fall out here. In "-rw-r--r-- 1 owner group 12 Jan 31 09:07 my file", word 4 is
    // the size "12" and word 8 the name "my file".
    if (words.size() < 9 || (line.front() != '-' && line.front() != 'd'))
        return std::nullopt;
    entry.isFolder = line.front() == 'd';
    entry.size = Number(words[4]).value_or(0);
    entry.name = std::string(words[8]);
    if (entry.name == "." || entry.name == "..")
        return std::nullopt;
    return entry;
}

// Everything libcurl's callbacks need, at an address that stays fixed for the client's life,
// because curl holds raw pointers to it. `sink`, `source` and `progress` are borrowed from the
// caller of the running transfer; `quote` and `easy` are owned.
struct FtpClient::Handle {
    CURL* easy = curl_easy_init();
    curl_slist* quote = nullptr;
    std::array<char, CURL_ERROR_SIZE> errorText{};
    Sink* sink = nullptr;
    Source* source = nullptr;
    const Progress* progress = nullptr;
    std::string listing;
    bool collecting = false;
    // An exception must not pass through libcurl's C frames. A callback parks it here and reports
    // failure to curl, and `Perform` throws it again.
    std::exception_ptr callbackError;
    FtpClient* owner = nullptr;

    ~Handle() {
        curl_slist_free_all(quote);
        curl_easy_cleanup(easy);
    }

    /// Forgets the last transfer, its options and its callbacks.
    void Clear() {
        // Resets the options but keeps open connections, which is what lets the next call reuse
        // the login. It runs before the list is freed, so that the handle no longer refers to it.
        curl_easy_reset(easy);
        curl_slist_free_all(quote);
        quote = nullptr;
        sink = nullptr;
        source = nullptr;
        progress = nullptr;
        listing.clear();
        collecting = false;
        // curl writes its message here only on some failures; an old text would otherwise be
        // reported for a new error.
        errorText.fill('\0');
    }

    // Strings may be temporaries here, since curl copies string options. The error buffer is not
    // copied and has to be a member.
    void SetConnection(const FtpOptions& options, bool reconnect) {
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText.data());
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        // The "host!" prefix makes curl take the value as a host name or address and not as the
        // name of a network interface.
        if (const auto own = OutgoingAddress(options.address))
            curl_easy_setopt(easy, CURLOPT_INTERFACE, ("host!" + *own).c_str());
        curl_easy_setopt(easy, CURLOPT_USERNAME, options.user.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, options.password.c_str());
        // One timeout serves connecting, waiting for a reply and stalling. With 60 seconds, a
        // transfer ends once it stays below 1 byte per second for that long; a slow one that keeps
        // moving may take any time.
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.timeout.count()));
        curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(options.timeout.count()));
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.timeout.count()));
        // Changes folder with a single CWD for the whole path rather than one for each level.
        // Calls that need no folder replace this with NOCWD after `Reset`.
        curl_easy_setopt(easy, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
        // Null selects passive mode; "-" selects active mode with curl's default local address.
        curl_easy_setopt(easy, CURLOPT_FTPPORT, options.passive ? nullptr : "-");
        // An empty string, unlike an unset option, also overrules proxy settings from the
        // environment.
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, reconnect ? 1L : 0L);
    }

    void SetTls(FtpTls tls) {
        // Both values demand TLS: where the server will not give it, the transfer fails instead of
        // going on in the clear.
        curl_easy_setopt(easy, CURLOPT_USE_SSL,
                         static_cast<long>(tls == FtpTls::ExplicitControlOnly ? CURLUSESSL_CONTROL : CURLUSESSL_ALL));
        // AUTH TLS first (RFC 4217, 4), then AUTH SSL for servers that know only that.
        curl_easy_setopt(easy, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
        curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_0));
        // OnSslContext decides, for the control and each data connection alike.
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
        // The context pointer is passed on to `OnVerify`, which finds the owner's `acceptServer`
        // through it.
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, this);
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, OnSslContext);
    }

    // `OnDebug` casts its pointer to `FtpClient`, the other callbacks to `Handle`, so the DATA
    // options must not be swapped. VERBOSE must be on for the debug function to be called, and
    // NOPROGRESS off for `OnProgress`, without which `Interrupt` has no effect.
    void SetCallbacks() {
        curl_easy_setopt(easy, CURLOPT_DEBUGDATA, owner);
        curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, OnDebug);
        curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnWrite);
    }

    static CURLcode OnSslContext(CURL*, void* context, void* self) {
        // Many servers end a data connection without close_notify; the reply on the control connection
        // says whether the transfer was complete (RFC 959, 4.2).
        SSL_CTX_set_options(static_cast<SSL_CTX*>(context), SSL_OP_IGNORE_UNEXPECTED_EOF);
        // Replaces OpenSSL's whole chain check, not just its result, so `OnVerify` alone decides.
        SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX*>(context), OnVerify, self);
        return CURLE_OK;
    }

    // Accepts with 1 only if there is a chain and `acceptServer` approves it. An empty chain, a
    // missing function or an exception all refuse the connection.
    static int OnVerify(X509_STORE_CTX* store, void* data) {
        auto& handle = *static_cast<Handle*>(data);
        try {
            const CertificateList chain = openssl::ToList(X509_STORE_CTX_get0_untrusted(store));
            if (!chain.empty() && handle.owner->options_.acceptServer && handle.owner->options_.acceptServer(chain))
                return 1;
        } catch (...) {
            handle.callbackError = std::current_exception();
        }
        X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_REJECTED);
        return 0;
    }

    // Each received reply line overwrites the one before, so `lastReply_` ends up with the last.
    // Other kinds, such as the commands sent, are passed over.
    static int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* self) {
        if (type == CURLINFO_HEADER_IN) {
            std::string line(data, size);
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                line.pop_back();
            static_cast<FtpClient*>(self)->lastReply_ = std::move(line);
        }
        return 0;
    }

    // A nonzero result makes curl stop with CURLE_ABORTED_BY_CALLBACK, which `Perform` reports as
    // `Cancelled`. A transfer moves data one way, so the larger count is the one that matters.
    static int OnProgress(void* data, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
        auto& handle = *static_cast<Handle*>(data);
        if (handle.owner->interrupted_)
            return 1;
        if (handle.progress && *handle.progress)
            (*handle.progress)(static_cast<std::int64_t>(std::max(down, up)));
        return 0;
    }

    // Any count other than `size` makes curl fail the transfer. The listing is capped at 64 MiB
    // (64 << 20 = 67,108,864 bytes). Data that arrives with neither a listing nor a sink is
    // dropped but counted as taken.
    static size_t OnWrite(char* data, size_t, size_t size, void* self) {
        auto& handle = *static_cast<Handle*>(self);
        try {
            if (handle.collecting) {
                // A listing that does not end is no listing.
                if (handle.listing.size() + size > (64u << 20))
                    return 0;
                handle.listing.append(data, size);
            } else if (handle.sink) {
                handle.sink->Write({data, size});
            }
            return size;
        } catch (...) {
            handle.callbackError = std::current_exception();
            return 0;
        }
    }
};

// Opens no connection yet. `PrepareCurl` goes before the `Handle`, whose creation already calls
// `curl_easy_init`. The class cannot be copied, so the `owner` pointer stays valid.
FtpClient::FtpClient(FtpOptions options) : options_(std::move(options)) {
    PrepareCurl();
    handle_ = std::make_unique<Handle>();
    handle_->owner = this;
}

// Defined here because `unique_ptr` needs the complete `Handle` to delete it.
FtpClient::~FtpClient() = default;

// Must run before an operation sets its own options, as it wipes them all, together with the sink,
// source and progress pointers.
void FtpClient::Reset() {
    handle_->Clear();
    // After a failure the control connection may be out of step with its replies, so it is not used again.
    handle_->SetConnection(options_, std::exchange(reconnect_, false));
    if (options_.tls != FtpTls::None)
        handle_->SetTls(options_.tls);
    handle_->SetCallbacks();
}

// With the login folder "/home", "in/a.txt" becomes "/home/in/a.txt" and an empty path "/home/".
// URLs and quoted commands both take their paths from here, so the check for line breaks covers
// both.
std::string FtpClient::Absolute(const std::string& path) const {
    if (Breaks(path))
        throw EFtpError(Format("The path \"%s\" holds a line break or a NUL", path), FtpFailure::BadName);
    if (path.starts_with('/'))
        return path;
    std::string base = loginFolder_;
    if (base.empty() || base.back() != '/')
        base += '/';
    return path.empty() ? base : base + path;
}

// The leading %2F is an escaped slash that makes the path start at the root instead of the login
// folder. The folder "/pub/a b" becomes "%2Fpub/a%20b/" after the port. An IPv6 address is put in
// brackets to keep its colons apart from the port's.
std::string FtpClient::Url(const std::string& absolutePath, bool folder) const {
    const bool implicit = options_.tls == FtpTls::Implicit;
    const bool v6 = options_.address.find(':') != std::string::npos;
    std::string url = Format("%s://%s%s%s:%d/%%2F", implicit ? "ftps" : "ftp", v6 ? "[" : "", options_.address,
                             v6 ? "]" : "", options_.port);
    std::string_view rest(absolutePath);
    while (!rest.empty() && rest.front() == '/')
        rest.remove_prefix(1);
    bool first = true;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
        // Doubled slashes are collapsed.
        if (part.empty())
            continue;
        // Escaped part by part, so that the slashes between parts remain separators while
        // characters such as "#" or "?" inside a name do not cut the URL.
        char* escaped = curl_easy_escape(handle_->easy, part.data(), static_cast<int>(part.size()));
        url += (first ? "" : "/") + std::string(escaped ? escaped : "");
        curl_free(escaped);
        first = false;
    }
    // The closing slash tells curl that the last part is a folder to enter, not a file. The root
    // has no parts and needs none.
    if (folder && !first)
        url += "/";
    return url;
}

// Runs the prepared transfer and returns only on success. `what` names the operation at the head
// of the error text.
void FtpClient::Perform(const std::string& what) {
    Handle& h = *handle_;
    h.callbackError = nullptr;
    const CURLcode result = curl_easy_perform(h.easy);
    // Checked before the result, since curl knows only that a callback failed, while the stored
    // exception says why.
    if (h.callbackError)
        std::rethrow_exception(h.callbackError);
    if (result == CURLE_OK)
        return;
    // A refusal leaves the control connection in step; anything else may not.
    reconnect_ = result != CURLE_REMOTE_FILE_NOT_FOUND && result != CURLE_QUOTE_ERROR &&
                 result != CURLE_REMOTE_ACCESS_DENIED && result != CURLE_FTP_COULDNT_RETR_FILE &&
                 result != CURLE_UPLOAD_FAILED;
    long reply = 0;
    curl_easy_getinfo(h.easy, CURLINFO_RESPONSE_CODE, &reply);
    long osError = 0;
    curl_easy_getinfo(h.easy, CURLINFO_OS_ERRNO, &osError);
    const std::string detail = h.errorText[0] ? h.errorText.data() : curl_easy_strerror(result);
    const std::string text = Format("%s: %s", what, detail);
    switch (result) {
    case CURLE_ABORTED_BY_CALLBACK: throw EFtpError(text, FtpFailure::Cancelled);
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
        // The system's error number is preferred; when curl has none, a timeout and the other
        // failures get different fixed numbers.
        throw EFtpError(text, FtpFailure::Network, static_cast<int>(reply),
                        osError ? SocketErrorFromErrno(static_cast<int>(osError))
                                : (result == CURLE_OPERATION_TIMEDOUT ? 10060 : 10054));
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER: throw EFtpError(text, FtpFailure::Tls, static_cast<int>(reply));
    default: throw EFtpError(text, FtpFailure::Reply, static_cast<int>(reply));
    }
}

void FtpClient::Login() {
    // libcurl 7.87 to 8.0 never start TLS on a data connection that the server opens, so such a download would
    // wait for its timeout and an upload would leave an empty file; say so before connecting.
    const unsigned version = curl_version_info(CURLVERSION_NOW)->version_num;
    // `version_num` has one byte for each part: 0x075700 is 7.87.0, so 8.0.1 (0x080001) is stopped
    // here and 8.1.0 (0x080100) goes on. `ExplicitControlOnly` is let through because its data
    // connections carry no TLS.
    if (!options_.passive && (options_.tls == FtpTls::Explicit || options_.tls == FtpTls::Implicit) &&
        version >= 0x075700 && version < 0x080100)
        throw EFtpError(Format("Active mode with encrypted data connections is not possible with libcurl %s; use "
                               "passive mode",
                               curl_version_info(CURLVERSION_NOW)->version),
                        FtpFailure::Tls);
    Reset();
    curl_easy_setopt(handle_->easy, CURLOPT_URL, Url("/", true).c_str());
    curl_easy_setopt(handle_->easy, CURLOPT_NOBODY, 1L);
    // A URL of "/%2F" changes into the root; the folder that the login gave comes from PWD.
    curl_easy_setopt(handle_->easy, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    Perform("login");
    char* entry = nullptr;
    curl_easy_getinfo(handle_->easy, CURLINFO_FTP_ENTRY_PATH, &entry);
    // The string belongs to the curl handle, so it is copied. When curl reports no folder,
    // relative paths start at the root.
    loginFolder_ = entry ? entry : "/";
}

// The cast relies on curl being built with OpenSSL, whose backend puts its `SSL*` into
// `internals`. Empty also when curl has no session to show.
std::string FtpClient::TlsVersion() const {
    if (options_.tls == FtpTls::None)
        return {};
    const curl_tlssessioninfo* info = nullptr;
    if (curl_easy_getinfo(handle_->easy, CURLINFO_TLS_SSL_PTR, &info) != CURLE_OK || !info || !info->internals)
        return {};
    return SSL_get_version(static_cast<SSL*>(info->internals));
}

std::vector<FtpEntry> FtpClient::List(const std::string& folder) {
    const std::string url = Url(Absolute(folder), true);
    // Tries MLSD, then LIST, each after a fresh `Reset`. A 550 does not lead to the second try: it
    // speaks of the folder, not of an unknown command. Other failures are thrown at once.
    for (const bool mlsd : {true, false}) {
        Reset();
        handle_->collecting = true;
        curl_easy_setopt(handle_->easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle_->easy, CURLOPT_CUSTOMREQUEST, mlsd ? "MLSD" : "LIST");
        try {
            Perform("list");
        } catch (const EFtpError& error) {
            // Servers without MLSD answer 500 or 502 (RFC 3659, 7.2).
            if (mlsd && error.Failure() == FtpFailure::Reply && error.ReplyCode() >= 500 && error.ReplyCode() != 550)
                continue;
            throw;
        }
        std::vector<FtpEntry> entries;
        // A view of the handle's buffer, which the next `Reset` clears; the entries hold copies of
        // their names. A last line without a line break is parsed too, and an empty listing gives
        // an empty result.
        std::string_view text = handle_->listing;
        while (!text.empty()) {
            const auto end = text.find('\n');
            if (auto entry = ParseFtpListLine(text.substr(0, end), mlsd))
                entries.push_back(std::move(*entry));
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        }
        return entries;
    }
    return {};
}

// The sink receives the data as it arrives, so after a failure it may already hold part of the
// file.
void FtpClient::Download(const std::string& path, Sink& sink, const Progress& progress) {
    Reset();
    // Set after `Reset`, which would null the pointers again.
    handle_->sink = &sink;
    handle_->progress = &progress;
    curl_easy_setopt(handle_->easy, CURLOPT_URL, Url(Absolute(path), false).c_str());
    Perform("download");
}

void FtpClient::Upload(Source& source, const std::string& path, const Progress& progress) {
    Reset();
    handle_->source = &source;
    handle_->progress = &progress;
    curl_easy_setopt(handle_->easy, CURLOPT_URL, Url(Absolute(path), false).c_str());
    curl_easy_setopt(handle_->easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle_->easy, CURLOPT_READDATA, handle_.get());
    // `curl_easy_setopt` is variadic and takes no lambda object; the unary plus turns it into a
    // plain function pointer.
    curl_easy_setopt(
        handle_->easy, CURLOPT_READFUNCTION, +[](char* buffer, size_t, size_t size, void* self) -> size_t {
            auto& handle = *static_cast<Handle*>(self);
            try {
                // A count of 0 tells curl that the source has ended, so no size has to be given
                // beforehand.
                return handle.source->ReadSome({buffer, size});
            } catch (...) {
                handle.callbackError = std::current_exception();
                return CURL_READFUNC_ABORT;
            }
        });
    Perform("upload");
}

// NOBODY asks about the file without fetching it. False means that the server refused; network,
// TLS and cancel errors are thrown, so they are not mistaken for a missing file.
bool FtpClient::FileExists(const std::string& path) {
    Reset();
    curl_easy_setopt(handle_->easy, CURLOPT_URL, Url(Absolute(path), false).c_str());
    curl_easy_setopt(handle_->easy, CURLOPT_NOBODY, 1L);
    try {
        Perform("size");
        return true;
    } catch (const EFtpError& error) {
        if (error.Failure() == FtpFailure::Reply)
            return false;
        throw;
    }
}

// The folder form of the URL makes curl change into the path, and a refused CWD gives false. Such
// a refusal does not set `reconnect_`, so the connection is kept.
bool FtpClient::FolderExists(const std::string& path) {
    Reset();
    curl_easy_setopt(handle_->easy, CURLOPT_URL, Url(Absolute(path), true).c_str());
    curl_easy_setopt(handle_->easy, CURLOPT_NOBODY, 1L);
    try {
        Perform("cwd");
        return true;
    } catch (const EFtpError& error) {
        if (error.Failure() == FtpFailure::Reply)
            return false;
        throw;
    }
}

// Sends one command ahead of a transfer that NOBODY leaves empty; the root URL with NOCWD avoids
// any change of folder. `argument` goes into the command line as it is, so callers pass it through
// `Absolute` first.
void FtpClient::Command(const std::string& command, const std::string& argument) {
    Reset();
    // curl keeps only the pointer to this list, so it stays in the handle until the next `Clear`.
    handle_->quote = curl_slist_append(handle_->quote, (command + " " + argument).c_str());
    curl_easy_setopt(handle_->easy, CURLOPT_URL, Url("/", true).c_str());
    curl_easy_setopt(handle_->easy, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(handle_->easy, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(handle_->easy, CURLOPT_QUOTE, handle_->quote);
    Perform(command);
}

// A bad name throws before anything is sent; a refusal by the server comes out of `Perform` as an
// `EFtpError`.
void FtpClient::Delete(const std::string& path) {
    Command("DELE", Absolute(path));
}

// RNTO has to follow RNFR on the same connection, so both go into one quote list, which curl sends
// in order. If RNFR is refused, curl stops and RNTO is not sent.
void FtpClient::Rename(const std::string& from, const std::string& to) {
    Reset();
    handle_->quote = curl_slist_append(handle_->quote, ("RNFR " + Absolute(from)).c_str());
    handle_->quote = curl_slist_append(handle_->quote, ("RNTO " + Absolute(to)).c_str());
    curl_easy_setopt(handle_->easy, CURLOPT_URL, Url("/", true).c_str());
    curl_easy_setopt(handle_->easy, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(handle_->easy, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(handle_->easy, CURLOPT_QUOTE, handle_->quote);
    Perform("rename");
}

void FtpClient::MakeFolder(const std::string& path) {
    Command("MKD", Absolute(path));
}

} // namespace qx5
