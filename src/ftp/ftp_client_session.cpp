#include "ftp/ftp_client_session.h"

#include "channels/incoming_file.h"
#include "common/errors/network_errors.h"
#include "common/events/odette_interface.h"
#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "common/transfer/incoming_edi.h"
#include "ftp/ftp_client_line.h"
#include "jobs/files/file_list.h"
#include "platform/clock.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/services.h"
#include "platform/ssh/tcp.h"
#include "platform/text_match.h"
#include "security/certdb/cert_db.h"
#include "security/certdb/cert_usage.h"

namespace qx5 {
namespace {

FtpTls TlsOf(TFTPSSLMode mode) {
    switch (mode) {
    case TFTPSSLMode::sslmNone: return FtpTls::None;
    case TFTPSSLMode::sslmExplicit: return FtpTls::Explicit;
    case TFTPSSLMode::sslmImplicit: return FtpTls::Implicit;
    case TFTPSSLMode::sslmExplicitCMDOnly: return FtpTls::ExplicitControlOnly;
    }
    return FtpTls::Explicit;
}

std::string RemotePath(std::string_view folder, std::string_view name) {
    if (folder.empty())
        return std::string(name);
    return std::string(folder) + (folder.back() == '/' ? "" : "/") + std::string(name);
}

void Wipe(std::string& secret) {
    std::fill(secret.begin(), secret.end(), '\0');
    secret.clear();
}

/// Writes what arrives into the hidden file of a reception.
class FileSink final : public Sink {
public:
    explicit FileSink(TFileStreamEx& file) : file_(file) {}
    void Write(BytesView data) override {
        file_.Write(data);
        written_ += static_cast<std::int64_t>(data.size());
    }
    std::int64_t Written() const { return written_; }

private:
    TFileStreamEx& file_;
    std::int64_t written_ = 0;
};

} // namespace

FtpClientSession::FtpClientSession(FTPClientLine& line, TFTPPartner& partner, TFileList& files, std::stop_token stop)
    : line_(line), partner_(partner), files_(files), stop_(std::move(stop)) {}

FtpClientSession::~FtpClientSession() {
    line_.SetClient(nullptr);
}

void FtpClientSession::Run() {
    auto& events = OdetteInterface();
    if (!ConnectAndLogin())
        return;
    events.BeginSession(line_.connId);
    try {
        if (SysWatch().MLevel() > 0) {
            const std::string version = ftp_->TlsVersion();
            events.ScreenWriteLn(line_.connId, version.empty() ? Tr("Connection not encrypted")
                                                               : Format(Tr("Connection encrypted using %s"), version));
        }
        if (partner_.GetCanReceiveFiles() && partner_.GetSFTPPartnerMode() == TFTPPartnerMode::pmClient)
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
        events.InternalError(line_.connId, {}, ErrorClass::Error, InternalErrors::EndNoError);
    } catch (const std::exception& error) {
        Report(error);
    }
    events.EndSession(line_.connId);
}

bool FtpClientSession::ConnectAndLogin() {
    auto& events = OdetteInterface();
    try {
        host_ = partner_.GetServer();
        address_ = ResolveHost(host_);
        if (address_ != host_)
            events.ScreenWriteLn(line_.connId, Tr("Resolved IP:") + " " + address_);
        FtpOptions options{.address = address_,
                           .port = partner_.GetPort(),
                           .host = host_,
                           .user = partner_.GetUserName(),
                           .password = partner_.GetPassword(),
                           .passive = partner_.GetPassiveMode(),
                           .tls = TlsOf(partner_.GetSSLMode()),
                           .acceptServer = [this](const CertificateList& chain) { return AcceptServer(chain); }};
        ftp_ = std::make_unique<FtpClient>(options);
        Wipe(options.user);
        Wipe(options.password);
        line_.SetClient(ftp_.get());
        if (stop_.stop_requested())
            throw EFtpError("The transfer was stopped", FtpFailure::Cancelled);
        ftp_->Login();
        line_.connSuccess = true;
        return true;
    } catch (const std::exception& error) {
        line_.connSuccess = false;
        Report(error);
        return false;
    }
}

/// The server must show one of this partner's TLS certificates, or a valid renewal of one, which then takes its
/// place for this partner alone.
bool FtpClientSession::AcceptServer(const CertificateList& chain) {
    TCertDB* database = FindCertDB();
    if (!database)
        return false;
    const Certificate& server = chain.front();
    const CertificateList presented(chain.begin() + 1, chain.end());
    TIssuerType issuerType = TIssuerType::knownIssuer;
    for (const Certificate& issuer : presented)
        if (TCertDB::AnalyzeCACertificate(issuer) == TIssuerType::knownIssuerNoKey)
            issuerType = TIssuerType::knownIssuerNoKey;
    const TlsServer peer{.domainName = host_, .ipAddress = address_, .noDomain = !partner_.GetDomainValidation()};
    const CertificateList stored =
        database->CopyAllPartnerCerts(partner_.GetKeyCode(), TCertUsage::cuOFTP2_TLS, cert_item::kFtps);
    if (std::ranges::find(stored, server) != stored.end())
        return database->ValidateOutgoingTLS(server, peer, issuerType, presented).IsValid();
    if (server.IsSelfSigned())
        return false;
    if (database->ValidateOutgoingTLS(server, peer, issuerType, presented).detail != TValidityDetail::cvOk)
        return false;
    const auto renewed = std::ranges::find_if(stored, [&](const Certificate& old) {
        return old.Subject().CommonName() == server.Subject().CommonName() &&
               old.Issuer().CommonName() == server.Issuer().CommonName();
    });
    if (renewed == stored.end())
        return false;
    // The renewal takes the place of the old certificate in this partner's FTPS entry, and nowhere else.
    std::optional<TCertItem> item = database->GetPartnerCertItem(cert_item::kFtps, partner_.GetKeyCode(), false);
    if (!item)
        return false;
    std::optional<TCertUsageSet> usages;
    std::erase_if(item->refs, [&](const TCertReference& reference) {
        if (!reference.MatchesCertificate(*renewed))
            return false;
        usages = reference.usages;
        return true;
    });
    if (!usages)
        return false;
    item->Merge(TCertItem{.refs = {TCertReference::CreateFromCert(server, TCertDBStore::csPartner, *usages)}});
    database->AddCertificate(server, TCertDBStore::csPartner);
    database->SetPartnerCertItem(cert_item::kFtps, partner_.GetKeyCode(), std::move(*item));
    return true;
}

void FtpClientSession::Download() {
    auto& events = OdetteInterface();
    const std::string folder = partner_.GetRSource();
    if (!folder.empty() && !ftp_->FolderExists(folder)) {
        events.InternalError(line_.connId, Format(Tr("Remote source directory \"%s\" does not exist."), folder),
                             ErrorClass::Error);
        return;
    }
    const std::string mask = partner_.GetRemotePattern();
    std::vector<FtpEntry> files;
    try {
        for (FtpEntry& entry : ftp_->List(folder))
            if (!entry.isFolder && MatchesMask(entry.name, mask))
                files.push_back(std::move(entry));
    } catch (const EFtpError& error) {
        events.InternalError(line_.connId, Detail(error), ErrorClass::Error);
    }
    if (files.empty())
        events.ScreenWriteLn(line_.connId,
                             Format(Tr("No files for download matching \"%s\" files found."), folder + "/" + mask));
    for (const FtpEntry& entry : files) {
        if (stop_.stop_requested())
            return;
        DownloadFile(entry, folder);
    }
}

void FtpClientSession::DownloadFile(const FtpEntry& entry, const std::string& folder) {
    auto& events = OdetteInterface();
    const Path inDir = DirMan().Decode(partner_.GetDirIncoming());
    TFileInfo info;
    info.name = info.vName = entry.name;
    info.direction = TFileDirection::fdIncoming;
    info.dateTime = entry.modified ? DateTime::FromSystem(*entry.modified) : Now();
    info.folder = info.targetDir = inDir;
    info.partnerKey = partner_.GetKeyCode();
    info.partnerDesc = partner_.GetName();
    info.size = entry.size;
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
        FileSink sink(file->File());
        ftp_->Download(path, sink, [&](std::int64_t bytes) { events.TransmissionStatus(line_.connId, bytes); });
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
        events.EndReceivingFile(line_.connId, true, {}, sink.Written());
        if (partner_.GetEDISettings().ediActive)
            if (auto* edi = FindService<IIncomingEdi>())
                edi->PutIncoming(inDir / info.name, partner_.GetKeyCode(), info.fileId, line_.GetJobID());
    } catch (const std::exception& error) {
        // The part that arrived vanishes with `file`.
        Report(error);
        events.EndReceivingFile(line_.connId, false, {}, info.size);
    }
}

