#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace qx5 {

inline constexpr std::string_view kProductName = "!QX5";

/// The version of the product or of an update package.
struct TPackageVersion {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint16_t build = 0;

    /// "5.01.0007".
    std::string ToString() const;
    auto operator<=>(const TPackageVersion&) const = default;
};

TPackageVersion ProductVersion();

} // namespace qx5
