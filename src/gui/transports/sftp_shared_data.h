#pragma once

#include "gui/partner_edit/partner_edit_page.h"
#include "sftp/sftp_partner.h"

namespace qx5 {

/// The role chosen on the general page, which switches the client and the server page on and off.
struct TSFTPSharedData final : TPartnerSharedData {
    TSFTPPartnerMode mode = TSFTPPartnerMode::pmClient;
};

/// The role that the general page of `page`'s dialog has chosen; both roles for a page outside a dialog.
TSFTPPartnerMode SharedSftpMode(const TfrPartnerEditPage& page);

} // namespace qx5
