#include "channels/remote_partner_memo.h"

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

} // namespace qx5
