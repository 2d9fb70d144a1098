#pragma once

#include <string>

namespace qx5 {

/// Holds the last running number, as four bytes, low byte first. `SafeGlobalResources` guards it.
inline constexpr std::string_view kFileNumberFile = "$DATA$\\odette.num";

/// The system's next running number, from 0 to 999999 and round again, for any thread. It never fails: when the
/// number cannot be stored, the same one comes again.
int GetFileNumber();

/// The name, with "_" for slashes and control characters, followed by "~" and the next running number in six digits.
std::string GetNextFileName(std::string_view name);

} // namespace qx5
