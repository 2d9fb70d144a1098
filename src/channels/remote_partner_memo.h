#pragma once

#include "common/partners/partner_info.h"
#include "foundation/ini_file.h"

namespace qx5 {

/// The EDI settings that the FTP and SFTP partner tables keep in the section "EDI" of a record's MEMO ini. A record
/// without them hands its received files to the EDI processing, with the mask "*".
TPartnerEDISettings ReadMemoEdiSettings(const TMyMemIniFile& memo);
void WriteMemoEdiSettings(TMyMemIniFile& memo, const TPartnerEDISettings& settings);

} // namespace qx5
