#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace qx5 {

enum class ServiceState { Stopped, Running };

/// Asks for and changes the state of a systemd unit, through systemctl.
class ServiceController {
public:
    explicit ServiceController(std::string unitName) : unit_(std::move(unitName)) {}

    /// False also on a system without systemd.
    bool IsInstalled() const;
    /// True also while the unit starts.
    bool IsRunning() const;
    /// Starting returns once the request is accepted, stopping once the unit has stopped. Throws with systemctl's text.
    void SetState(ServiceState state) const;
    /// What `systemctl is-active` and `is-enabled` answer for the unit ("active", "inactive", "enabled",
    /// "not-found" ...); empty without systemd.
    std::string ActiveState() const;
    std::string EnabledState() const;

    /// Whether the system was started with systemd as its service manager (see sd_booted(3)).
    static bool SystemdRuns();
    /// Whether systemd started this process as a unit: it sets INVOCATION_ID for each run (systemd.exec(5)).
    static bool StartedBySystemd();

private:
    std::string Property(const std::string& name) const;
    std::string Ask(const std::string& verb) const;

    std::string unit_;
};

/// What a program that systemd started tells it (sd_notify(3)). Each is false when nobody listens.
bool NotifyServiceReady();
bool NotifyServiceHeartbeat();
bool NotifyServiceStopping();
bool NotifyServiceManager(std::string_view message);

/// The time within which systemd expects each heartbeat, if it does.
std::optional<std::chrono::milliseconds> ServiceWatchdogInterval();

} // namespace qx5
