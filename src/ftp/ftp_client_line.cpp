#include "ftp/ftp_client_line.h"

#include "ftp/ftp_client_session.h"
#include "ftp/ftp_partner.h"

namespace qx5 {

FTPClientLine::FTPClientLine(TGPID jobId, TOFTPParams params)
    : RemoteClientLine(
          jobId, std::move(params),
          {.type = TL3Type::l3tFTP,
           .threadName = "QX5 - FTPClientLine (JobID:%s)",
           .partnerOf = [](TPartnerDB* record) -> TPartnerDB* { return dynamic_cast<TFTPPartner*>(record); },
           .runSession =
               [](RemoteClientLine& line, TPartnerDB& partner, TFileList& files, std::stop_token stop) {
                   FtpClientSession(line, static_cast<TFTPPartner&>(partner), files, stop).Run();
               }}) {}

} // namespace qx5
