#include "sftp/sftp_client_session.h"

#include "channels/incoming_file.h"
#include "common/errors/network_errors.h"
#include "common/events/odette_interface.h"
#include "common/folders/dir_manager.h"
#include "common/transfer/incoming_edi.h"
#include "jobs/files/file_list.h"
#include "platform/clock.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/services.h"
#include "platform/ssh/tcp.h"
#include "platform/text_match.h"
#include "sftp/byte_ranges.h"
#include "sftp/sftp_client_line.h"

#include <sys/stat.h>

namespace qx5 {
namespace {

constexpr std::chrono::seconds kTimeout{60};
constexpr std::chrono::milliseconds kConnectTimeout{30000};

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
    return !attributes.IsDirectory() && (!attributes.permissions || S_ISREG(*attributes.permissions));
}

DateTime FromUnix(std::optional<std::int64_t> seconds) {
    return seconds ? DateTime::FromSystem(SystemTime(std::chrono::seconds(*seconds))) : Now();
}

std::string TypeNameOf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return SshKey::ParsePublic(text).TypeName();
}

/// Overwrites a secret in memory before it is freed.
void Wipe(std::string& secret) {
    std::fill(secret.begin(), secret.end(), '\0');
    secret.clear();
}

} // namespace

std::string RemotePath(std::string_view folder, std::string_view name) {
    if (folder.empty())
        return std::string(name);
    return std::string(folder) + (folder.back() == '/' ? "" : "/") + std::string(name);
}

SftpClientSession::SftpClientSession(SFTPClientLine& line, TSFTPPartner& partner, TFileList& files,
                                     std::stop_token stop)
    : line_(line), partner_(partner), files_(files), stop_(std::move(stop)) {}

SftpClientSession::~SftpClientSession() {
    line_.SetClient(nullptr);
}

void SftpClientSession::Run() {
    auto& events = OdetteInterface();
    if (!ConnectAndLogin())
        return;
    events.BeginSession(line_.connId);
    try {
        if (partner_.GetCanReceiveFiles() && partner_.GetSFTPPartnerMode() == TSFTPPartnerMode::pmClient)
            Download();
        if (partner_.GetCanSendFiles()) {
            Upload();
        } else if (files_.Count() > 0) {
            events.ScreenWriteLn(line_.connId,
                                 Format(Tr("Sending files is disabled for this partner. %d files to send removed "
                                           "from job."),
                                        files_.Count()));
            files_.Clear();
        }
        channel_.reset();
        ssh_->Disconnect();
        events.InternalError(line_.connId, {}, ErrorClass::Error, InternalErrors::EndNoError);
    } catch (const std::exception& error) {
        Report(error);
    }
    events.EndSession(line_.connId);
}

bool SftpClientSession::ConnectAndLogin() {
    auto& events = OdetteInterface();
    try {
        const std::string host = partner_.GetServer();
        const std::string address = ResolveHost(host);
        if (address != host)
            events.ScreenWriteLn(line_.connId, Tr("Resolved IP:") + " " + address);
        std::vector<std::string> keyTypes;
        for (int algorithm = 0; algorithm < 4; ++algorithm)
            if (partner_.HasServerKey(algorithm))
                try {
                    keyTypes.push_back(TypeNameOf(partner_.GetServerKey(algorithm)));
                } catch (const ESshError&) {
                    // A damaged stored key matches nothing; the check below says so.
                }
        ssh_ = std::make_unique<SshClient>(ConnectTcp(address, partner_.GetPort(), kConnectTimeout, stop_), host,
                                           keyTypes, kTimeout);
        line_.SetClient(ssh_.get());
        if (stop_.stop_requested())
            throw ESshError(ssh_error::kConnectionLost, "The transfer was stopped");
        ssh_->Handshake();
        CheckHostKey();
        if (!Login()) {
            line_.connSuccess = false;
            return false;
        }
        channel_ = ssh_->OpenSubsystem("sftp");
        sftp_ = std::make_unique<SftpClient>(*channel_, kTimeout);
        sftp_->Init();
        line_.connSuccess = true;
        return true;
    } catch (const std::exception& error) {
        line_.connSuccess = false;
        Report(error);
        return false;
    }
}

