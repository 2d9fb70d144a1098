#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qx5 {

/// A 128-bit identifier (RFC 4122). The default is the empty one, all zero.
struct Guid {
    std::array<std::uint8_t, 16> bytes{}; ///< in the order in which they are written out

    static Guid New();
    /// Reads the form of `ToString`, in any case, with or without its braces.
    static std::optional<Guid> Parse(std::string_view text);

    bool IsEmpty() const { return *this == Guid(); }
    /// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
    std::string ToString() const;

    auto operator<=>(const Guid&) const = default;
};

} // namespace qx5
