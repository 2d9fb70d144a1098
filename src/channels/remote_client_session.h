#pragma once

#include "common/oplog/gpid.h"
#include "common/transfer/file_info.h"
#include "common/transfer/remote_file_modes.h"
#include "platform/date_time.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace qx5 {

class RemoteClientLine;
class TFileLine;
class TFileList;
class TFileStreamEx;
class TPartnerDB;

/// A file in the partner's remote source folder, as its server listed it.
struct RemoteFile {
    std::string name;
    std::int64_t size = 0;
    std::optional<DateTime> modified; ///< none: the time of reception counts
};

/// What a partner of a client transport asks of the files on its server.
struct RemoteFolderSettings {
    bool download = false; ///< fetch the partner's files before the upload
    std::string source;    ///< the folder to fetch from; empty: the login folder
    std::string pattern;   ///< which of its files to fetch
    TReceivedFileMode receivedMode = TReceivedFileMode::rfmNothing;
    std::string moveTarget; ///< for `rfmMove`
    std::string target;     ///< the folder to upload to; empty: the login folder
    std::string uploadName; ///< a "*" in it stands for the local name; empty: the local name
    TSendFileMode sendMode = TSendFileMode::sfmOverwrite;
};

/// The work of one job on a client transport (FTP, SFTP), on its line's thread: connect and log in, fetch the
/// partner's files, upload the job's files, and report each step on the line's connection. A transport supplies
/// the calls to its server and the way its failures read; every remote path is built from the login folder.
class RemoteClientSession {
public:
    RemoteClientSession(const RemoteClientSession&) = delete;
    RemoteClientSession& operator=(const RemoteClientSession&) = delete;
    virtual ~RemoteClientSession() = default;

    void Run();

protected:
    using Progress = std::function<void(std::int64_t bytes)>;

    RemoteClientSession(RemoteClientLine& line, TPartnerDB& partner, RemoteFolderSettings folders, TFileList& files,
                        std::stop_token stop);

    // A transport's calls to its server. `Connect` hands the line a way to interrupt its client
    // (`RemoteClientLine::SetInterrupt`), and the transport's destructor takes it back before the client goes.

    /// Connects and logs in; false, with the failure reported, where the login was refused. Failures throw.
    virtual bool Connect() = 0;
    /// Once the session has begun, before any file.
    virtual void Begun() {}
    /// After the last file, while the connection stands.
    virtual void Close() {}
    /// The plain files in `folder` that match `mask`; a failed listing is reported and yields none.
    virtual std::vector<RemoteFile> ListFiles(const std::string& folder, const std::string& mask) = 0;
    virtual bool RemoteFolderExists(const std::string& path) = 0;
    virtual bool RemoteFileExists(const std::string& path) = 0;
    virtual void MakeRemoteFolder(const std::string& path) = 0;
    virtual void RemoveRemote(const std::string& path) = 0;
    virtual void RenameRemote(const std::string& from, const std::string& to) = 0;
    /// Writes the remote file into `file`, and returns how many bytes arrived. Throws unless it arrived whole.
    virtual std::int64_t Download(const std::string& path, TFileStreamEx& file, const Progress& progress) = 0;
    virtual void Upload(TFileStreamEx& source, const std::string& path, const Progress& progress) = 0;
    /// Where uploads go when no target folder is set; empty: relative to the login folder.
    virtual std::string LoginFolder() { return {}; }
    /// Reports a failure that is no socket error, by its kind.
    virtual void ReportFailure(const std::exception& error) = 0;
    /// The server's words and the error, for the texts about remote files.
    virtual std::string Detail(const std::exception& error) const = 0;

    /// Reports a failure by its kind, each socket error once.
    void Report(const std::exception& error);

    RemoteClientLine& line_;
    std::stop_token stop_;
    /// The last error code reported, so that a failure that repeats itself is told once.
    int lastHandledErrorCode_ = 0;

private:
    bool ConnectAndLogin();
    void FetchFiles();
    void FetchFile(const RemoteFile& entry, const std::string& folder);
    void DeleteRemote(const std::string& path, TGPID fileId);
    void MoveRemote(const std::string& path, const std::string& name, TGPID fileId);
    void SendFiles();
    void SendFile(TFileLine& file, const std::string& target);
    /// The name on the server: the partner's upload pattern with the local name for each "*", or the local name.
    std::string UploadName(const std::string& name) const;
    TFileInfo SendingInfo(const TFileLine& file, const std::string& remoteName) const;
    void CreateRemotePath(const std::string& folder);

    TPartnerDB& partner_;
    RemoteFolderSettings folders_;
    TFileList& files_;
};

/// `folder` + "/" + `name`; an empty folder is the login folder, so the name stays relative.
std::string RemotePath(std::string_view folder, std::string_view name);

} // namespace qx5
