/*
 * Runs a Python FTP server as a child process for as long as the object lives. The constructor
 * puts a certificate and key into the given folder, starts the script on a free loopback port and
 * returns once a TCP connection succeeds; the destructor ends the process.
 */
#include "ftp/support/ftp_server.h"

#include "platform/format.h"
#include "platform/net/blocking_tcp.h"
#include "platform/pki/certificate_files.h"
#include "sftp/support/sftp_fixture.h"
#include "support/files.h"
#include "support/locations.h"
#include "support/shell.h"
#include "support/wait.h"

namespace qx5::test {

FtpServer::FtpServer(const Path& folder, const std::string& mode, const Identity* identity) : root_(folder / "root") {
    ForceDirectories(root_);
    const std::string address = LoopbackAddress();
    if (identity) {
        CopyFileReplacing(identity->certFile, folder / "cert.pem");
        CopyFileReplacing(identity->keyFile, folder / "key.pem");
    } else {
        // The certificate names the loopback address both as CN and as an IP subject alternative
        // name, so a client that compares the address it dialled finds a match.
        ShellOutput(Format("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "
                           "/CN=%s -addext subjectAltName=IP:%s -keyout %s -out %s 2>/dev/null",
                           address, address, ShellQuote((folder / "key.pem").string()),
                           ShellQuote((folder / "cert.pem").string())));
    }
    port_ = FreePort();
    process_ = std::make_unique<Process>(CommandLine{
        "/usr/bin/python3", (SourceDir() / "tests/ftp/support/ftp_server.py").string(), address, std::to_string(port_),
        root_.string(), mode, (folder / "cert.pem").string(), (folder / "key.pem").string()});
    const bool up = WaitUntil([&] {
        try {
            ConnectTcp(address, port_, std::chrono::seconds(1));
            return true;
        } catch (const ESocketError&) {
            // A child that has already exited ends the wait early; the check after the loop then
            // turns this into the exception.
            return !!process_->Wait(std::chrono::milliseconds(20));
        }
    });
    if (!up || process_->Wait(std::chrono::milliseconds(0)))
        throw std::runtime_error("The FTP server did not start");
    certificate_ = ReadCertificates(Slurp(folder / "cert.pem")).front();
}

FtpServer::~FtpServer() {
    process_->Terminate();
    process_->Wait(std::chrono::seconds(10));
}

} // namespace qx5::test
