#pragma once

#include "common/partners/partner_info.h"
#include "foundation/ini_file.h"

#include <cstdint>

// What the FTP and SFTP partner tables store alike.

namespace qx5 {

/// The EDI settings, in the section "EDI" of a record's MEMO ini. A record without them hands its received files to
/// the EDI processing, with the mask "*".
TPartnerEDISettings ReadMemoEdiSettings(const TMyMemIniFile& memo);
void WriteMemoEdiSettings(TMyMemIniFile& memo, const TPartnerEDISettings& settings);

/// The fields SFMODE and RFMODE: bit 1 switches the direction on; bits 4 and 8 hold the modes numbered 1 and 2, and
/// 2, or nothing, mode 0. `RemoteModeField` keeps bit 1 of `field`.
int RemoteModeOf(std::int64_t field);
std::int64_t RemoteModeField(std::int64_t field, int mode);

/// The name of a section or key of the encrypted credentials: a hash, so that the ini does not say what it holds.
AnsiString HashedMemoName(std::string_view name);

} // namespace qx5
