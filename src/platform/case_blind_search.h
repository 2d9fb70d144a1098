#pragma once

#include "platform/ansi_string.h"

#include <array>
#include <cstdint>
#include <string>

namespace qx5 {

/// Looks for one Windows-1252 text in many, without regard to case as `AnsiUpperCase` sees it. Prepared once, it
/// searches the bytes where they lie, without copying or converting them, so that large amounts of data are quick.
class CaseBlindSearch {
public:
    explicit CaseBlindSearch(AnsiView wanted);

    /// Where the text first occurs, or npos; an empty text occurs at 0.
    std::size_t In(AnsiView text) const;

private:
    std::string wanted_; ///< in capitals
    std::array<std::uint8_t, 256> shift_{};
};

} // namespace qx5
