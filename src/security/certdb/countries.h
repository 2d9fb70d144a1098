#pragma once

#include <span>
#include <string>
#include <string_view>

namespace qx5 {

/// A country of ISO 3166-1, by its two-letter code.
struct Country {
    std::string_view code;
    std::string_view name; ///< in English, as certificate screens list them
};

/// Sorted by name.
std::span<const Country> Countries();
/// Empty when the code is unknown; the case of the code does not matter.
std::string CountryCodeToName(std::string_view code);

} // namespace qx5
