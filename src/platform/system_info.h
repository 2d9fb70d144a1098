#pragma once

#include "platform/date_time.h"
#include "platform/path.h"

#include <string>
#include <string_view>

namespace qx5 {

/// Whether this process runs as root.
bool IsElevated();
/// Whether the account is the administrator's: root. Membership of a group that may raise its rights does not count,
/// since a service never asks for them.
bool IsAdministratorAccount();
std::string GetUserName();
Path HomeFolder();
/// The system as the start's report names it.
struct OperatingSystem {
    std::string description; ///< the distribution, as its os-release file names it: "Debian GNU/Linux 12 (bookworm)"
    int major = 0;           ///< the numbers that lead the kernel's release: 6, 1 and 0 of "6.1.0-18-amd64"
    int minor = 0;
    int build = 0;
};
/// The distribution names the system, or the kernel where no os-release file does.
OperatingSystem OperatingSystemInfo();
DateTime GetLastReboot();
/// When this process started, by the system's clock; now when it cannot be told.
SystemTime ProcessStartTime();

struct MemoryUsage {
    std::int64_t currentKiB = 0;
    std::int64_t peakKiB = 0;
};

/// The resident memory of a process, by default this one; zeros when the system does not tell.
MemoryUsage GetMemoryUsage(int processId = 0);

/// Names the calling thread for debuggers and crash reports; 15 characters count.
void SetThreadName(std::string_view name);

} // namespace qx5
