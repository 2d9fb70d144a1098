#pragma once

#include "platform/stream.h"

#include <string_view>

namespace qx5 {

/// The version of a received ENGDAT message, as the evaluation reads it. Not the version of a partner's settings.
enum class TEngDatMsgVersion { engdatV1 = 0, engdatV2 = 1, engdatV3 = 2, unknown = 3 };

/// From the head of an EDIFACT interchange: after "UNH+", the number before the first ":" in the four characters
/// that follow "ENGDAT" and its separator.
TEngDatMsgVersion EdifactEngdatVersion(std::string_view head);

/// XML is version 3; EDIFACT is read from its first 255 bytes. The stream's position stays where it was.
TEngDatMsgVersion GetVersion(Stream& stream);

} // namespace qx5
