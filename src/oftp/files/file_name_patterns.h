#pragma once

#include <string>
#include <string_view>

// Patterns for file names. The first run of "#" takes the partner's next number and the first run of "$" the whole
// system's; each direction counts by itself. Any thread may call these. They throw when a counter cannot be stored.

namespace qx5 {

struct ReceivedFileNames {
    std::string virtName;
    std::string ownSFID;
    std::string partnerSFID;
};

/// Also replaces "%o" and "%p" by the own and the partner's ID, "%d" by the time, and the first "*" by the virtual
/// name. The result holds text from outside, and is not yet a safe name.
std::string GetPartnerReceiveFilename(std::string_view partner, std::string_view pattern,
                                      const ReceivedFileNames& names);

std::string GetPartnerSendingFilename(std::string_view partner, std::string_view pattern);

/// The settings that hold the last numbers given out for received files: the partner's ("#") and the whole
/// system's ("$"). Read and write them under `SafeGlobalResources()`.
std::string ReceiveCounterPath(std::string_view partner);
inline constexpr std::string_view kGlobalReceiveCounterPath = "Increments|Global|Receive";

} // namespace qx5
