/*
 * Runs a Python SMTP server as a child process behind a freshly made self-signed certificate. The
 * constructor makes key and certificate, picks a port, starts the script and returns once it is
 * up. After that the two sides share the folder "smtp": the script writes there, and the accessors
 * for mails and logins read the disk anew on each call.
 */
#include "email/support/smtp_server.h"

#include "common/support/core_fixture.h"
#include "foundation/text.h"
#include "platform/folder_listing.h"
#include "platform/format.h"
#include "platform/net/blocking_tcp.h"
#include "platform/pki/certificate_files.h"
#include "sftp/support/sftp_fixture.h"
#include "support/files.h"
#include "support/locations.h"
#include "support/shell.h"
#include "support/wait.h"

namespace qx5::test {

SmtpServer::SmtpServer(const Path& folder, const std::string& mode, const std::string& certificateName)
    : folder_(folder / "smtp") {
    ForceDirectories(folder_);
    const std::string address = LoopbackAddress();
    // Without a name the entry is of type IP, since a client that connects by address does not
    // match a DNS entry.
    const std::string name = certificateName.empty() ? "IP:" + address : "DNS:" + certificateName;
    ShellOutput(Format("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "
                       "/CN=smtp -addext subjectAltName=%s -keyout %s -out %s 2>/dev/null",
                       name, ShellQuote((folder / "key.pem").string()), ShellQuote((folder / "cert.pem").string())));
    port_ = FreePort();
    process_ = std::make_unique<Process>(CommandLine{
        "/usr/bin/python3", (SourceDir() / "tests/email/support/smtp_server.py").string(), address,
        std::to_string(port_), folder_.string(), mode, (folder / "cert.pem").string(), (folder / "key.pem").string()});
    // An exit of the script also ends the wait, so a failed start is noticed at once; the second
    // check below tells the two outcomes apart.
    const bool up = WaitUntil([&] {
        if (process_->Wait(std::chrono::milliseconds(0)))
            return true;
        if (mode != "silent")
            return FileExists(folder_ / "ready");
        // In mode "silent" an accepted connection counts as up, not the file "ready".
        try {
            ConnectTcp(address, port_, std::chrono::seconds(1));
            return true;
        } catch (const ESocketError&) {
            return false;
        }
    });
    if (!up || process_->Wait(std::chrono::milliseconds(0)))
        throw std::runtime_error("The SMTP server did not start");
    certificate_ = ReadCertificates(Slurp(folder / "cert.pem")).front();
}

SmtpServer::~SmtpServer() {
    process_->Terminate();
    process_->Wait(std::chrono::seconds(10));
}

std::vector<std::string> SmtpServer::Mails() const {
    std::vector<std::string> mails;
    for (const std::string& name : DirContent(folder_, "mail-*.eml"))
        mails.push_back(Slurp(folder_ / name));
    return mails;
}

std::vector<std::string> SmtpServer::AuthAttempts() const {
    // A missing log counts as no attempts.
    return FileExists(folder_ / "auth.log") ? SplitLines(Slurp(folder_ / "auth.log")) : std::vector<std::string>{};
}

} // namespace qx5::test
