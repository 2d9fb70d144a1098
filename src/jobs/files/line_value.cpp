/*
 * Converts text to state-file bytes and back, with a leading mark byte telling the reader which
 * form was stored.
 */
#include "jobs/files/line_value.h"

#include "platform/ansi_string.h"
#include "platform/encoding.h"

#include <algorithm>

namespace qx5 {
namespace {

constexpr char kEncodedMark = '\1';

} // namespace

Bytes ToLineValue(std::string_view text, std::string_view reserved) {
    const AnsiString ansi = ToAnsi(text);
    const auto unfit = [&](char c) { return static_cast<unsigned char>(c) < ' ' || reserved.find(c) != reserved.npos; };
    // Byte 1 is itself below a space, so text starting with it gets encoded and is never mistaken
    // for marked.
    if (std::ranges::any_of(text, unfit) || ToUtf8(ansi) != text)
        return kEncodedMark + PercentEncode(text);
    return Bytes(AsBytes(ansi));
}

std::string FromLineValue(BytesView stored) {
    return stored.starts_with(kEncodedMark) ? PercentDecode(stored.substr(1)) : ToUtf8(AsAnsi(stored));
}

} // namespace qx5
