/*
 * Puts a header with the type in front of a received flat file, and later reads the type from it
 * or skips it. FFCheckAndAddHeader chooses the type by the partner patterns in the settings. The
 * functions that look for a header share PeekHeader, which leaves the stream where it was, so they
 * can be called in turn; only IdentifyAndSkipFlatFileHeader moves it on.
 */
#include "edi/flatfile/flatfile_header.h"

#include "common/partners/partners.h"
#include "common/settings/settings.h"
#include "edi/flatfile/flatfile_message_type.h"
#include "edi/messages/type_list_file.h"
#include "edi/model/msg_infos.h"
#include "foundation/text.h"
#include "platform/position_keeper.h"

namespace qx5 {
namespace {

constexpr BytesView kHeaderID = "[{Q48|FLATFILE}";

std::string SettingPath(std::string_view section, std::string_view key) {
    return TSettingsManager::BuildPath({"EDI", section, key});
}

std::optional<Bytes> PeekHeader(Stream& stream) {
    // Puts the position back, since the blocks read below can reach past the header into the data.
    const PositionKeeper keeper(stream);
    Bytes header = stream.ReadUpTo(kHeaderID.size());
    if (header != kHeaderID)
        return std::nullopt;
    for (Bytes block; !(block = stream.ReadUpTo(256)).empty(); header += block)
        if (const std::size_t end = block.find(']'); end != Bytes::npos)
            return header.append(block, 0, end + 1);
    // The stream ended before a closing bracket, so this does not count as a header.
    return std::nullopt;
}

} // namespace

Bytes FlatFileHeader(std::string_view typeName) {
    return Bytes(kHeaderID).append("{TypeID=").append(AsBytes(ToAnsi(typeName))).append("}]");
}

std::optional<Bytes> IdentifyAndSkipFlatFileHeader(Stream& stream) {
    auto header = PeekHeader(stream);
    // The position is still the start of the header here, so adding its length leads to the first
    // byte of data.
    if (header)
        stream.Seek(stream.Position() + std::ssize(*header));
    return header;
}

std::string IdentifiyFlatfile(Stream& stream) {
    return PeekHeader(stream) ? kClassFlatFile : "";
}

IdentifiedType IdentifyFlatFileMsgType(Stream& stream) {
    const auto header = PeekHeader(stream);
    if (!header)
        return {};
    std::string text = ToUtf8(AsAnsi(*header).substr(kHeaderID.size()));
    // PeekHeader stops at the closing bracket, so there is a last character to drop. From
    // {TypeID=Orders}] this and the next step leave TypeID=Orders.
    text.pop_back();
    if (text.starts_with('{'))
        text = text.substr(1, text.find('}') - 1);
    if (text.empty())
        return {};
    // The header is written without quotes, so only commas separate: a name may hold blanks.
    for (const std::string& item : ParseCommaText(text, {.strict = true}))
        if (const std::string pair = Trim(item); StartsWithText(pair, "TypeID="))
            return {.typeID = FlatFileTypeID(pair.substr(pair.find('=') + 1))};
    // Items without a TypeID still mean a flat file, but one with an empty name.
    return {.typeID = FlatFileTypeID({})};
}

std::optional<MemoryStream> FFCheckAndAddHeader(std::string_view keyCode, std::string_view fileName, Stream& stream) {
    for (const std::string& name : GetMsgTypes(kTypeClassFlatFile)) {
        const std::string section = FlatFileTypeID(name);
        // Must run before ReceiveFrom2 is read, as it may be what writes that setting.
        CheckAndUpdateReceiveFrom(section);
        if (!MatchesPartnerPattern(Settings().GetGlobalDef(SettingPath(section, "ReceiveFrom2"), ""), keyCode,
                                   fileName))
            continue;
        const PositionKeeper keeper(stream);
        MemoryStream marked;
        marked.Write(FlatFileHeader(name));
        stream.Seek(0);
        CopyStream(stream, marked);
        // Back to the start, so that the caller reads the header first.
        marked.Seek(0);
        return marked;
    }
    return std::nullopt;
}

void CheckAndUpdateReceiveFrom(std::string_view iniSection) {
    const std::string older = SettingPath(iniSection, "ReceiveFrom");
    if (!Settings().ValueExists(older))
        return;
    const std::vector<std::string> byName = ParseCommaText(Settings().GetGlobalDef(older, ""));
    std::vector<std::string> byKeyCode;
    // Items are pairs of partner name and pattern. A last item without its pattern is left out,
    // and so is a pair whose partner has no key code.
    for (std::size_t i = 0; i + 1 < byName.size(); i += 2)
        if (const std::string keyCode = Partners().NameToKeyCode(byName[i]); !keyCode.empty())
            byKeyCode.insert(byKeyCode.end(), {keyCode, byName[i + 1]});
    Settings().SetGlobalSetting(SettingPath(iniSection, "ReceiveFrom2"), ToCommaText(byKeyCode));
    // Deleted only after the new setting is written. Later calls then return at the check above
    // and leave ReceiveFrom2 alone.
    Settings().DeleteSetting(older);
}

} // namespace qx5
