/*
 * Supplies the general client line with what is special about SFTP: the transport type, the
 * thread's name, a filter that yields null for other partner records, and the session to run.
 */
#include "sftp/sftp_client_line.h"

#include "sftp/sftp_client_session.h"
#include "sftp/sftp_partner.h"

namespace qx5 {

SFTPClientLine::SFTPClientLine(TGPID jobId, TOFTPParams params)
    : RemoteClientLine(
          jobId, std::move(params),
          {.type = TL3Type::l3tSFTP,
           .threadName = "QX5 - SFTPClientLine (JobID:%s)",
           .partnerOf = [](TPartnerDB* record) -> TPartnerDB* { return dynamic_cast<TSFTPPartner*>(record); },
           .runSession =
               [](RemoteClientLine& line, TPartnerDB& partner, TFileList& files, std::stop_token stop) {
                   // This cast is unchecked and relies on a record that `partnerOf` accepted.
                   SftpClientSession(line, static_cast<TSFTPPartner&>(partner), files, stop).Run();
               }}) {}

} // namespace qx5
