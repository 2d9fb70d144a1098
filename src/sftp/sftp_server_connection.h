#pragma once

#include "common/events/event_data.h"
#include "common/transfer/oftp_params.h"
#include "foundation/login_throttle.h"
#include "platform/ssh/ssh_server_session.h"
#include "sftp/sftp_partner.h"

#include <stop_token>

namespace qx5 {

class L3AbstractLine;
class TMainControl;

/// The host keys that the server offers now: those switched on whose private key loads.
std::vector<SshKey> LoadSFTPHostKeys();

/// What happens on one accepted SSH connection: the login of a partner by its local user name and password, and
/// then its SFTP session, until the client leaves, the time-out strikes or `stop` is asked.
class SftpServerConnection final : public SshLoginJudge {
public:
    SftpServerConnection(L3AbstractLine& line, TOFTPParams& params, TMainControl& manager);

    void Run(SshServerSession& ssh, std::stop_token stop);

    SshLoginAnswer Attempt(const std::string& user) override;
    SshLoginAnswer Password(const std::string& user, const std::string& password) override;

private:
    void Serve(SshServerSession& ssh, std::stop_token stop);
    SshLoginAnswer Refuse(const std::string& text);
    void EndSession();

    /// Waits until the login throttle lets this login be judged; an answer instead when it must not be.
    std::optional<SshLoginAnswer> AwaitTurn();
    void Failed();

    L3AbstractLine& line_;
    TOFTPParams& params_;
    TMainControl& manager_;
    std::stop_token stop_;
    std::optional<TSFTPPartner> partner_;         ///< positioned on the partner that is logging in
    std::optional<LoginThrottle::Attempt> login_; ///< the login being judged, once its turn has come
    bool authFailed_ = false;
    bool sessionBegun_ = false;
    int timeout_ = 0;
};

} // namespace qx5
