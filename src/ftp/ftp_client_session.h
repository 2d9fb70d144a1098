#pragma once

#include "ftp/ftp_partner.h"
#include "platform/ftp/ftp_client.h"

#include <stop_token>

namespace qx5 {

class FTPClientLine;
class TFileList;
class TFileLine;

/// The work of one FTP job on its line's thread: connect, with TLS as the partner asks, log on, fetch the partner's
/// files, upload the job's files, and report each step on the line's connection. Every remote path is built from
/// the login folder.
class FtpClientSession {
public:
    FtpClientSession(FTPClientLine& line, TFTPPartner& partner, TFileList& files, std::stop_token stop);
    ~FtpClientSession();

    void Run();

private:
    bool ConnectAndLogin();
    bool AcceptServer(const CertificateList& chain);
    void Download();
    void DownloadFile(const FtpEntry& entry, const std::string& folder);
    void DeleteRemote(const std::string& path, TGPID fileId);
    void MoveRemote(const std::string& path, const std::string& name, TGPID fileId);
    void Upload();
    void UploadFile(TFileLine& file, const std::string& target);
    void CreateRemotePath(const std::string& folder);

    void Report(const std::exception& error);
    std::string Detail(const std::exception& error) const;

    FTPClientLine& line_;
    TFTPPartner& partner_;
    TFileList& files_;
    std::stop_token stop_;
    std::unique_ptr<FtpClient> ftp_;
    std::string host_;
    std::string address_;
    int lastHandledErrorCode_ = 0;
    bool closeReasonHandled_ = false;
};

} // namespace qx5
