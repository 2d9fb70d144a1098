#include "platform/system_info.h"

#include "platform/clock.h"
#include "platform/format.h"

#include <array>
#include <fstream>
#include <pthread.h>
#include <pwd.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace qx5 {

namespace {

using EntryBuffer = std::array<char, 16384>;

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
    return home && *home ? home : AccountField(&passwd::pw_dir);
}

std::string OperatingSystemText() {
    const utsname names = SystemNames();
    return Format("%s %s %s", names.sysname, names.release, names.machine);
}

DateTime GetLastReboot() {
    struct sysinfo info {};
    sysinfo(&info);
    return Now() - std::chrono::seconds(info.uptime);
}

MemoryUsage GetMemoryUsage(int processId) {
    std::ifstream status("/proc/" + (processId ? std::to_string(processId) : "self") + "/status");
    MemoryUsage usage;
    for (std::string word; status >> word;) {
        if (word == "VmRSS:")
            status >> usage.currentKiB;
        else if (word == "VmHWM:")
            status >> usage.peakKiB;
    }
    return usage;
}

void SetThreadName(std::string_view name) {
    pthread_setname_np(pthread_self(), std::string(name.substr(0, 15)).c_str());
}

} // namespace qx5
