/*
 * Converts bytes to text and back as hexadecimal, base64 and percent-encoding. The hexadecimal and
 * base64 decoders return none for bad input; decoding lines turns that into an exception, and
 * percent-decoding keeps what it cannot read. One table derived from the base64 alphabet drives
 * decoding and also tells percent-encoding which characters are letters or digits.
 */
#include "platform/encoding.h"

#include "platform/error.h"
#include "platform/format.h"

#include <array>
#include <charconv>

namespace qx5 {
namespace {

constexpr std::string_view kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Indexed by the unsigned byte, so that bytes from 0x80 up stay in range; -1 marks what is not in
// the alphabet.
constexpr auto kBase64Values = [] {
    std::array<signed char, 256> values{};
    values.fill(-1);
    for (std::size_t i = 0; i < kBase64.size(); ++i)
        values[static_cast<unsigned char>(kBase64[i])] = static_cast<signed char>(i);
    return values;
}();

std::string Hex(BytesView data, std::string_view digits) {
    std::string text;
    text.reserve(data.size() * 2);
    for (const unsigned char byte : data) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

} // namespace

std::string ToHex(BytesView data) {
    return Hex(data, "0123456789ABCDEF");
}

std::string ToLowerHex(BytesView data) {
    return Hex(data, "0123456789abcdef");
}

std::optional<Bytes> FromHex(std::string_view text) {
    if (text.size() % 2 != 0)
        return std::nullopt;
    Bytes data;
    for (const char* pair = text.data(); pair != text.data() + text.size(); pair += 2) {
        unsigned char byte = 0;
        // Both characters must be used up: "4G" stops after the "4" and gives none. A sign or "0x"
        // is refused the same way.
        if (std::from_chars(pair, pair + 2, byte, 16).ptr != pair + 2)
            return std::nullopt;
        data += static_cast<char>(byte);
    }
    return data;
}

std::string ToBase64(BytesView data) {
    std::string text;
    text.reserve(data.size() / 3 * 4 + 4);
    unsigned bits = 0;
    int count = 0;
    for (const unsigned char byte : data) {
        // Old bits are not cleared; they shift out at the top, and the mask of 63 hides them. The
        // byte 0x4D gives 19 ("T") and leaves two bits, which are filled up to 16 ("Q"); padding
        // makes it "TQ==".
        bits = bits << 8 | byte;
        for (count += 8; count >= 6;)
            text += kBase64[bits >> (count -= 6) & 63];
    }
    if (count > 0)
        text += kBase64[bits << (6 - count) & 63];
    text.append((4 - text.size() % 4) % 4, '=');
    return text;
}

std::optional<Bytes> FromBase64(std::string_view text) {
    Bytes data;
    unsigned bits = 0;
    int count = 0;
    for (const unsigned char c : text) {
        if (const int value = kBase64Values[c]; value >= 0) {
            bits = bits << 6 | static_cast<unsigned>(value);
            if ((count += 6) >= 8)
                data += static_cast<char>(bits >> (count -= 8));
        } else if (c == '=' && count != 6) {
            // Drops the leftover bits of a padded group, so that another group may follow, as when
            // padded lines are joined.
            count = 0;
        } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            return std::nullopt;
        }
    }
    // Six bits left over are a lone last character, too little for a byte.
    return count == 6 ? std::nullopt : std::optional(std::move(data));
}

std::vector<std::string> EncodeBase64Lines(Source& source) {
    std::vector<std::string> lines;
    // A multiple of three, so a full block becomes 60 characters without padding.
    std::array<char, 45> block;
    while (const std::size_t count = source.Read(block))
        lines.push_back(ToBase64({block.data(), count}));
    return lines;
}

Bytes DecodeBase64Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line;
    if (auto data = FromBase64(text))
        return std::move(*data);
    throw EConvertError(Tr("Invalid base64 data"));
}

std::string PercentEncode(std::string_view text, std::string_view keep) {
    constexpr std::string_view marks = "-._~";
    std::string result;
    for (const char& c : text) {
        const int value = kBase64Values[static_cast<unsigned char>(c)];
        // 62 and 63 are "+" and "/", which stay only if `keep` has them.
        const bool alphanumeric = value >= 0 && value < 62;
        if (alphanumeric || marks.find(c) != marks.npos || keep.find(c) != keep.npos)
            result += c;
        else
            result += '%' + ToHex({&c, 1});
    }
    return result;
}

std::string PercentDecode(std::string_view text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Two digits make exactly one byte, so `front` is valid.
        const auto byte = text[i] == '%' && i + 2 < text.size() ? FromHex(text.substr(i + 1, 2)) : std::nullopt;
        result += byte ? byte->front() : text[i];
        i += byte ? 2 : 0;
    }
    return result;
}

} // namespace qx5
