/*
 * Locates the trust lists and their list file through folder placeholders.
 */
#pragma once

#include <string_view>

namespace qx5 {

inline constexpr std::string_view kTSLFolder = "$CERT$\\TSL";
inline constexpr std::string_view kTSLListFile = "$DATA$\\Certificates\\TSL\\TSLStores.xml";

} // namespace qx5