void SftpClientSession::CheckHostKey() {
    const SshKey presented = ssh_->ServerKey();
    if (partner_.ValidateServerKey(presented))
        return;
    const auto algorithm = presented.Algorithm();
    const std::string name = TSFTPPartner::SSHAlgorithmToString(algorithm ? static_cast<int>(*algorithm) : -1);
    const bool stored = algorithm && partner_.HasServerKey(static_cast<int>(*algorithm));
    OdetteInterface().InternalError(line_.connId,
                                    Format(stored ? Tr("Saved server key for \"%s\" doesn't match the received key.")
                                                  : Tr("No server key present for \"%s\"."),
                                           name),
                                    ErrorClass::Error);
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
        success = key && ssh_->AuthenticateKey(user, *key);
    } else {
        std::string password = partner_.GetPassword();
        success = ssh_->AuthenticatePassword(user, password);
        Wipe(password);
    }
    Wipe(user);
    if (success) {
        events.ScreenWriteLn(line_.connId, Tr("Login successful"));
        return true;
    }
    std::string text = byKey ? Tr("Authentication via public key failed") : Tr("Authentication via password failed");
    if (const std::string reason = ssh_->DisconnectReason(); !reason.empty())
        text += " (" + reason + ")";
    events.ExternalError(line_.connId, text, AbortReason::noAbort, 0, byKey ? "2" : "4");
    return false;
}

void SftpClientSession::Download() {
    auto& events = OdetteInterface();
    const std::string folder = partner_.GetRSource();
    // An empty folder is the login folder, which exists.
    if (!folder.empty() && !RemoteExists(folder)) {
        events.InternalError(line_.connId, Format(Tr("Remote source directory \"%s\" does not exist."), folder),
                             ErrorClass::Error);
        return;
    }
    const std::string mask = partner_.GetRemotePattern();
    const auto masks = SplitMasks(mask);
    std::vector<RemoteEntry> files;
    try {
        for (RemoteEntry& entry : sftp_->List(folder.empty() ? "." : folder))
            if (IsFile(entry.attributes) &&
                std::ranges::any_of(masks, [&](const std::string& m) { return MatchesMask(entry.name, m); }))
                files.push_back(std::move(entry));
    } catch (const ESftpStatus& error) {
        if (error.Code() != sftp::kNoSuchFile)
            events.InternalError(line_.connId, error.what(), ErrorClass::Error);
    }
    if (files.empty())
        events.ScreenWriteLn(line_.connId,
                             Format(Tr("No files for download matching \"%s\" files found."), folder + "/" + mask));
    for (const RemoteEntry& entry : files) {
        if (stop_.stop_requested())
            return;
        DownloadFile(entry, folder);
    }
}

