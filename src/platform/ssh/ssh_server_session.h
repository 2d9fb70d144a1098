#pragma once

#include "platform/file_descriptor.h"
#include "platform/ssh/ssh_channel.h"
#include "platform/ssh/ssh_key.h"

#include <memory>
#include <string>
#include <vector>

struct ssh_bind_struct;
struct ssh_session_struct;

namespace qx5 {

/// What the server does with a login step.
enum class SshLoginVerdict {
    Accept,
    Refuse,    ///< the client may try again
    Disconnect ///< with `SshLoginAnswer::text` as the reason
};

struct SshLoginAnswer {
    SshLoginVerdict verdict = SshLoginVerdict::Refuse;
    std::string text;
};

/// Decides the logins of a server session. Only password logins reach it (RFC 4252, 8).
class SshLoginJudge {
public:
    virtual ~SshLoginJudge() = default;
    /// A new user name; `Refuse` stops this attempt before its password is judged.
    virtual SshLoginAnswer Attempt(const std::string& user) = 0;
    virtual SshLoginAnswer Password(const std::string& user, const std::string& password) = 0;
};

/// The server side of one accepted SSH connection. One thread at a time, except `Interrupt`. Failures throw
/// `ESshError`.
class SshServerSession {
public:
    /// `softwareName` goes into the identification string (RFC 4253, 4.2).
    SshServerSession(FileDescriptor socket, std::vector<SshKey> hostKeys, const std::string& softwareName,
                     std::chrono::seconds timeout);
    SshServerSession(const SshServerSession&) = delete;
    SshServerSession& operator=(const SshServerSession&) = delete;
    ~SshServerSession();

    void Handshake();
    /// False when the client went away or was sent away before a login was accepted.
    bool Authenticate(SshLoginJudge& judge);
    /// The channel once the client asked for the subsystem `name` (case does not count); null when it went away.
    std::unique_ptr<SshChannel> AcceptSubsystem(const std::string& name);

    /// Sends the reason and closes the connection.
    void Disconnect(const std::string& text);
    bool Connected() const;
    /// Ends a blocked call from another thread: the socket is shut down.
    void Interrupt();

private:
    ssh_bind_struct* bind_;
    ssh_session_struct* session_;
    int fd_;
};

} // namespace qx5
