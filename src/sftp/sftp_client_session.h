#pragma once

#include "platform/ssh/ssh_client.h"
#include "sftp/sftp_client.h"
#include "sftp/sftp_partner.h"

#include <stop_token>

namespace qx5 {

class SFTPClientLine;
class TFileList;
class TFileLine;

/// The work of one SFTP job on its line's thread: connect, check the server's key against the stored one, log in,
/// fetch the partner's files, upload the job's files, and report each step on the line's connection.
class SftpClientSession {
public:
    SftpClientSession(SFTPClientLine& line, TSFTPPartner& partner, TFileList& files, std::stop_token stop);
    ~SftpClientSession();

    void Run();

private:
    bool ConnectAndLogin();
    bool Login();
    void CheckHostKey();
    void Download();
    void DownloadFile(const RemoteEntry& entry, const std::string& folder);
    void DeleteRemote(const std::string& path, TGPID fileId);
    void MoveRemote(const std::string& path, const std::string& name, TGPID fileId);
    void Upload();
    void UploadFile(TFileLine& file, const std::string& target);
    bool RemoteExists(const std::string& path);
    void CreateRemotePath(const std::string& folder);

    /// Reports a failure by its kind, each code once.
    void Report(const std::exception& error);
    /// The server's words and the error, for the texts about remote files.
    static std::string Detail(const std::exception& error);

    SFTPClientLine& line_;
    TSFTPPartner& partner_;
    TFileList& files_;
    std::stop_token stop_;
    std::unique_ptr<SshClient> ssh_;
    std::unique_ptr<SshChannel> channel_;
    std::unique_ptr<SftpClient> sftp_;
    int lastHandledErrorCode_ = 0;
    bool closeReasonHandled_ = false;
};

/// `folder` + "/" + `name`; an empty folder is the login folder, so the name stays relative.
std::string RemotePath(std::string_view folder, std::string_view name);

} // namespace qx5