void SftpClientSession::DownloadFile(const RemoteEntry& entry, const std::string& folder) {
    auto& events = OdetteInterface();
    const Path inDir = DirMan().Decode(partner_.GetDirIncoming());
    TFileInfo info;
    info.name = info.vName = entry.name;
    info.direction = TFileDirection::fdIncoming;
    info.dateTime = FromUnix(entry.attributes.createTime ? entry.attributes.createTime : entry.attributes.modifyTime);
    info.folder = info.targetDir = inDir;
    info.partnerKey = partner_.GetKeyCode();
    info.partnerDesc = partner_.GetName();
    info.size = static_cast<std::int64_t>(entry.attributes.size.value_or(0));

    // A listed name becomes a local one only as it stands: a bare name, nothing that points elsewhere.
    if (!IsSafeFileName(entry.name)) {
        events.InternalError(line_.connId,
                             Format(Tr("The remote file name \"%s\" cannot be used as a local file name. File "
                                       "skipped."),
                                    entry.name),
                             ErrorClass::Error);
        return;
    }
    try {
        ForceDirectories(inDir);
    } catch (const EOSError& error) {
        events.StartReceivingFile(line_.connId, info, 0, 0);
        events.InternalError(line_.connId, inDir.string() + "|" + SysErrorMessage(error.Code()), ErrorClass::Error,
                             InternalErrors::NoInDir);
        events.EndReceivingFile(line_.connId, false, {}, info.size);
        return;
    }
    std::unique_ptr<IncomingFile> file;
    try {
        file = std::make_unique<IncomingFile>(inDir, entry.name);
    } catch (const std::exception& error) {
        events.StartReceivingFile(line_.connId, info, 0, 0);
        events.InternalError(line_.connId, Describe(error), ErrorClass::Error, InternalErrors::FileAccessError);
        events.EndReceivingFile(line_.connId, false, {}, info.size);
        return;
    }
    info.name = file->Name();
    info.fileId = TFileList::GetNewUniqueFileID(file->FullName(), line_.GetJobID());
    events.StartReceivingFile(line_.connId, info, 0, 0);
    if (file->Renamed())
        events.InternalError(line_.connId, (inDir / entry.name).string() + "|" + info.name, ErrorClass::Hint,
                             InternalErrors::ieLocalFileRenamed, 0, info.fileId);
    const std::string path = RemotePath(folder, entry.name);
    try {
        ByteRanges ranges;
        const std::uint64_t size = sftp_->Download(
            path,
            [&](std::uint64_t offset, std::string_view data) {
                file->File().WriteAt(static_cast<std::int64_t>(offset), data);
                ranges.Add(offset, data.size());
            },
            [&](std::int64_t bytes) { events.TransmissionStatus(line_.connId, bytes); });
        if (!ranges.CoversExactly(size))
            throw EStreamError(Tr("The file did not arrive whole."));
        const std::string reported = info.name;
        info.name = file->Publish();
        if (info.name != reported)
            events.InternalError(line_.connId, (inDir / reported).string() + "|" + info.name, ErrorClass::Hint,
                                 InternalErrors::ieLocalFileRenamed, 0, info.fileId);
        switch (partner_.GetReceivedMode()) {
        case TReceivedFileMode::rfmDelete: DeleteRemote(path, info.fileId); break;
        case TReceivedFileMode::rfmMove: MoveRemote(path, entry.name, info.fileId); break;
        case TReceivedFileMode::rfmNothing: break;
        }
        events.EndReceivingFile(line_.connId, true, {}, static_cast<std::int64_t>(size));
        if (partner_.GetEDISettings().ediActive)
            if (auto* edi = FindService<IIncomingEdi>())
                edi->PutIncoming(inDir / info.name, partner_.GetKeyCode(), info.fileId, line_.GetJobID());
    } catch (const std::exception& error) {
        // The part that arrived vanishes with `file`.
        Report(error);
        events.EndReceivingFile(line_.connId, false, {}, info.size);
    }
}

void SftpClientSession::DeleteRemote(const std::string& path, TGPID fileId) {
    auto& events = OdetteInterface();
    try {
        sftp_->Remove(path);
        events.ScreenWriteLn(line_.connId, Tr("Downloaded file deleted on remote server"));
    } catch (const std::exception& error) {
        events.InternalError(line_.connId,
                             Format(Tr("Error deleting downloaded file on remote server: %s"), Detail(error)),
                             ErrorClass::Warning, InternalErrors::NoError, 0, fileId);
    }
}

