#include "restarter/start_mode.h"

#include "platform/text_match.h"

#include <array>
#include <charconv>

namespace qx5 {

std::string_view RestartModeName(TRestartMode mode) {
    static constexpr std::array<std::string_view, 7> names = {"rmManual", "rmRestart", "rmInstallUpdate", "rmRollback",
                                                              "rmKill",   "rmRestore", "rmDataUpdate"};
    const auto index = static_cast<std::size_t>(mode);
    return index < names.size() ? names[index] : "Unknown";
}

namespace {

int ProcessIdOf(std::string_view text) {
    int pid = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    return error == std::errc() && end == text.data() + text.size() ? pid : 0;
}

} // namespace

StartOptions GetStartMode(const CommandLine& parameters) {
    StartOptions options;
    bool fixed = false;
    const auto setMode = [&](TRestartMode mode) {
        if (!fixed)
            options.mode = mode;
    };
    for (const std::string& parameter : parameters) {
        const std::size_t equals = parameter.find('=');
        const std::string name = AnsiLowerCase(parameter.substr(0, equals));
        const std::string value = equals == std::string::npos ? std::string() : parameter.substr(equals + 1);
        if (equals == std::string::npos) {
            if (name == "rollback" || name == "restore") {
                setMode(TRestartMode::rmManual);
                fixed = true;
            } else if (name == "update") {
                setMode(TRestartMode::rmInstallUpdate);
                if (!fixed)
                    options.packageFile = std::string();
            } else if (name == "restart") {
                setMode(TRestartMode::rmRestart);
            } else if (name == "restartelevated") {
                options.restartElevated = true;
            } else if (name == "dataupdate") {
                setMode(TRestartMode::rmDataUpdate);
                options.dataUpdate = true;
            } else {
                options.ignored.push_back(parameter);
            }
        } else if (name == "pack") {
            if (!fixed) {
                options.mode = TRestartMode::rmInstallUpdate;
                options.packageFile = value;
                fixed = true;
            }
        } else if (name == "lang") {
            options.language = value;
        } else if (name == "kill") {
            setMode(TRestartMode::rmKill);
            options.killPid = ProcessIdOf(value);
        } else {
            options.ignored.push_back(parameter);
        }
    }
    return options;
}

} // namespace qx5
