/*
 * Carries out one session with a partner's server: login, download from the source folder, upload
 * of the job's files, close. `Run` fixes this order and puts the session events around it, while
 * `FetchFiles` and `SendFiles` prepare the folders and go through the files one by one.
 * `FetchFile` and `SendFile` catch the errors of a transfer themselves, so that one failed file
 * does not keep the next from its turn. The stop token is looked at before each file, and progress
 * and errors are reported under the connection id of the line.
 */
#include "channels/remote_client_session.h"

#include "channels/incoming_file.h"
#include "channels/remote_client_line.h"
#include "common/errors/fault_report.h"
#include "common/errors/network_errors.h"
#include "common/errors/report_parts.h"
#include "common/events/odette_interface.h"
#include "common/folders/dir_manager.h"
#include "common/partners/partner_db.h"
#include "common/transfer/incoming_edi.h"
#include "jobs/files/file_list.h"
#include "platform/clock.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/net/blocking_tcp.h"
#include "platform/services.h"

namespace qx5 {

// Joins with exactly one slash between the parts if `folder` ends in at most one: "/in" and
// "a.txt" give "/in/a.txt", "/" gives "/a.txt". Without a folder the bare name is left, which is
// relative to the login folder.
std::string RemotePath(std::string_view folder, std::string_view name) {
    if (folder.empty())
        return std::string(name);
    return std::string(folder) + (folder.back() == '/' ? "" : "/") + std::string(name);
}

RemoteClientSession::RemoteClientSession(RemoteClientLine& line, TPartnerDB& partner, RemoteFolderSettings folders,
                                         TFileList& files, std::stop_token stop)
    : line_(line), stop_(std::move(stop)), partner_(partner), folders_(std::move(folders)), files_(files) {}

void RemoteClientSession::Run() {
    auto& events = OdetteInterface();
    // No session has begun yet, so there is none to end; `ConnectAndLogin` has stored the result
    // in the line.
    if (!ConnectAndLogin())
        return;
    events.BeginSession(line_.ConnId());
    // An exception that gets this far skips the remaining steps, `Close` included, but
    // `EndSession` below still follows, so that the begun session is ended.
    try {
        Begun();
        if (folders_.download)
            FetchFiles();
        if (partner_.GetCanSendFiles()) {
            SendFiles();
        } else if (files_.Count() > 0) {
            events.ScreenWriteLn(line_.ConnId(),
                                 Format(Tr("Sending files is disabled for this partner. %d files to send removed "
                                           "from job."),
                                        files_.Count()));
            // The list is emptied after the message, which needs its count.
            files_.Clear();
        }
        Close();
        events.InternalError(line_.ConnId(), {}, ErrorClass::Error, InternalErrors::EndNoError);
    } catch (const std::exception& error) {
        Report(error);
    }
    events.EndSession(line_.ConnId());
}

// Both a false result and an exception of `Connect` count as a failed login, but only the
// exception is reported here. The line keeps the result and passes it on in `ConnectionClosed`
// when it is destroyed.
bool RemoteClientSession::ConnectAndLogin() {
    try {
        line_.SetConnSuccess(Connect());
    } catch (const std::exception& error) {
        line_.SetConnSuccess(false);
        Report(error);
    }
    return line_.ConnSuccess();
}

void RemoteClientSession::FetchFiles() {
    auto& events = OdetteInterface();
    const std::string& folder = folders_.source;
    // An empty folder is the login folder, which exists.
    if (!folder.empty() && !RemoteFolderExists(folder)) {
        events.InternalError(line_.ConnId(), Format(Tr("Remote source directory \"%s\" does not exist."), folder),
                             ErrorClass::Error);
        return;
    }
    // An exception from the listing, or from the folder test above, is not caught here. It ends in
    // `Run`, and the upload is then skipped too, whereas a missing source folder only ends the
    // download.
    const std::vector<RemoteFile> files = ListFiles(folder, folders_.pattern);
    if (files.empty())
        events.ScreenWriteLn(line_.ConnId(), Format(Tr("No files for download matching \"%s\" files found."),
                                                    folder + "/" + folders_.pattern));
    for (const RemoteFile& entry : files) {
        if (stop_.stop_requested())
            return;
        FetchFile(entry, folder);
    }
}

// Brings one remote file into the incoming folder. The data goes into an `IncomingFile`, becomes
// visible with `Publish`, and only then is the remote original deleted or moved. Failures before
// the download are announced as a reception that starts and ends at once, so that they appear as a
// failed file; an unusable name is reported without one.
void RemoteClientSession::FetchFile(const RemoteFile& entry, const std::string& folder) {
    auto& events = OdetteInterface();
    const Path inDir = DirMan().Decode(partner_.GetDirIncoming());
    TFileInfo info;
    info.name = info.vName = entry.name;
    info.direction = TFileDirection::fdIncoming;
    // A server that gives no modification time leaves the moment of the download as the file's
    // date.
    info.dateTime = entry.modified ? *entry.modified : Now();
    info.folder = info.targetDir = inDir;
    info.partnerKey = partner_.GetKeyCode();
    info.partnerDesc = partner_.GetName();
    info.size = entry.size;

    // A listed name becomes a local one only as it stands: a bare name, nothing that points elsewhere.
    if (!IsSafeFileName(entry.name)) {
        events.InternalError(line_.ConnId(),
                             Format(Tr("The remote file name \"%s\" cannot be used as a local file name. File "
                                       "skipped."),
                                    entry.name),
                             ErrorClass::Error);
        return;
    }
    try {
        ForceDirectories(inDir);
    } catch (const EOSError& error) {
        events.StartReceivingFile(line_.ConnId(), info, 0, 0);
        events.InternalError(line_.ConnId(),
                             report::MissingFolder{.folder = inDir.native(), .reason = SysErrorMessage(error.Code())},
                             ErrorClass::Error, InternalErrors::NoInDir);
        events.EndReceivingFile(line_.ConnId(), false, {}, info.size);
        return;
    }
    std::unique_ptr<IncomingFile> file;
    try {
        file = std::make_unique<IncomingFile>(inDir, entry.name);
    } catch (const std::exception& error) {
        events.StartReceivingFile(line_.ConnId(), info, 0, 0);
        events.InternalError(line_.ConnId(), FaultText(error), ErrorClass::Error, InternalErrors::FileAccessError);
        events.EndReceivingFile(line_.ConnId(), false, {}, info.size);
        return;
    }
    // From here on the events carry the claimed local name, while `vName` keeps the remote one.
    // The file id is made from the claimed path, and stays the same if `Publish` has to take
    // another name.
    info.name = file->Name();
    info.fileId = TFileList::GetNewUniqueFileID(file->FullName(), line_.GetJobID());
    events.StartReceivingFile(line_.ConnId(), info, 0, 0);
    if (file->Renamed())
        events.InternalError(line_.ConnId(), report::Renamed{.from = (inDir / entry.name).native(), .to = info.name},
                             ErrorClass::Hint, InternalErrors::ieLocalFileRenamed, 0, info.fileId);
    const std::string path = RemotePath(folder, entry.name);
    try {
        const std::int64_t size =
            Download(path, file->File(), [&](std::int64_t bytes) { events.TransmissionStatus(line_.ConnId(), bytes); });
        // The name may change twice. If "a.txt" was taken at the start, the first hint has named
        // its replacement; if that was taken during the download, this second hint leads from the
        // replacement to the final name.
        const std::string reported = info.name;
        info.name = file->Publish();
        if (info.name != reported)
            events.InternalError(line_.ConnId(), report::Renamed{.from = (inDir / reported).native(), .to = info.name},
                                 ErrorClass::Hint, InternalErrors::ieLocalFileRenamed, 0, info.fileId);
        // Runs after `Publish`, since until then the remote file is the only complete copy.
        // `DeleteRemote` and `MoveRemote` turn their own exceptions into messages; if those came
        // out, the `catch` below would report a received file as failed.
        switch (folders_.receivedMode) {
        case TReceivedFileMode::rfmDelete: DeleteRemote(path, info.fileId); break;
        case TReceivedFileMode::rfmMove: MoveRemote(path, entry.name, info.fileId); break;
        case TReceivedFileMode::rfmNothing: break;
        }
        events.EndReceivingFile(line_.ConnId(), true, {}, size);
        if (partner_.GetEDISettings().ediActive)
            if (auto* edi = FindService<IIncomingEdi>())
                edi->PutIncoming(inDir / info.name, partner_.GetKeyCode(), info.fileId, line_.GetJobID());
    } catch (const std::exception& error) {
        // The part that arrived vanishes with `file`.
        Report(error);
        events.EndReceivingFile(line_.ConnId(), false, {}, info.size);
    }
}

void RemoteClientSession::DeleteRemote(const std::string& path, TGPID fileId) {
    auto& events = OdetteInterface();
    try {
        RemoveRemote(path);
        events.ScreenWriteLn(line_.ConnId(), Tr("Downloaded file deleted on remote server"));
    } catch (const std::exception& error) {
        events.InternalError(line_.ConnId(),
                             Format(Tr("Error deleting downloaded file on remote server: %s"), Detail(error)),
                             ErrorClass::Warning, InternalErrors::NoError, 0, fileId);
    }
}

// Moves in three steps: make the target folder, remove an older file of the same name, rename. If
// one of the first two fails, the method stops there and the downloaded file stays where it was.
// With an empty target the new path is the bare name, in the login folder.
void RemoteClientSession::MoveRemote(const std::string& path, const std::string& name, TGPID fileId) {
    auto& events = OdetteInterface();
    const std::string target = folders_.moveTarget;
    const std::string failed = Tr("Error moving downloaded file on remote server.") + " ";
    try {
        if (!target.empty() && !RemoteFolderExists(target))
            CreateRemotePath(target);
    } catch (const std::exception& error) {
        events.InternalError(line_.ConnId(),
                             failed + Format(Tr("Creating remote directory \"%s\" failed: %s"), target, Detail(error)),
                             ErrorClass::Warning, InternalErrors::NoError, 0, fileId);
        return;
    }
    const std::string newPath = RemotePath(target, name);
    try {
        if (RemoteFileExists(newPath))
            RemoveRemote(newPath);
    } catch (const std::exception& error) {
        events.InternalError(
            line_.ConnId(),
            failed + Format(Tr("The file \"%s\" already exists and cannot be deleted: %s"), newPath, Detail(error)),
            ErrorClass::Warning, InternalErrors::NoError, 0, fileId);
        return;
    }
    try {
        RenameRemote(path, newPath);
        events.ScreenWriteLn(line_.ConnId(), Format(Tr("Downloaded file moved to \"%s\" on remote server"), newPath));
    } catch (const std::exception& error) {
        events.ExternalError(
            line_.ConnId(),
            Format(Tr("Error moving downloaded file to \"%s\" on remote server: %s"), newPath, Detail(error)),
            AbortReason::noAbort, 0);
    }
}

void RemoteClientSession::SendFiles() {
    auto& events = OdetteInterface();
    if (files_.Count() == 0)
        return;
    std::string target = folders_.target;
    // An empty target is the login folder, which need neither be tested nor made.
    if (!target.empty()) {
        try {
            if (!RemoteFolderExists(target))
                CreateRemotePath(target);
        } catch (const std::exception& error) {
            events.ExternalError(line_.ConnId(),
                                 Format(Tr("Upload not possible. Remote target directory \"%s\" does not exist and "
                                           "cannot be created: %s"),
                                        target, Detail(error)),
                                 AbortReason::noAbort);
            // None of the files can be sent without the folder, so all are marked as failed here
            // instead of each failing on its own.
            for (const auto& file : files_)
                file->SetTransferState(TFileTransferState::ftsError);
            return;
        }
    } else {
        // The paths built below then start from the login folder's own name instead of being
        // relative.
        target = LoginFolder();
    }
    // "/out/" becomes "/out", but the root "/" stays, because without its slash it would be empty
    // and mean the login folder.
    if (target.size() > 1 && target.back() == '/')
        target.pop_back();
    for (const auto& file : files_) {
        // The files not yet begun keep the transfer state they had.
        if (stop_.stop_requested())
            return;
        SendFile(*file, target);
    }
}

// Gives the name under which a file is uploaded. An empty pattern keeps the file's own name;
// otherwise each "*" stands for it, so "*.tmp" turns "a.txt" into "a.txt.tmp". A pattern without a
// star gives the same name for each file.
std::string RemoteClientSession::UploadName(const std::string& name) const {
    std::string remoteName = folders_.uploadName;
    if (remoteName.empty())
        return name;
    // The search goes on behind the inserted name. A star within the name itself is thus not
    // replaced again, which would never end.
    for (auto star = remoteName.find('*'); star != std::string::npos; star = remoteName.find('*', star + name.size()))
        remoteName.replace(star, 1, name);
    return remoteName;
}

TFileInfo RemoteClientSession::SendingInfo(const TFileLine& file, const std::string& remoteName) const {
    TFileInfo info;
    info.name = file.PhysicalFileName();
    info.vName = remoteName;
    info.direction = TFileDirection::fdOutgoing;
    info.dateTime = file.GetDateTime();
    info.folder = file.FilePath();
    info.partnerKey = partner_.GetKeyCode();
    info.partnerDesc = partner_.GetName();
    info.fileId = file.GID();
    const auto stat = StatFile(file.FullFileName());
    // A file that has gone since it was checked is shown with size 0; opening it in `SendFile`
    // then reports the failure.
    info.size = stat ? stat->size : 0;
    return info;
}

// Uploads one file and sets its transfer state on each way out. The data goes to `uploadPath` and,
// where that differs from `finalPath`, is renamed once complete, so the partner does not find a
// half-written file under the final name. With "*.tmp" the upload of "a.txt" writes "a.txt.tmp"
// first.
void RemoteClientSession::SendFile(TFileLine& file, const std::string& target) {
    auto& events = OdetteInterface();
    const std::string name = file.PhysicalFileName();
    if (name.empty()) {
        events.InternalError(line_.ConnId(), Tr("Unexpected empty file name. Skipping upload."), ErrorClass::Error);
        file.SetTransferState(TFileTransferState::ftsError);
        return;
    }
    if (!FileExists(file.FullFileName())) {
        events.InternalError(line_.ConnId(),
                             Format(Tr("File \"%s\" does not exist. Skipping upload."), file.FullFileName()),
                             ErrorClass::Error);
        file.SetTransferState(TFileTransferState::ftsError);
        return;
    }
    const std::string remoteName = UploadName(name);
    const TFileInfo info = SendingInfo(file, remoteName);
    const std::string finalPath = RemotePath(target, name);
    const std::string uploadPath = RemotePath(target, remoteName);
    events.StartSendingFile(line_.ConnId(), info, 0);
    try {
        // Tested against the final name, not the upload name, as it is the final one that the
        // partner's existing file would have. In skip mode the file counts as failed, not as sent.
        const bool existed = RemoteFileExists(finalPath);
        if (existed) {
            if (folders_.sendMode == TSendFileMode::sfmSkip) {
                events.ExternalError(
                    line_.ConnId(),
                    Format(Tr("The remote file \"%s\" already exists. File upload skipped."), finalPath),
                    AbortReason::fileTransferFailed);
                events.EndSendingFile(line_.ConnId(), false);
                file.SetTransferState(TFileTransferState::ftsError);
                return;
            }
            events.ScreenWriteLn(
                line_.ConnId(),
                Format(Tr("The remote file \"%s\" already exists. Overwriting existing file."), finalPath));
        }
        TFileStreamEx source(file.FullFileName());
        Upload(source, uploadPath, [&](std::int64_t bytes) { events.TransmissionStatus(line_.ConnId(), bytes); });
        // The old file goes only now that the new data has arrived, so a failed upload under
        // another name leaves it in place. With equal paths the upload itself has written the
        // final file, and removing it would lose the data just sent.
        if (uploadPath != finalPath) {
            if (existed)
                RemoveRemote(finalPath);
            RenameRemote(uploadPath, finalPath);
        }
        const Path backup = file.FilePath() / kOutgoingBackupFolder;
        // When the move reports failure, the partner already has the file. The error is therefore
        // logged, but the file still counts as sent.
        if (!file.MoveFileTo(backup, {.keepExtInfo = false, .forceDirectory = true, .namesake = Namesake::Replace}))
            events.InternalError(line_.ConnId(),
                                 report::FileMove{.file = name, .folder = backup.native(), .error = file.LastError()},
                                 ErrorClass::Error, InternalErrors::FileMoveError, 0, info.fileId);
        events.EndSendingFile(line_.ConnId(), true);
        file.SetTransferState(TFileTransferState::ftsSendSuccess);
    } catch (const std::exception& error) {
        Report(error);
        events.EndSendingFile(line_.ConnId(), false);
        file.SetTransferState(TFileTransferState::ftsError);
    }
}

// Makes the missing folders from the top down, since a parent has to exist before its child. For
// "/in/done" the path starts as "/", grows to "/in" and then to "/in/done"; "in/done" stays
// relative to the login folder. Empty parts from doubled or trailing slashes are skipped.
void RemoteClientSession::CreateRemotePath(const std::string& folder) {
    std::string path = folder.starts_with('/') ? "/" : "";
    std::size_t start = path.size();
    while (start <= folder.size()) {
        const auto slash = folder.find('/', start);
        // Without a further slash the length is larger than what is left, and `substr` gives the
        // rest of the text.
        const std::string part = folder.substr(start, slash - start);
        if (!part.empty()) {
            path = RemotePath(path, part);
            if (!RemoteFolderExists(path))
                MakeRemoteFolder(path);
        }
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
}

// Reports a socket error once while the same code comes back, as when a lost connection makes one
// file after another fail. A different socket code is reported again; other errors go to
// `ReportFailure` each time and leave the remembered code alone.
void RemoteClientSession::Report(const std::exception& error) {
    if (const auto* socket = dynamic_cast<const ESocketError*>(&error)) {
        if (socket->Code() != lastHandledErrorCode_)
            OdetteInterface().ExternalError(line_.ConnId(), TCPIPErrorToString(socket->Code()),
                                            TErrorType::etTCPIPError, socket->Code());
        lastHandledErrorCode_ = socket->Code();
        return;
    }
    ReportFailure(error);
}

} // namespace qx5
