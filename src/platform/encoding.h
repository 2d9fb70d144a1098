#pragma once

#include "platform/stream.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx5 {

/// Two digits a byte, in upper or in lower case.
std::string ToHex(BytesView data);
std::string ToLowerHex(BytesView data);
/// None for an odd length or a character that is no hexadecimal digit.
std::optional<Bytes> FromHex(std::string_view text);

/// RFC 4648, on one line.
std::string ToBase64(BytesView data);
/// White space is skipped and padding may be missing; none for anything else that is not base64.
std::optional<Bytes> FromBase64(std::string_view text);

/// The rest of `source` in lines of 60 characters.
std::vector<std::string> EncodeBase64Lines(Source& source);
/// The bytes of all lines. Throws `EConvertError`.
Bytes DecodeBase64Lines(const std::vector<std::string>& lines);

/// RFC 3986: "%XX" for all but the unreserved characters and those in `keep`.
std::string PercentEncode(std::string_view text, std::string_view keep = {});
/// A "%" that no two hexadecimal digits follow stays.
std::string PercentDecode(std::string_view text);

} // namespace qx5
