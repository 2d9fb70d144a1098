#pragma once

#include "channels/remote_client_session.h"
#include "ftp/ftp_partner.h"
#include "platform/ftp/ftp_client.h"

namespace qx5 {

/// The work of one FTP job on its line's thread (`RemoteClientSession`): connect, with TLS as the partner asks,
/// and log on; the server's TLS certificate must be one of the partner's.
class FtpClientSession final : public RemoteClientSession {
public:
    FtpClientSession(RemoteClientLine& line, TFTPPartner& partner, TFileList& files, std::stop_token stop);
    /// The line's abort no longer reaches the client.
    ~FtpClientSession() override;

private:
    bool Connect() override;
    void Begun() override;
    std::vector<RemoteFile> ListFiles(const std::string& folder, const std::string& mask) override;
    bool RemoteFolderExists(const std::string& path) override { return ftp_->FolderExists(path); }
    bool RemoteFileExists(const std::string& path) override { return ftp_->FileExists(path); }
    void MakeRemoteFolder(const std::string& path) override { ftp_->MakeFolder(path); }
    void RemoveRemote(const std::string& path) override { ftp_->Delete(path); }
    void RenameRemote(const std::string& from, const std::string& to) override { ftp_->Rename(from, to); }
    std::int64_t Download(const std::string& path, TFileStreamEx& file, const Progress& progress) override;
    void Upload(TFileStreamEx& source, const std::string& path, const Progress& progress) override {
        ftp_->Upload(source, path, progress);
    }
    void ReportFailure(const std::exception& error) override;
    std::string Detail(const std::exception& error) const override;

    bool AcceptServer(const CertificateList& chain);

    TFTPPartner& partner_;
    std::unique_ptr<FtpClient> ftp_;
    std::string host_;
    std::string address_;
};

} // namespace qx5
