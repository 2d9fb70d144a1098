#pragma once

#include "platform/ansi_string.h"

#include <algorithm>

/// The bounds of what a peer may propose.
namespace qx5::oftp::limits {

constexpr int kMaxCredit = 100;
constexpr int kMaxBufferSize = 10000;
/// RFC 5024, 5.3.2: the smallest exchange buffer.
constexpr int kMinBufferSize = 128;

inline AnsiString Cut(AnsiView text, std::size_t width) {
    return AnsiString(text.substr(0, std::min(text.size(), width)));
}

} // namespace qx5::oftp::limits
