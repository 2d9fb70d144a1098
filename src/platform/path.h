#pragma once

#include <filesystem>

namespace qx5 {

/// A native path in UTF-8, without placeholders or backslashes.
using Path = std::filesystem::path;

} // namespace qx5
