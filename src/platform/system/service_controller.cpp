#include "platform/system/service_controller.h"

#include "platform/error.h"
#include "platform/format.h"
#include "platform/system/process.h"

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <sys/socket.h>
#include <sys/un.h>

namespace qx5 {

using namespace std::chrono_literals;

namespace {

std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

} // namespace

std::string ServiceController::Property(const std::string& name) const {
    if (!FindProgram("systemctl"))
        return "";
    const ProcessResult result = RunProcess({"systemctl", "show", "--value", "--property=" + name, "--", unit_}, 10s);
    return result.exitCode == 0 ? FirstLine(result.output) : "";
}

bool ServiceController::IsInstalled() const {
    return Property("LoadState") == "loaded";
}

bool ServiceController::IsRunning() const {
    const std::string state = Property("ActiveState");
    return state == "active" || state == "activating" || state == "reloading";
}

void ServiceController::SetState(ServiceState state) const {
    const ProcessResult result =
        RunProcess(state == ServiceState::Running ? CommandLine{"systemctl", "start", "--no-block", "--", unit_}
                                                  : CommandLine{"systemctl", "stop", "--", unit_},
                   5min);
    if (result.exitCode != 0)
        throw Exception(Format(Tr("Service \"%s\" could not be controlled. %s"), unit_, FirstLine(result.output)));
}

std::string ServiceController::Ask(const std::string& verb) const {
    if (!SystemdRuns() || !FindProgram("systemctl"))
        return "";
    // These verbs answer with a word also where their exit code says "no".
    return FirstLine(RunProcess({"systemctl", verb, "--", unit_}, 10s).output);
}

std::string ServiceController::ActiveState() const {
    return Ask("is-active");
}

std::string ServiceController::EnabledState() const {
    return Ask("is-enabled");
}

bool ServiceController::SystemdRuns() {
    std::error_code error;
    return std::filesystem::is_directory("/run/systemd/system", error);
}

bool ServiceController::StartedBySystemd() {
    const char* invocation = std::getenv("INVOCATION_ID");
    return invocation && *invocation;
}

bool NotifyServiceManager(std::string_view message) {
    const char* variable = std::getenv("NOTIFY_SOCKET");
    const std::string_view name = variable ? variable : "";
    sockaddr_un address{};
    if (name.empty() || name.size() >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    name.copy(address.sun_path, name.size());
    if (name.front() == '@')
        address.sun_path[0] = '\0';
    const FileDescriptor sender(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
    // A manager that does not read its socket must not hold up the thread that tells it, the main thread most often:
    // a message that finds the socket full is lost, as one to no manager at all.
    return sendto(sender.Get(), message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT,
                  reinterpret_cast<sockaddr*>(&address), length) >= 0;
}

bool NotifyServiceReady() {
    return NotifyServiceManager("READY=1");
}

bool NotifyServiceHeartbeat() {
    return NotifyServiceManager("WATCHDOG=1");
}

bool NotifyServiceStopping() {
    return NotifyServiceManager("STOPPING=1");
}

std::optional<std::chrono::milliseconds> ServiceWatchdogInterval() {
    const char* variable = std::getenv("WATCHDOG_USEC");
    const long long microseconds = variable ? std::strtoll(variable, nullptr, 10) : 0;
    if (microseconds <= 0)
        return std::nullopt;
    return std::chrono::milliseconds(microseconds / 1000);
}

} // namespace qx5
