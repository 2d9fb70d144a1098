#pragma once

#include "ftp/ftp_partner.h"
#include "gui/partner_edit/partner_edit_page.h"
#include "platform/pki/certificate.h"

#include <string>

namespace qx5 {

/// What the pages of one FTP dialog share: the role from the general page, the connection from the client page.
struct TFTPSharedData final : TPartnerSharedData {
    TFTPPartnerMode mode = TFTPPartnerMode::pmClient;
    std::string server;
    int port = 21;
    TFTPSSLMode tlsMode = TFTPSSLMode::sslmNone;
    bool domainCheck = true;
    std::string user;
    std::string password; ///< the field's text, which may be the placeholder
    bool passive = true;
    /// The TLS certificates in the client page's list: those the server may present, also before the partner is saved.
    CertificateList serverCertificates;
};

} // namespace qx5
