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
/// Kernel name, release and machine type, for reports.
std::string OperatingSystemText();
DateTime GetLastReboot();

struct MemoryUsage {
    std::int64_t currentKiB = 0;
    std::int64_t peakKiB = 0;
};

/// The resident memory of a process, by default this one; zeros when the system does not tell.
MemoryUsage GetMemoryUsage(int processId = 0);

/// Names the calling thread for debuggers and crash reports; 15 characters count.
void SetThreadName(std::string_view name);

} // namespace qx5
