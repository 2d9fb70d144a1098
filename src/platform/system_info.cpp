/*
 * Answers questions about the account, the system and the process from system calls, the
 * environment and the text files under /proc and /etc. Nothing is cached, so each call reads its
 * source afresh. Where a source is lacking, most functions fall back to a substitute or to zeros
 * and do not throw for it.
 */
#include "platform/system_info.h"

#include "platform/clock.h"
#include "platform/format.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <pthread.h>
#include <pwd.h>
#include <sstream>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace qx5 {

namespace {

using EntryBuffer = std::array<char, 16384>;

// The strings of `entry` point into `buffer`, so the result has to be a copy made before both go.
std::string AccountField(char* passwd::*field) {
    EntryBuffer buffer;
    passwd entry{};
    passwd* found = nullptr;
    getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found);
    return found ? entry.*field : "";
}

utsname SystemNames() {
    utsname names{};
    uname(&names);
    return names;
}

} // namespace

bool IsElevated() {
    return geteuid() == 0;
}

bool IsAdministratorAccount() {
    return IsElevated();
}

std::string GetUserName() {
    const std::string name = AccountField(&passwd::pw_name);
    return name.empty() ? std::to_string(geteuid()) : name;
}

Path HomeFolder() {
    const char* home = std::getenv("HOME");
    // A HOME that is set but empty counts as unset.
    return home && *home ? home : AccountField(&passwd::pw_dir);
}

namespace {

/// PRETTY_NAME of an os-release file (freedesktop.org's format: KEY=VALUE lines, the value maybe quoted), empty
/// without one.
std::string DistributionName() {
    // The first file with the line wins; one that lacks it leads on to the next.
    for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream lines(file);
        for (std::string line; std::getline(lines, line);) {
            if (!line.starts_with("PRETTY_NAME="))
                continue;
            std::string value = line.substr(line.find('=') + 1);
            // Two characters at least, so that a lone quote is not taken for a pair.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            return value;
        }
    }
    return {};
}

} // namespace

OperatingSystem OperatingSystemInfo() {
    const utsname names = SystemNames();
    OperatingSystem system{.description = DistributionName()};
    if (system.description.empty())
        system.description = names.sysname;
    // Reading stops at the first mismatch and leaves the rest at 0: "6.1-rc2" gives 6, 1 and 0.
    std::sscanf(names.release, "%d.%d.%d", &system.major, &system.minor, &system.build);
    return system;
}

DateTime GetLastReboot() {
    struct sysinfo info {};
    sysinfo(&info);
    return Now() - std::chrono::seconds(info.uptime);
}

SystemTime ProcessStartTime() {
    // The 22nd field of the process's stat is its start in clock ticks after the boot, which /proc/stat dates.
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t afterName = text.rfind(')'); // the name may hold blanks
    // Skips the bracket and the blank after it, so the stream begins with field 3. Without a
    // bracket it is empty, the reading below fails, and the answer is the current time.
    std::istringstream fields(afterName == std::string::npos ? std::string() : text.substr(afterName + 2));
    std::string field;
    // Reads away fields 3 to 21, which leaves the 22nd as the next one.
    for (int i = 3; i < 22 && fields >> field; ++i) {
    }
    long long ticks = 0;
    std::ifstream boot("/proc/stat");
    long long bootSeconds = 0;
    for (std::string word; boot >> word;)
        if (word == "btime") {
            boot >> bootSeconds;
            break;
        }
    if (!(fields >> ticks) || bootSeconds == 0)
        return std::chrono::system_clock::now();
    // Multiplying first keeps the fraction: at 100 ticks a second, 12345 ticks make 123450 ms,
    // where dividing first would give 123 s.
    const auto sinceBoot = std::chrono::milliseconds(ticks * 1000 / sysconf(_SC_CLK_TCK));
    return SystemTime(std::chrono::seconds(bootSeconds)) + sinceBoot;
}

MemoryUsage GetMemoryUsage(int processId) {
    std::ifstream status("/proc/" + (processId ? std::to_string(processId) : "self") + "/status");
    MemoryUsage usage;
    // Goes word by word, so the number is what follows its label; the unit behind it is passed
    // over as another word.
    for (std::string word; status >> word;) {
        if (word == "VmRSS:")
            status >> usage.currentKiB;
        else if (word == "VmHWM:")
            status >> usage.peakKiB;
    }
    return usage;
}

void SetThreadName(std::string_view name) {
    // Linux takes 16 bytes with the closing zero and refuses a longer name altogether, so it is
    // cut here.
    pthread_setname_np(pthread_self(), std::string(name.substr(0, 15)).c_str());
}

} // namespace qx5
