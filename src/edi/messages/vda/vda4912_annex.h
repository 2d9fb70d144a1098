#pragma once

#include "edi/messages/vda/vda_message_type.h"

namespace qx5 {

/// The most lines that a page of the annex has, its closing ones included.
inline constexpr int kAnnexPageLines = 74;

/// For each transport, the packages with the articles and production numbers in them.
/// Throws `EConvertError` for a package number that is no number.
MessageText GetMANJIS(const TVDADataMessage& message);

} // namespace qx5
