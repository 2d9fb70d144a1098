/*
 * Opens SSH connections for the client page and lets the operator browse folders over SFTP.
 * LoginToSftpServer connects in the background, has the host key judged on the calling thread and
 * then authenticates in the background, so credentials are sent only after the key was accepted.
 * BrowseSftpFolder gets its connection from a callback and opens the SFTP channel on top of it.
 * Connection, channel and SFTP client build on one another in that order and are closed in
 * reverse.
 */
#include "gui/transports/sftp_login.h"

#include "foundation/text.h"
#include "gui/widgets/background_task.h"
#include "gui/widgets/browse_folder_dialog.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"
#include "platform/net/blocking_tcp.h"
#include "sftp/sftp_client.h"

namespace qx5 {
namespace {

// Leaves the banner field empty if the server sent none, so the heading does not stand alone.
void TakeBanner(const SshClient& client, SftpLogin& login) {
    if (const std::string banner = client.Banner(); !banner.empty())
        login.banner = Format(Tr("Server banner:") + "\n%s", banner);
}

// Callers take a null client as the sign of failure, so the client is dropped even if the
// connection itself worked. The banner is kept.
SftpLogin Failed(SftpLogin login, std::string error) {
    login.client.reset();
    login.error = std::move(error);
    return login;
}

} // namespace

SftpLogin LoginToSftpServer(QWidget& parent, const SftpLoginValues& values, const AcceptHostKey& acceptHostKey) {
    SftpLogin login;
    // An alias for the result's own client, so a successful return hands out the connection
    // without another step.
    std::unique_ptr<SshClient>& client = login.client;
    bool connected = false;
    try {
        if (!RunInBackground(
                &parent, Tr("Connecting to the SFTP server..."),
                [&] {
                    FileDescriptor socket = ConnectTcp(ResolveHost(values.host), values.port, std::chrono::seconds(15));
                    client = std::make_unique<SshClient>(std::move(socket), values.host, std::vector<std::string>{},
                                                         std::chrono::seconds(30));
                    client->Handshake();
                },
                [&] {
                    if (client)
                        client->Interrupt();
                }))
            return Failed(std::move(login), Format(Tr("SFTP connection error: %s"), Tr("Cancelled")));
        connected = true;
        // Runs outside the background tasks, so that it may ask the operator.
        if (const std::optional<std::string> refusal = acceptHostKey(client->ServerKey()))
            return Failed(std::move(login), Format(Tr("SFTP connection failed: %s"), *refusal));
        // Stays false unless authentication reports success, so a login that is refused or broken
        // off ends as a failed one.
        bool loggedIn = false;
        RunInBackground(
            &parent, Tr("Logging in..."),
            [&] {
                loggedIn = values.clientKey ? client->AuthenticateKey(values.user, *values.clientKey)
                                            : client->AuthenticatePassword(values.user, values.password);
            },
            [&] { client->Interrupt(); });
        // Read after the login attempt, since SSH servers send the banner during authentication,
        // and before the result is judged, so a failure carries it too.
        TakeBanner(*client, login);
        if (!loggedIn)
            return Failed(std::move(login), Tr("SFTP connection successful, login failed."));
        return login;
    } catch (const std::exception& failure) {
        // There is no client yet if resolving the host or opening the socket failed.
        if (client)
            TakeBanner(*client, login);
        return Failed(std::move(login), connected ? Tr("SFTP connection successful, login failed.")
                                                  : Format(Tr("SFTP connection error: %s"), failure.what()));
    }
}

std::string BrowseSftpFolder(QWidget& parent, const std::string& rootName, const std::string& initial,
                             const std::string& title, const std::function<SftpLogin()>& login) {
    // Declared before the dialog, whose callbacks refer to them, and in the order of dependence.
    // Locals are destroyed in reverse, so sftp goes before its channel and the channel before ssh.
    std::unique_ptr<SshClient> ssh;
    std::unique_ptr<SshChannel> channel;
    std::unique_ptr<SftpClient> sftp;
    BrowseFolderDialog dialog(&parent);
    dialog.setWindowTitle(Q(title));
    dialog.initialDir = initial;
    dialog.rootName = rootName;
    dialog.onInit = [&]() -> std::optional<std::string> {
        SftpLogin connection = login();
        ssh = std::move(connection.client);
        if (!ssh)
            return connection.error;
        try {
            channel = ssh->OpenSubsystem("sftp");
            sftp = std::make_unique<SftpClient>(*channel, std::chrono::seconds(30));
            sftp->Init();
            return std::nullopt;
        } catch (const std::exception& failure) {
            return Format(Tr("SFTP connection error: %s"), failure.what());
        }
    };
    // Each folder is listed off the main thread too: a slow server keeps the progress box, not a frozen window.
    dialog.onListDir = [&](const std::string& folder) {
        BrowseFolderDialog::Listing listing;
        if (!sftp)
            return listing;
        try {
            std::vector<RemoteEntry> entries;
            if (!RunInBackground(
                    &dialog, Tr("Connecting to the SFTP server..."),
                    [&] { entries = sftp->List(folder.empty() ? "/" : folder); }, [&] { ssh->Interrupt(); })) {
                listing.message = Tr("Cancelled");
                return listing;
            }
            // Only directories are offered, without the entries for the folder itself and its
            // parent.
            for (const RemoteEntry& entry : entries)
                if (entry.attributes.IsDirectory() && entry.name != "." && entry.name != "..")
                    listing.subDirs.push_back(entry.name);
            listing.success = true;
        } catch (const ESftpStatus& error) {
            listing.message = error.what();
        }
        return listing;
    };
    dialog.onFinalize = [&] {
        sftp.reset();
        channel.reset();
        if (ssh)
            ssh->Disconnect();
        ssh.reset();
    };
    if (dialog.exec() != QDialog::Accepted)
        return initial;
    // The root is given as an empty text: "/" becomes "", while "/in" stays "/in".
    return dialog.SelectedDir() == "/" ? std::string() : dialog.SelectedDir();
}

} // namespace qx5
