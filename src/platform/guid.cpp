#include "platform/guid.h"

#include "platform/crypto.h"
#include "platform/encoding.h"

#include <algorithm>

namespace qx5 {
namespace {

/// Where the hyphens stand among the 32 digits, last first.
constexpr std::size_t kHyphens[] = {20, 16, 12, 8};

} // namespace

Guid Guid::New() {
    Guid guid;
    std::ranges::copy(RandomBytes(guid.bytes.size()), guid.bytes.begin());
    guid.bytes[6] = (guid.bytes[6] & 0x0F) | 0x40;
    guid.bytes[8] = (guid.bytes[8] & 0x3F) | 0x80;
    return guid;
}

std::optional<Guid> Guid::Parse(std::string_view text) {
    if (text.size() == 38 && text.starts_with('{') && text.ends_with('}'))
        text = text.substr(1, 36);
    std::string digits(text);
    std::erase(digits, '-');
    const auto data = FromHex(digits);
    Guid guid;
    if (text.size() != 36 || !data || data->size() != guid.bytes.size())
        return std::nullopt;
    std::ranges::copy(*data, guid.bytes.begin());
    return guid;
}

std::string Guid::ToString() const {
    std::string text = ToHex(Bytes(bytes.begin(), bytes.end()));
    for (const std::size_t position : kHyphens)
        text.insert(position, 1, '-');
    return '{' + text + '}';
}

} // namespace qx5
