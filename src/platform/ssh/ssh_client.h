#pragma once

#include "platform/file_descriptor.h"
#include "platform/ssh/ssh_channel.h"
#include "platform/ssh/ssh_key.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

struct ssh_session_struct;

namespace qx5 {

/// The client side of an SSH connection (RFC 4253) over a socket that is connected already. One thread at a time,
/// except `Interrupt`. Failures throw `ESshError`.
class SshClient {
public:
    /// `hostKeyTypes` are offered first, in this order, such as the types of the keys stored for the server.
    SshClient(FileDescriptor socket, const std::string& host, const std::vector<std::string>& hostKeyTypes,
              std::chrono::seconds timeout);
    SshClient(const SshClient&) = delete;
    SshClient& operator=(const SshClient&) = delete;
    ~SshClient();

    /// The key exchange; the caller then judges `ServerKey` before it sends anything of its own.
    void Handshake();
    SshKey ServerKey() const;

    /// False when the server refused the login; a lost connection throws `ESshError`.
    bool AuthenticatePassword(const std::string& user, const std::string& password);
    bool AuthenticateKey(const std::string& user, const SshKey& key);

    std::unique_ptr<SshChannel> OpenSubsystem(const std::string& name);
    /// The text that the server showed before the login (RFC 4252, 5.4), once a login was tried; empty if none.
    std::string Banner() const;
    /// Why the server closed the connection, if it said so.
    std::string DisconnectReason() const;
    /// The library's text for the last failure.
    std::string LastError() const;

    void Disconnect();
    /// Ends a blocked call from another thread: the socket is shut down.
    void Interrupt();

private:
    bool Authenticated(int result, const char* method);

    ssh_session_struct* session_;
    FileDescriptor socket_;
    std::atomic<bool> interrupted_{false};
};

} // namespace qx5
