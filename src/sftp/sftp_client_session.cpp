/*
 * Carries out the SFTP side of one client job: it connects, checks the server's key, logs in, and
 * then lists and fetches files for the general session. `Connect` builds the objects in layers,
 * first `ssh_`, then `channel_`, then `sftp_`, and the file operations need all three. Refused
 * logins come back as false, while broken connections and refused keys are thrown. `ReportFailure`
 * remembers what has been reported, so that one cause does not appear twice.
 */
#include "sftp/sftp_client_session.h"

#include "channels/remote_client_line.h"
#include "common/errors/network_errors.h"
#include "common/events/odette_interface.h"
#include "platform/clock.h"
#include "platform/crypto.h"
#include "platform/file_stream.h"
#include "platform/format.h"
#include "platform/net/blocking_tcp.h"
#include "platform/text_match.h"
#include "sftp/byte_ranges.h"

#include <sys/stat.h>

namespace qx5 {
namespace {

constexpr std::chrono::seconds kTimeout{60};
constexpr std::chrono::milliseconds kConnectTimeout{30000};

// Splits at each bar and keeps empty parts: "*.txt|*.csv" gives two masks, and an empty text gives
// one empty mask.
std::vector<std::string> SplitMasks(const std::string& masks) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t bar = masks.find('|');; bar = masks.find('|', start)) {
        parts.push_back(masks.substr(start, bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    return parts;
}

bool IsFile(const sftp::Attributes& attributes) {
    // Without permissions the type can't be told any closer, so whatever isn't marked as a folder
    // passes as a file.
    return !attributes.IsDirectory() && (!attributes.permissions || S_ISREG(*attributes.permissions));
}

std::optional<DateTime> FromUnix(std::optional<std::int64_t> seconds) {
    if (!seconds)
        return std::nullopt;
    return DateTime::FromSystem(SystemTime(std::chrono::seconds(*seconds)));
}

std::string TypeNameOf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return SshKey::ParsePublic(text).TypeName();
}

// A free function, because its result is needed for the base class, before the session's own
// members exist.
RemoteFolderSettings FoldersOf(const TSFTPPartner& partner) {
    return partner.ClientFolders(partner.GetCanReceiveFiles() &&
                                 partner.GetSFTPPartnerMode() == TSFTPPartnerMode::pmClient);
}

} // namespace

SftpClientSession::SftpClientSession(RemoteClientLine& line, TSFTPPartner& partner, TFileList& files,
                                     std::stop_token stop)
    : RemoteClientSession(line, partner, FoldersOf(partner), files, std::move(stop)), partner_(partner) {}

SftpClientSession::~SftpClientSession() {
    // The interrupt holds a bare pointer to the client in `ssh_`. It is removed here, in the body,
    // because the members are destroyed only afterwards.
    line_.SetInterrupt({});
}

bool SftpClientSession::Connect() {
    auto& events = OdetteInterface();
    const std::string host = partner_.GetServer();
    const std::string address = ResolveHost(host);
    if (address != host)
        events.ScreenWriteLn(line_.ConnId(), Tr("Resolved IP:") + " " + address);
    std::vector<std::string> keyTypes;
    for (int algorithm = 0; algorithm < 4; ++algorithm)
        if (partner_.HasServerKey(algorithm))
            try {
                // Collects the types of the stored keys and hands them to the SSH client, together
                // with the host name as configured and not the resolved address.
                keyTypes.push_back(TypeNameOf(partner_.GetServerKey(algorithm)));
            } catch (const ESshError&) {
                // A damaged stored key matches nothing; the check below says so.
            }
    ssh_ = std::make_unique<SshClient>(ConnectTcp(address, partner_.GetPort(), kConnectTimeout, stop_), host, keyTypes,
                                       kTimeout);
    line_.SetInterrupt([client = ssh_.get()] { client->Interrupt(); });
    // The order matters: a stop that came before the interrupt was set had no client to act on, so
    // it is looked for once more before the handshake.
    if (stop_.stop_requested())
        throw ESshError(ssh_error::kConnectionLost, "The transfer was stopped");
    ssh_->Handshake();
    // Must stay before the login, so that no password goes to a server whose key was refused.
    CheckHostKey();
    if (!Login())
        return false;
    channel_ = ssh_->OpenSubsystem("sftp");
    sftp_ = std::make_unique<SftpClient>(*channel_, kTimeout);
    sftp_->Init();
    return true;
}

// Accepts the key or throws. The message tells a key that differs from the stored one from a key
// type for which nothing is stored.
void SftpClientSession::CheckHostKey() {
    const SshKey presented = ssh_->ServerKey();
    if (partner_.ValidateServerKey(presented))
        return;
    const auto algorithm = presented.Algorithm();
    // An algorithm that isn't known is passed as -1 and counts as not stored.
    const std::string name = TSFTPPartner::SSHAlgorithmToString(algorithm ? static_cast<int>(*algorithm) : -1);
    const bool stored = algorithm && partner_.HasServerKey(static_cast<int>(*algorithm));
    OdetteInterface().InternalError(line_.ConnId(),
                                    Format(stored ? Tr("Saved server key for \"%s\" doesn't match the received key.")
                                                  : Tr("No server key present for \"%s\"."),
                                           name),
                                    ErrorClass::Error);
    // Set before the throw, so that `ReportFailure` doesn't report the same error again.
    lastHandledErrorCode_ = ssh_error::kHostKeyNotVerifiable;
    throw ESshError(ssh_error::kHostKeyNotVerifiable, "The server's key was refused");
}

bool SftpClientSession::Login() {
    auto& events = OdetteInterface();
    std::string user = partner_.GetUserName();
    bool success = false;
    bool byKey = partner_.GetLoginMethod() == TSFTPLoginMethod::lmKey;
    if (byKey) {
        const auto key = partner_.GetClientKey();
        // A partner without a client key fails here without asking the server.
        success = key && ssh_->AuthenticateKey(user, *key);
    } else {
        std::string password = partner_.GetPassword();
        success = ssh_->AuthenticatePassword(user, password);
        Wipe(password);
    }
    Wipe(user);
    if (success) {
        events.ScreenWriteLn(line_.ConnId(), Tr("Login successful"));
        return true;
    }
    std::string text = byKey ? Tr("Authentication via public key failed") : Tr("Authentication via password failed");
    // The server may have closed the connection with a reason, which is added to the message.
    if (const std::string reason = ssh_->DisconnectReason(); !reason.empty())
        text += " (" + reason + ")";
    events.ExternalError(line_.ConnId(), text, AbortReason::noAbort, 0, byKey ? "2" : "4");
    return false;
}

void SftpClientSession::Close() {
    // `sftp_` still refers to this channel, so no file operation may follow. `Connect` must have
    // created `ssh_` before this is called.
    channel_.reset();
    ssh_->Disconnect();
}

// Gives the plain files that match at least one mask. An empty folder name stands for the current
// one, ".".
std::vector<RemoteFile> SftpClientSession::ListFiles(const std::string& folder, const std::string& mask) {
    const auto masks = SplitMasks(mask);
    std::vector<RemoteFile> files;
    try {
        for (RemoteEntry& entry : sftp_->List(folder.empty() ? "." : folder))
            if (IsFile(entry.attributes) &&
                std::ranges::any_of(masks, [&](const std::string& m) { return MatchesMask(entry.name, m); })) {
                const auto& attributes = entry.attributes;
                // The creation time is preferred, and the modification time is used only if there
                // is none. A size the server didn't send becomes 0.
                const auto time = attributes.createTime ? attributes.createTime : attributes.modifyTime;
                files.push_back({.name = std::move(entry.name),
                                 .size = static_cast<std::int64_t>(attributes.size.value_or(0)),
                                 .modified = FromUnix(time)});
            }
    } catch (const ESftpStatus& error) {
        // A missing folder is simply an empty list. Other statuses are reported and also give an
        // empty list, whereas connection errors pass on to the caller.
        if (error.Code() != sftp::kNoSuchFile)
            OdetteInterface().InternalError(line_.ConnId(), error.what(), ErrorClass::Error);
    }
    return files;
}

std::int64_t SftpClientSession::Download(const std::string& path, TFileStreamEx& file, const Progress& progress) {
    ByteRanges ranges;
    const std::uint64_t size = sftp_->Download(
        path,
        [&](std::uint64_t offset, std::string_view data) {
            file.WriteAt(static_cast<std::int64_t>(offset), data);
            // Pieces may come in any order: 32768 bytes at 32768 and then as many at 0 merge into
            // 0..65536.
            ranges.Add(offset, data.size());
        },
        progress);
    // The client compares only the number of bytes; this also demands that they form one piece
    // from the start. An empty file passes with no ranges at all.
    if (!ranges.CoversExactly(size))
        throw EStreamError(Tr("The file did not arrive whole."));
    return static_cast<std::int64_t>(size);
}

std::string SftpClientSession::LoginFolder() {
    try {
        return sftp_->RealPath(".");
    } catch (const ESftpStatus&) {
        // A server that refuses the question doesn't end the session; the folder is then left
        // empty.
        return {};
    }
}

void SftpClientSession::ReportFailure(const std::exception& error) {
    auto& events = OdetteInterface();
    if (const auto* ssh = dynamic_cast<const ESshError*>(&error)) {
        // Skips an error whose code equals the last one handled, such as the refused host key.
        if (ssh->Code() != lastHandledErrorCode_)
            events.InternalError(line_.ConnId(), Format("%s (%s)", SFTPErrorToString(ssh->Code()), ssh->what()),
                                 ErrorClass::Error, InternalErrors::NoError, ssh->Code());
        lastHandledErrorCode_ = ssh->Code();
        const std::string reason = ssh_ ? ssh_->DisconnectReason() : "";
        // The exchange marks the server's message as reported, so that later failures on the same
        // session don't repeat it.
        if (!reason.empty() && !std::exchange(closeReasonHandled_, true))
            events.InternalError(line_.ConnId(), Format(Tr("Server message: %s"), reason), ErrorClass::Error);
        return;
    }
    events.InternalError(line_.ConnId(), error.what(), ErrorClass::Error);
}

std::string SftpClientSession::Detail(const std::exception& error) const {
    // Puts the server's own words first, as in "Permission denied" (open: Permission denied).
    // Without them, only the exception's text is quoted.
    if (const auto* status = dynamic_cast<const ESftpStatus*>(&error); status && !status->ServerMessage().empty())
        return "\"" + status->ServerMessage() + "\" (" + error.what() + ")";
    return std::string("\"") + error.what() + "\"";
}

} // namespace qx5
