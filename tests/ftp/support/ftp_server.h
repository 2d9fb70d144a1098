#pragma once

#include "platform/files.h"
#include "platform/pki/certificate.h"
#include "platform/system/process.h"
#include "security/support/test_pki.h"

#include <memory>
#include <optional>

namespace qx5::test {

/// pyftpdlib, run by the test on its loopback address in one of the modes of support/ftp_server.py.
class FtpServer {
public:
    /// With a certificate of its own unless `identity` gives one.
    FtpServer(const Path& folder, const std::string& mode, const Identity* identity = nullptr);
    ~FtpServer();

    int Port() const { return port_; }
    const Path& RootFolder() const { return root_; }
    const Certificate& ServerCertificate() const { return *certificate_; }

private:
    Path root_;
    int port_ = 0;
    std::unique_ptr<Process> process_;
    std::optional<Certificate> certificate_;
};

} // namespace qx5::test