void SftpClientSession::MoveRemote(const std::string& path, const std::string& name, TGPID fileId) {
    auto& events = OdetteInterface();
    const std::string target = partner_.GetReceivedMoveTarget();
    const std::string failed = Tr("Error moving downloaded file on remote server.") + " ";
    try {
        if (!target.empty() && !RemoteExists(target))
            CreateRemotePath(target);
    } catch (const std::exception& error) {
        events.InternalError(line_.connId,
                             failed + Format(Tr("Creating remote directory \"%s\" failed: %s"), target, Detail(error)),
                             ErrorClass::Warning, InternalErrors::NoError, 0, fileId);
        return;
    }
    const std::string newPath = RemotePath(target, name);
    try {
        if (RemoteExists(newPath))
            sftp_->Remove(newPath);
    } catch (const std::exception& error) {
        events.InternalError(
            line_.connId,
            failed + Format(Tr("The file \"%s\" already exists and cannot be deleted: %s"), newPath, Detail(error)),
            ErrorClass::Warning, InternalErrors::NoError, 0, fileId);
        return;
    }
    try {
        sftp_->Rename(path, newPath);
        events.ScreenWriteLn(line_.connId, Format(Tr("Downloaded file moved to \"%s\" on remote server"), newPath));
    } catch (const std::exception& error) {
        events.ExternalError(
            line_.connId,
            Format(Tr("Error moving downloaded file to \"%s\" on remote server: %s"), newPath, Detail(error)),
            AbortReason::noAbort, 0);
    }
}

void SftpClientSession::Upload() {
    auto& events = OdetteInterface();
    if (files_.Count() == 0)
        return;
    std::string target = partner_.GetRTarget();
    // An empty target is the login folder, which need neither be tested nor made.
    if (!target.empty()) {
        try {
            if (!RemoteExists(target))
                CreateRemotePath(target);
        } catch (const std::exception& error) {
            events.ExternalError(line_.connId,
                                 Format(Tr("Upload not possible. Remote target directory \"%s\" does not exist and "
                                           "cannot be created: %s"),
                                        target, Detail(error)),
                                 AbortReason::noAbort);
            for (const auto& file : files_)
                file->SetTransferState(TFileTransferState::ftsError);
            return;
        }
    } else {
        try {
            target = sftp_->RealPath(".");
        } catch (const ESftpStatus&) {
            target.clear();
        }
    }
    if (target.size() > 1 && target.back() == '/')
        target.pop_back();
    for (const auto& file : files_) {
        if (stop_.stop_requested())
            return;
        UploadFile(*file, target);
    }
}

