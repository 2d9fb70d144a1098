#pragma once

#include "platform/ssh/ssh_client.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qx5 {

/// What the client page of an SFTP partner logs in with, as it stands, saved or not.
struct SftpLoginValues {
    std::string host;
    int port = 22;
    std::string user;
    std::string password;
    const SshKey* clientKey = nullptr; ///< logs in with this key; none: with the password
};

/// The outcome of a login from the page: the connection, or why there is none.
struct SftpLogin {
    std::unique_ptr<SshClient> client; ///< none on failure
    std::string error;                 ///< the message box's text on failure
    std::string banner;                ///< "Server banner:" and what the server showed, or empty
};

/// Judges the server's host key before anything of ours is sent: why it is refused, or none when it may be used.
using AcceptHostKey = std::function<std::optional<std::string>(const SshKey& key)>;

/// Connects, lets `acceptHostKey` judge the server's key and logs in, each step off the main thread behind a
/// progress display with Cancel.
SftpLogin LoginToSftpServer(QWidget& parent, const SftpLoginValues& values, const AcceptHostKey& acceptHostKey);

/// Lets the operator pick a folder on the server under `title`, starting at `initial`; `login` connects when the
/// dialog opens. Gives the chosen folder ("" for the root), or `initial` after Cancel.
std::string BrowseSftpFolder(QWidget& parent, const std::string& rootName, const std::string& initial,
                             const std::string& title, const std::function<SftpLogin()>& login);

} // namespace qx5