void FtpClientSession::DeleteRemote(const std::string& path, TGPID fileId) {
    auto& events = OdetteInterface();
    try {
        ftp_->Delete(path);
        events.ScreenWriteLn(line_.connId, Tr("Downloaded file deleted on remote server"));
    } catch (const std::exception& error) {
        events.InternalError(line_.connId,
                             Format(Tr("Error deleting downloaded file on remote server: %s"), Detail(error)),
                             ErrorClass::Warning, InternalErrors::NoError, 0, fileId);
    }
}

void FtpClientSession::MoveRemote(const std::string& path, const std::string& name, TGPID fileId) {
    auto& events = OdetteInterface();
    const std::string target = partner_.GetReceivedMoveTarget();
    const std::string failed = Tr("Error moving downloaded file on remote server.") + " ";
    try {
        if (!target.empty() && !ftp_->FolderExists(target))
            CreateRemotePath(target);
    } catch (const std::exception& error) {
        events.InternalError(line_.connId,
                             failed + Format(Tr("Creating remote directory \"%s\" failed: %s"), target, Detail(error)),
                             ErrorClass::Warning, InternalErrors::NoError, 0, fileId);
        return;
    }
    const std::string newPath = RemotePath(target, name);
    try {
        if (ftp_->FileExists(newPath))
            ftp_->Delete(newPath);
    } catch (const std::exception& error) {
        events.InternalError(
            line_.connId,
            failed + Format(Tr("The file \"%s\" already exists and cannot be deleted: %s"), newPath, Detail(error)),
            ErrorClass::Warning, InternalErrors::NoError, 0, fileId);
        return;
    }
    try {
        ftp_->Rename(path, newPath);
        events.ScreenWriteLn(line_.connId, Format(Tr("Downloaded file moved to \"%s\" on remote server"), newPath));
    } catch (const std::exception& error) {
        events.ExternalError(
            line_.connId,
            Format(Tr("Error moving downloaded file to \"%s\" on remote server: %s"), newPath, Detail(error)),
            AbortReason::noAbort, 0);
    }
}

