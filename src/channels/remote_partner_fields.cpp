#include "channels/remote_partner_fields.h"

#include "common/secure/secure_storage.h"
#include "platform/ansi_string.h"

namespace qx5 {

TPartnerEDISettings ReadMemoEdiSettings(const TMyMemIniFile& memo) {
    return {.ediActive = memo.ReadBool("EDI", "enabled", true),
            .fileMask = ToUtf8(memo.ReadString("EDI", "filemask", "*")),
            .filter = ToUtf8(memo.ReadString("EDI", "filter")),
            .ebcdic = static_cast<EDICharset>(memo.ReadInteger("EDI", "charset", 0))};
}

void WriteMemoEdiSettings(TMyMemIniFile& memo, const TPartnerEDISettings& settings) {
    memo.WriteBool("EDI", "enabled", settings.ediActive);
    memo.WriteString("EDI", "filemask", ToAnsi(settings.fileMask));
    memo.WriteString("EDI", "filter", ToAnsi(settings.filter));
    memo.WriteInteger("EDI", "charset", static_cast<int>(settings.ebcdic));
}

int RemoteModeOf(std::int64_t field) {
    return field & 4 ? 1 : field & 8 ? 2 : 0;
}

std::int64_t RemoteModeField(std::int64_t field, int mode) {
    return (field & 1) | (mode == 1 ? 4 : mode == 2 ? 8 : 2);
}

AnsiString HashedMemoName(std::string_view name) {
    return ToAnsi(TSecureStorageManager::HexHashSHA1(name));
}

} // namespace qx5
