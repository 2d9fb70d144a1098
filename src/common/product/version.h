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
/// The day this version was released, as the About box shows it.
inline constexpr std::string_view kVersionDate = "2026-12-29";

} // namespace qx5