void SftpClientSession::UploadFile(TFileLine& file, const std::string& target) {
    auto& events = OdetteInterface();
    const std::string name = file.PhysicalFileName();
    if (name.empty()) {
        events.InternalError(line_.connId, Tr("Unexpected empty file name. Skipping upload."), ErrorClass::Error);
        file.SetTransferState(TFileTransferState::ftsError);
        return;
    }
    if (!FileExists(file.FullFileName())) {
        events.InternalError(line_.connId,
                             Format(Tr("File \"%s\" does not exist. Skipping upload."), file.FullFileName()),
                             ErrorClass::Error);
        file.SetTransferState(TFileTransferState::ftsError);
        return;
    }
    std::string remoteName = partner_.GetUploadName();
    if (remoteName.empty())
        remoteName = name;
    else
        for (auto star = remoteName.find('*'); star != std::string::npos;
             star = remoteName.find('*', star + name.size()))
            remoteName.replace(star, 1, name);

    TFileInfo info;
    info.name = name;
    info.vName = remoteName;
    info.direction = TFileDirection::fdOutgoing;
    info.dateTime = file.GetDateTime();
    info.folder = file.FilePath();
    info.partnerKey = partner_.GetKeyCode();
    info.partnerDesc = partner_.GetName();
    info.fileId = file.GID();
    const auto stat = StatFile(file.FullFileName());
    info.size = stat ? stat->size : 0;

    const std::string finalPath = RemotePath(target, name);
    const std::string uploadPath = RemotePath(target, remoteName);
    events.StartSendingFile(line_.connId, info, 0);
    try {
        const bool existed = RemoteExists(finalPath);
        if (existed) {
            if (partner_.GetSFMode() == TSendFileMode::sfmSkip) {
                events.ExternalError(
                    line_.connId, Format(Tr("The remote file \"%s\" already exists. File upload skipped."), finalPath),
                    AbortReason::fileTransferFailed);
                events.EndSendingFile(line_.connId, false);
                file.SetTransferState(TFileTransferState::ftsError);
                return;
            }
            events.ScreenWriteLn(
                line_.connId,
                Format(Tr("The remote file \"%s\" already exists. Overwriting existing file."), finalPath));
        }
        TFileStreamEx source(file.FullFileName());
        sftp_->Upload(source, uploadPath, [&](std::int64_t bytes) { events.TransmissionStatus(line_.connId, bytes); });
        if (uploadPath != finalPath) {
            if (existed)
                sftp_->Remove(finalPath);
            sftp_->Rename(uploadPath, finalPath);
        }
        const Path backup = file.FilePath() / kOutgoingBackupFolder;
        if (!file.MoveFileTo(backup, {.keepExtInfo = false, .forceDirectory = true, .namesake = Namesake::Replace}))
            events.InternalError(line_.connId, name + "|" + backup.string() + "|" + file.LastError(), ErrorClass::Error,
                                 InternalErrors::FileMoveError, 0, info.fileId);
        events.EndSendingFile(line_.connId, true);
        file.SetTransferState(TFileTransferState::ftsSendSuccess);
    } catch (const std::exception& error) {
        Report(error);
        events.EndSendingFile(line_.connId, false);
        file.SetTransferState(TFileTransferState::ftsError);
    }
}

bool SftpClientSession::RemoteExists(const std::string& path) {
    return sftp_->Stat(path).has_value();
}

void SftpClientSession::CreateRemotePath(const std::string& folder) {
    std::string path;
    std::size_t start = 0;
    if (folder.starts_with('/')) {
        path = "/";
        start = 1;
    }
    while (start <= folder.size()) {
        const auto slash = folder.find('/', start);
        const std::string part = folder.substr(start, slash - start);
        if (!part.empty()) {
            path = RemotePath(path, part);
            if (!RemoteExists(path))
                sftp_->MakeDir(path);
        }
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
}

void SftpClientSession::Report(const std::exception& error) {
    auto& events = OdetteInterface();
    if (const auto* socket = dynamic_cast<const ESocketError*>(&error)) {
        if (socket->Code() != lastHandledErrorCode_)
            events.ExternalError(line_.connId, TCPIPErrorToString(socket->Code()), TErrorType::etTCPIPError,
                                 socket->Code());
        lastHandledErrorCode_ = socket->Code();
        return;
    }
    if (const auto* ssh = dynamic_cast<const ESshError*>(&error)) {
        if (ssh->Code() != lastHandledErrorCode_)
            events.InternalError(line_.connId, Format("%s (%s)", SFTPErrorToString(ssh->Code()), ssh->what()),
                                 ErrorClass::Error, InternalErrors::NoError, ssh->Code());
        lastHandledErrorCode_ = ssh->Code();
        const std::string reason = ssh_ ? ssh_->DisconnectReason() : "";
        if (!reason.empty() && !std::exchange(closeReasonHandled_, true))
            events.InternalError(line_.connId, Format(Tr("Server message: %s"), reason), ErrorClass::Error);
        return;
    }
    events.InternalError(line_.connId, error.what(), ErrorClass::Error);
}

std::string SftpClientSession::Detail(const std::exception& error) {
    if (const auto* status = dynamic_cast<const ESftpStatus*>(&error); status && !status->ServerMessage().empty())
        return "\"" + status->ServerMessage() + "\" (" + error.what() + ")";
    return std::string("\"") + error.what() + "\"";
}

} // namespace qx5