void FtpClientSession::Upload() {
    auto& events = OdetteInterface();
    if (files_.Count() == 0)
        return;
    std::string target = partner_.GetRTarget();
    // An empty target is the login folder, which need neither be tested nor made.
    if (!target.empty()) {
        try {
            if (!ftp_->FolderExists(target))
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
    }
    if (target.size() > 1 && target.back() == '/')
        target.pop_back();
    for (const auto& file : files_) {
        if (stop_.stop_requested())
            return;
        UploadFile(*file, target);
    }
}

void FtpClientSession::UploadFile(TFileLine& file, const std::string& target) {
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
        const bool existed = ftp_->FileExists(finalPath);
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
        ftp_->Upload(source, uploadPath, [&](std::int64_t bytes) { events.TransmissionStatus(line_.connId, bytes); });
        if (uploadPath != finalPath) {
            if (existed)
                ftp_->Delete(finalPath);
            ftp_->Rename(uploadPath, finalPath);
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

void FtpClientSession::CreateRemotePath(const std::string& folder) {
    std::string path = folder.starts_with('/') ? "/" : "";
    std::size_t start = path.size();
    while (start <= folder.size()) {
        const auto slash = folder.find('/', start);
        const std::string part = folder.substr(start, slash - start);
        if (!part.empty()) {
            path = RemotePath(path, part);
            if (!ftp_->FolderExists(path))
                ftp_->MakeFolder(path);
        }
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
}

void FtpClientSession::Report(const std::exception& error) {
    auto& events = OdetteInterface();
    if (const auto* socket = dynamic_cast<const ESocketError*>(&error)) {
        if (socket->Code() != lastHandledErrorCode_)
            events.ExternalError(line_.connId, TCPIPErrorToString(socket->Code()), TErrorType::etTCPIPError,
                                 socket->Code());
        lastHandledErrorCode_ = socket->Code();
        return;
    }
    const auto* ftp = dynamic_cast<const EFtpError*>(&error);
    if (!ftp) {
        events.InternalError(line_.connId, error.what(), ErrorClass::Error);
        return;
    }
    switch (ftp->Failure()) {
    case FtpFailure::Network:
        if (ftp->SocketError() != lastHandledErrorCode_)
            events.ExternalError(line_.connId, TCPIPErrorToString(ftp->SocketError()), TErrorType::etTCPIPError,
                                 ftp->SocketError());
        lastHandledErrorCode_ = ftp->SocketError();
        break;
    case FtpFailure::Tls: events.ExternalError(line_.connId, ftp->what(), TErrorType::etSSLError); break;
    case FtpFailure::Reply:
        // In the server's own words (RFC 959, 4.2).
        events.InternalError(line_.connId, FTPErrorToString(ftp->ReplyCode(), ftp_ ? ftp_->LastReply() : ftp->what()),
                             ErrorClass::Error, InternalErrors::NoError, ftp->ReplyCode());
        closeReasonHandled_ = true;
        break;
    default: events.InternalError(line_.connId, ftp->what(), ErrorClass::Error); break;
    }
}

std::string FtpClientSession::Detail(const std::exception& error) const {
    const std::string reply = ftp_ ? ftp_->LastReply() : "";
    if (!reply.empty())
        return "\"" + reply + "\" (" + error.what() + ")";
    return std::string("\"") + error.what() + "\"";
}

} // namespace qx5
