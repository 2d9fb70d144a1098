#pragma once

#include <cstdint>

namespace qx5 {

/// The byte in front of each value of the job file and of the EDI definition files.
enum class ValueTag : std::uint8_t {
    ListEnd = 0,
    ListBegin = 1,
    Int8 = 2,
    Int16 = 3,
    Int32 = 4,
    Extended = 5,
    ShortString = 6,
    False = 8,
    True = 9,
    LongString = 12,
    Utf16String = 18,
    Int64 = 19,
    Utf8String = 20,
};

} // namespace qx5
