#pragma once

#include "channels/remote_client_session.h"
#include "platform/ssh/ssh_client.h"
#include "sftp/sftp_client.h"
#include "sftp/sftp_partner.h"

namespace qx5 {

/// The work of one SFTP job on its line's thread (`RemoteClientSession`): connect, check the server's key against
/// the stored one, and log in by password or key.
class SftpClientSession final : public RemoteClientSession {
public:
    SftpClientSession(RemoteClientLine& line, TSFTPPartner& partner, TFileList& files, std::stop_token stop);
    /// The line's abort no longer reaches the client.
    ~SftpClientSession() override;

private:
    bool Connect() override;
    void Close() override;
    std::vector<RemoteFile> ListFiles(const std::string& folder, const std::string& mask) override;
    bool RemoteFolderExists(const std::string& path) override { return sftp_->Stat(path).has_value(); }
    bool RemoteFileExists(const std::string& path) override { return sftp_->Stat(path).has_value(); }
    void MakeRemoteFolder(const std::string& path) override { sftp_->MakeDir(path); }
    void RemoveRemote(const std::string& path) override { sftp_->Remove(path); }
    void RenameRemote(const std::string& from, const std::string& to) override { sftp_->Rename(from, to); }
    std::int64_t Download(const std::string& path, TFileStreamEx& file, const Progress& progress) override;
    void Upload(TFileStreamEx& source, const std::string& path, const Progress& progress) override {
        sftp_->Upload(source, path, progress);
    }
    std::string LoginFolder() override;
    void ReportFailure(const std::exception& error) override;
    std::string Detail(const std::exception& error) const override;

    bool Login();
    void CheckHostKey();

    TSFTPPartner& partner_;
    std::unique_ptr<SshClient> ssh_;
    std::unique_ptr<SshChannel> channel_;
    std::unique_ptr<SftpClient> sftp_;
    bool closeReasonHandled_ = false;
};

} // namespace qx5
