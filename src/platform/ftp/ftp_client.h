#pragma once

#include "platform/date_time.h"
#include "platform/error.h"
#include "platform/pki/certificate.h"
#include "platform/stream.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qx5 {

enum class FtpFailure {
    Reply,   ///< the server refused; its reply code and line say why
    Network, ///< `socketError` says why
    Tls,
    Cancelled,
    BadName, ///< a path that would change the command it goes into
};

class EFtpError : public Exception {
public:
    EFtpError(const std::string& text, FtpFailure failure, int replyCode = 0, int socketError = 0)
        : Exception(text), failure_(failure), replyCode_(replyCode), socketError_(socketError) {}
    FtpFailure Failure() const { return failure_; }
    int ReplyCode() const { return replyCode_; }
    /// A socket error number (`SocketErrorFromErrno`), for `FtpFailure::Network`.
    int SocketError() const { return socketError_; }

private:
    FtpFailure failure_;
    int replyCode_;
    int socketError_;
};

enum class FtpTls {
    None,
    Explicit,           ///< AUTH TLS, then control and data connections encrypted (RFC 4217)
    Implicit,           ///< TLS from the first byte of every connection
    ExplicitControlOnly ///< AUTH TLS, data connections in the clear
};

struct FtpOptions {
    std::string address; ///< numeric
    int port = 21;
    std::string host; ///< as configured: the server's name in TLS
    std::string user;
    std::string password;
    bool passive = true;
    FtpTls tls = FtpTls::None;
    /// Judges the server's certificate and the issuers it sent, on the control and every data connection. The
    /// library's own check is off, so this must be given whenever TLS is used.
    std::function<bool(const CertificateList& chain)> acceptServer;
    std::chrono::seconds timeout{60};
};

struct FtpEntry {
    std::string name;
    std::int64_t size = 0;
    std::optional<SystemTime> modified;
    bool isFolder = false;
};

/// One control connection to an FTP server, kept open from call to call. Paths are absolute, or relative to the
/// login folder; the working folder never matters. Failures throw `EFtpError`. One thread at a time, but
/// `Interrupt`.
class FtpClient {
public:
    using Progress = std::function<void(std::int64_t bytes)>;

    explicit FtpClient(FtpOptions options);
    ~FtpClient();
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    /// Connects and logs in.
    void Login();
    /// Where the server put us, as its reply to PWD said.
    const std::string& LoginFolder() const { return loginFolder_; }
    /// The negotiated TLS version, such as "TLSv1.3"; empty without TLS.
    std::string TlsVersion() const;

    /// Files and folders, from MLSD or else from LIST in the Unix or the DOS form.
    std::vector<FtpEntry> List(const std::string& folder);
    void Download(const std::string& path, Sink& sink, const Progress& progress);
    void Upload(Source& source, const std::string& path, const Progress& progress);
    bool FileExists(const std::string& path);
    bool FolderExists(const std::string& path);
    void Delete(const std::string& path);
    void Rename(const std::string& from, const std::string& to);
    void MakeFolder(const std::string& path);

    /// The server's last reply line.
    const std::string& LastReply() const { return lastReply_; }
    void Interrupt() { interrupted_ = true; }

private:
    struct Handle;

    std::string Absolute(const std::string& path) const;
    std::string Url(const std::string& absolutePath, bool folder) const;
    void Command(const std::string& command, const std::string& argument);
    void Perform(const std::string& what);
    void Reset();

    FtpOptions options_;
    std::unique_ptr<Handle> handle_;
    std::string loginFolder_ = "/";
    std::string lastReply_;
    std::atomic<bool> interrupted_{false};
    bool reconnect_ = false;
};

/// The entries of a listing in one of the forms that servers send: MLSD facts, or a LIST line of Unix or DOS style.
std::optional<FtpEntry> ParseFtpListLine(std::string_view line, bool mlsd);

} // namespace qx5
