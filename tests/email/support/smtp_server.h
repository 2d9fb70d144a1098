#pragma once

#include "platform/files.h"
#include "platform/pki/certificate.h"
#include "platform/system/process.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qx5::test {

/// aiosmtpd, run by the test on its loopback address in one of the modes of support/smtp_server.py. It takes the
/// login "edi" with the password "pw-4711".
class SmtpServer {
public:
    /// `certificateName` is the DNS name in the server's certificate; none: the loopback address.
    SmtpServer(const Path& folder, const std::string& mode, const std::string& certificateName = {});
    ~SmtpServer();

    int Port() const { return port_; }
    const Certificate& ServerCertificate() const { return *certificate_; }
    /// The mails received so far, as they arrived.
    std::vector<std::string> Mails() const;
    /// The mechanism of each AUTH that the server saw.
    std::vector<std::string> AuthAttempts() const;

private:
    Path folder_;
    int port_ = 0;
    std::unique_ptr<Process> process_;
    std::optional<Certificate> certificate_;
};

} // namespace qx5::test
