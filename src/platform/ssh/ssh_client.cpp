#include "platform/ssh/ssh_client.h"

#include <libssh/libssh.h>
#include <sys/socket.h>

namespace qx5 {
namespace {

/// Every host key type that the library offers, after the given ones.
std::string HostKeyOrder(const std::vector<std::string>& preferred) {
    static const std::vector<std::string> kAll{"ssh-ed25519",
                                               "ecdsa-sha2-nistp521",
                                               "ecdsa-sha2-nistp384",
                                               "ecdsa-sha2-nistp256",
                                               "rsa-sha2-512",
                                               "rsa-sha2-256",
                                               "ssh-rsa",
                                               "ssh-dss"};
    std::vector<std::string> order;
    for (const std::string& type : preferred) {
        // A stored RSA key serves all three RSA signature algorithms (RFC 8332).
        if (type == "ssh-rsa")
            order.insert(order.end(), {"rsa-sha2-512", "rsa-sha2-256", "ssh-rsa"});
        else
            order.push_back(type);
    }
    order.insert(order.end(), kAll.begin(), kAll.end());
    std::string list;
    std::vector<std::string> seen;
    for (const std::string& type : order) {
        if (std::find(seen.begin(), seen.end(), type) != seen.end())
            continue;
        seen.push_back(type);
        list += (list.empty() ? "" : ",") + type;
    }
    return list;
}

} // namespace

SshClient::SshClient(FileDescriptor socket, const std::string& host, const std::vector<std::string>& hostKeyTypes,
                     std::chrono::seconds timeout)
    : session_(ssh_new()), socket_(std::move(socket)) {
    if (!session_)
        throw ESshError(ssh_error::kInternal, "No SSH session could be made");
    const int fd = socket_.Get();
    const long seconds = static_cast<long>(timeout.count());
    const int no = 0;
    ssh_options_set(session_, SSH_OPTIONS_FD, &fd);
    ssh_options_set(session_, SSH_OPTIONS_HOST, host.c_str());
    ssh_options_set(session_, SSH_OPTIONS_TIMEOUT, &seconds);
    ssh_options_set(session_, SSH_OPTIONS_PROCESS_CONFIG, &no); // no ~/.ssh/config
    ssh_options_set(session_, SSH_OPTIONS_HOSTKEYS, HostKeyOrder(hostKeyTypes).c_str());
    ssh_options_set(session_, SSH_OPTIONS_COMPRESSION, "yes");
}

SshClient::~SshClient() {
    ssh_free(session_); // it closes the socket, which it was given
    socket_.Release();
}

void SshClient::Handshake() {
    if (ssh_connect(session_) != SSH_OK)
        throw ESshError(interrupted_ ? ssh_error::kConnectionLost : ssh_error::kKeyExchangeFailed,
                        ssh_get_error(session_));
}

SshKey SshClient::ServerKey() const {
    ssh_key key = nullptr;
    if (ssh_get_server_publickey(session_, &key) != SSH_OK)
        throw ESshError(ssh_error::kHostKeyNotVerifiable, ssh_get_error(session_));
    char* base64 = nullptr;
    ssh_pki_export_pubkey_base64(key, &base64);
    const std::string line = std::string(ssh_key_type_to_char(ssh_key_type(key))) + " " + (base64 ? base64 : "");
    ssh_string_free_char(base64);
    ssh_key_free(key);
    return SshKey::ParsePublic(line);
}

bool SshClient::Authenticated(int result, const char* /*method*/) {
    if (result == SSH_AUTH_SUCCESS)
        return true;
    if (result == SSH_AUTH_ERROR)
        throw ESshError(ssh_error::kConnectionLost, ssh_get_error(session_));
    return false;
}

bool SshClient::AuthenticatePassword(const std::string& user, const std::string& password) {
    ssh_options_set(session_, SSH_OPTIONS_USER, user.c_str());
    return Authenticated(ssh_userauth_password(session_, nullptr, password.c_str()), "password");
}

bool SshClient::AuthenticateKey(const std::string& user, const SshKey& key) {
    ssh_options_set(session_, SSH_OPTIONS_USER, user.c_str());
    return Authenticated(ssh_userauth_publickey(session_, nullptr, key.Native()), "publickey");
}

std::unique_ptr<SshChannel> SshClient::OpenSubsystem(const std::string& name) {
    ssh_channel channel = ssh_channel_new(session_);
    if (!channel)
        throw ESshError(ssh_error::kInternal, ssh_get_error(session_));
    auto wrapped = std::make_unique<SshChannel>(session_, channel);
    if (ssh_channel_open_session(channel) != SSH_OK || ssh_channel_request_subsystem(channel, name.c_str()) != SSH_OK)
        throw ESshError(ssh_error::kServiceNotAvailable, ssh_get_error(session_));
    return wrapped;
}

std::string SshClient::Banner() const {
    char* banner = ssh_get_issue_banner(session_);
    if (!banner)
        return {};
    std::string text(banner);
    ssh_string_free_char(banner);
    return text;
}

std::string SshClient::DisconnectReason() const {
    const char* message = ssh_get_disconnect_message(session_);
    return message ? message : "";
}

std::string SshClient::LastError() const {
    return ssh_get_error(session_);
}

void SshClient::Disconnect() {
    if (ssh_is_connected(session_))
        ssh_disconnect(session_);
}

void SshClient::Interrupt() {
    interrupted_ = true;
    ::shutdown(socket_.Get(), SHUT_RDWR);
}

} // namespace qx5
