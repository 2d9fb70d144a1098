#include "platform/ssh/ssh_server_session.h"

#include "platform/text_match.h"

#include <libssh/libssh.h>
#include <libssh/server.h>
#include <optional>
#include <sys/socket.h>

namespace qx5 {
namespace {

/// Clients that keep guessing are sent away.
constexpr int kMaxFailedLogins = 6;

struct MessageFree {
    void operator()(ssh_message message) const { ssh_message_free(message); }
};
using Message = std::unique_ptr<ssh_message_struct, MessageFree>;

void RefuseLogin(ssh_message message) {
    ssh_message_auth_set_methods(message, SSH_AUTH_METHOD_PASSWORD);
    ssh_message_reply_default(message);
}

} // namespace

SshServerSession::SshServerSession(FileDescriptor socket, std::vector<SshKey> hostKeys, const std::string& softwareName,
                                   std::chrono::seconds timeout)
    : bind_(ssh_bind_new()), session_(ssh_new()), fd_(socket.Get()) {
    if (!bind_ || !session_)
        throw ESshError(ssh_error::kInternal, "No SSH session could be made");
    for (SshKey& key : hostKeys)
        ssh_bind_options_set(bind_, SSH_BIND_OPTIONS_IMPORT_KEY, key.Release());
    ssh_bind_options_set(bind_, SSH_BIND_OPTIONS_BANNER, softwareName.c_str());
    if (ssh_bind_accept_fd(bind_, session_, socket.Release()) != SSH_OK)
        throw ESshError(ssh_error::kInternal, ssh_get_error(bind_));
    const long seconds = static_cast<long>(timeout.count());
    if (seconds > 0)
        ssh_options_set(session_, SSH_OPTIONS_TIMEOUT, &seconds);
}

SshServerSession::~SshServerSession() {
    ssh_free(session_);
    ssh_bind_free(bind_);
}

void SshServerSession::Handshake() {
    if (ssh_handle_key_exchange(session_) != SSH_OK)
        throw ESshError(ssh_error::kKeyExchangeFailed, ssh_get_error(session_));
}

bool SshServerSession::Authenticate(SshLoginJudge& judge) {
    ssh_set_auth_methods(session_, SSH_AUTH_METHOD_PASSWORD);
    // The user whose name the judge accepted; a refused name is judged again at each attempt, so that each
    // refusal is told and waits as long as the judge makes it.
    std::optional<std::string> acceptedUser;
    int failures = 0;
    while (Message message{ssh_message_get(session_)}) {
        if (ssh_message_type(message.get()) != SSH_REQUEST_AUTH) {
            ssh_message_reply_default(message.get());
            continue;
        }
        if (ssh_message_subtype(message.get()) != SSH_AUTH_METHOD_PASSWORD) {
            RefuseLogin(message.get());
            continue;
        }
        const char* userText = ssh_message_auth_user(message.get());
// The message interface is deprecated in favour of callbacks, which would turn this loop inside out.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        const char* passwordText = ssh_message_auth_password(message.get());
#pragma GCC diagnostic pop
        const std::string user = userText ? userText : "";
        SshLoginAnswer answer;
        if (acceptedUser != user) {
            acceptedUser.reset();
            answer = judge.Attempt(user);
            if (answer.verdict == SshLoginVerdict::Accept)
                acceptedUser = user;
        }
        if (acceptedUser == user)
            answer = judge.Password(user, passwordText ? passwordText : "");
        switch (answer.verdict) {
        case SshLoginVerdict::Accept: ssh_message_auth_reply_success(message.get(), 0); return true;
        case SshLoginVerdict::Disconnect: Disconnect(answer.text); return false;
        case SshLoginVerdict::Refuse:
            RefuseLogin(message.get());
            if (++failures >= kMaxFailedLogins) {
                Disconnect("Too many authentication failures");
                return false;
            }
            break;
        }
    }
    return false;
}

std::unique_ptr<SshChannel> SshServerSession::AcceptSubsystem(const std::string& name) {
    ssh_channel channel = nullptr;
    std::unique_ptr<SshChannel> wrapped;
    while (Message message{ssh_message_get(session_)}) {
        const int type = ssh_message_type(message.get());
        const int subtype = ssh_message_subtype(message.get());
        if (type == SSH_REQUEST_CHANNEL_OPEN && subtype == SSH_CHANNEL_SESSION && !channel) {
            channel = ssh_message_channel_request_open_reply_accept(message.get());
            if (channel)
                wrapped = std::make_unique<SshChannel>(session_, channel);
            continue;
        }
        if (type == SSH_REQUEST_CHANNEL && subtype == SSH_CHANNEL_REQUEST_SUBSYSTEM && channel &&
            ssh_message_channel_request_channel(message.get()) == channel) {
            const char* asked = ssh_message_channel_request_subsystem(message.get());
            if (asked && SameText(asked, name)) {
                ssh_message_channel_request_reply_success(message.get());
                return wrapped;
            }
        }
        ssh_message_reply_default(message.get());
    }
    return nullptr;
}

void SshServerSession::Disconnect(const std::string& text) {
    if (!ssh_is_connected(session_))
        return;
    ssh_session_set_disconnect_message(session_, text.c_str());
    ssh_disconnect(session_);
}

bool SshServerSession::Connected() const {
    return ssh_is_connected(session_) != 0;
}

void SshServerSession::Interrupt() {
    ::shutdown(fd_, SHUT_RDWR);
}

} // namespace qx5
