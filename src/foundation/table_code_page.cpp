/*
 * Converts bytes between a table's code page and Windows-1252 through two lookup tables of 256
 * entries. The constructor fills both from one list of DOS pages, or leaves them as the identity
 * when no page names the driver. Decode and Encode then only look bytes up, so they keep the
 * text's length and change no state.
 */
#include "foundation/table_code_page.h"

#include <algorithm>
#include <numeric>

namespace qx5 {
namespace {

constexpr std::size_t kFirstHigh = 0x80;
// An ASCII character can stand for a gap because the lists hold only characters from 0x80 on.
constexpr char kNotInAnsi = '_';

struct DosCodePage {
    std::string_view drivers;  ///< the language driver ids that name it
    std::string_view highHalf; ///< its characters from 0x80 on, with `kNotInAnsi` for those that Windows-1252 lacks
};

constexpr DosCodePage kDosCodePages[] = {
    // 437
    {"\x01\x09\x0B\x0D\x0F\x11\x15\x18\x19\x1B",
     "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥_ƒáíóúñÑªº¿_¬½¼¡«»________________"
     "_________________________________ß____µ__________±____÷_°_·__²_\u00A0"},
    // 850
    {"\x02\x0A\x0E\x10\x12\x14\x16\x1A\x1D\x25\x37",
     "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜø£Ø×ƒáíóúñÑªº¿®¬½¼¡«»_____ÁÂÀ©____¢¥_"
     "______ãÃ_______¤ðÐÊËÈ_ÍÎÏ____¦Ì_ÓßÔÒõÕµþÞÚÛÙýÝ¯´\u00AD±_¾¶§÷¸°¨·¹³²_\u00A0"},
    // 852
    {"\x1F\x22\x23\x40\x64\x87", "Çüéâä__ç_ë__î_Ä_É__ôö____ÖÜ___×_áíóú__Žž__¬___«»_____ÁÂ_________"
                                 "_______________¤___Ë__ÍÎ________ÓßÔ___Šš_Ú__ýÝ_´\u00AD____§÷¸°¨_____\u00A0"},
    // 860
    {"\x24", "ÇüéâãàÁçêÊèÍÔìÃÂÉÀÈôõòÚùÌÕÜ¢£Ù_ÓáíóúñÑªº¿Ò¬½¼¡«»________________"
             "_________________________________ß____µ__________±____÷_°_·__²_\u00A0"},
    // 861
    {"\x67", "ÇüéâäàåçêëèÐðÞÄÅÉæÆôöþûÝýÖÜø£Ø_ƒáíóúÁÍÓÚ¿_¬½¼¡«»________________"
             "_________________________________ß____µ__________±____÷_°_·__²_\u00A0"},
    // 863
    {"\x1C\x6C", "ÇüéâÂà¶çêëèïî_À§ÉÈÊôËÏûù¤ÔÜ¢£ÙÛƒ¦´óú¨¸³¯Î_¬½¼¾«»________________"
                 "_________________________________ß____µ__________±____÷_°_·__²_\u00A0"},
    // 865
    {"\x08\x17\x66", "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜø£Ø_ƒáíóúñÑªº¿_¬½¼¡«¤________________"
                     "_________________________________ß____µ__________±____÷_°_·__²_\u00A0"},
};

// The byte is taken as unsigned, since a signed one above 0x7F would index in front of the table.
template <typename Text>
Text Translate(BytesView bytes, const std::array<char, 256>& table) {
    Text result(bytes.size(), ' ');
    std::ranges::transform(bytes, result.begin(), [&](unsigned char byte) { return table[byte]; });
    return result;
}

} // namespace

TableCodePage::TableCodePage(std::uint8_t languageDriver) {
    for (std::size_t byte = 0; byte < toAnsi_.size(); ++byte)
        toAnsi_[byte] = toTable_[byte] = static_cast<char>(byte);

    const auto page = std::ranges::find_if(kDosCodePages, [&](const DosCodePage& candidate) {
        return candidate.drivers.find(static_cast<char>(languageDriver)) != std::string_view::npos;
    });
    if (page == std::end(kDosCodePages))
        return;

    // Only the high half is cleared, so ASCII stays as it is and a character that the page lacks
    // encodes as "?".
    std::fill(toTable_.begin() + kFirstHigh, toTable_.end(), '?');
    std::size_t stored = kFirstHigh;
    // Once in Windows-1252 each character is one byte, so `stored` keeps step with the list. In
    // page 437 the first is "Ç", 0xC7 in Windows-1252: toAnsi_[0x80] becomes 0xC7 and
    // toTable_[0xC7] becomes 0x80.
    for (const char character : ToAnsi(page->highHalf)) {
        toAnsi_.at(stored) = character == kNotInAnsi ? '?' : character;
        // Without this test the gaps would overwrite the entry of the real underscore, which must
        // encode as itself.
        if (character != kNotInAnsi)
            toTable_[static_cast<unsigned char>(character)] = static_cast<char>(stored);
        ++stored;
    }
}

AnsiString TableCodePage::Decode(BytesView stored) const {
    return Translate<AnsiString>(stored, toAnsi_);
}

Bytes TableCodePage::Encode(AnsiView text) const {
    return Translate<Bytes>(AsBytes(text), toTable_);
}

} // namespace qx5
