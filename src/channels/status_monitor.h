#pragma once

#include "common/events/odette_interface.h"
#include "common/product/version.h"
#include "platform/clock.h"
#include "platform/services.h"

#include <map>
#include <mutex>

namespace qx5 {

/// What a transport's listener has last reported.
struct TL3HandlerStatus {
    TListenState listenState = TListenState::lsUnknown;
    int listenPort = 0;
    std::string listenError;
    int channelCount = 0; ///< the channels that it may use at once
};

/// The time since a start, in its units.
struct TUptime {
    explicit TUptime(DateTime startupTime);
    /// "hh:mm:ss", behind the days and a colon when there are any.
    std::string ToString() const;

    int days;
    int hours;
    int minutes;
    int seconds;
};

/// What the store of update packages knows. Without one, nothing was installed and nothing waits.
class IPackageStatus {
public:
    struct Update {
        TPackageVersion version;
        DateTime date;
    };

    virtual ~IPackageStatus() = default;
    virtual DateTime ProductInstallDate() = 0;
    virtual std::optional<Update> AvailableUpdate() = 0;
};

/// A small picture of the running program, for the status bar and for monitoring tools. Any thread may read it.
class TQX5Status {
public:
    explicit TQX5Status(bool startedByService);

    TL3HandlerStatus GetL3HandlerStatus(TL3Type type) const;
    void SetChannelCount(TL3Type type, int count);
    /// The channels that all transports together may use at once.
    int GetTotalChannelCount() const;
    /// How long ago the main thread last ran the modules' timers: it grows while that thread is blocked.
    std::chrono::seconds GetLastMainPing() const;

    /// Zero when no update waits.
    DateTime GetUpdateDate() const { return AvailableUpdate().date; }
    /// Its date is zero when no update waits.
    IPackageStatus::Update GetAvailableUpdate() const { return AvailableUpdate(); }

    // Taken once, when the monitor is made.
    const TPackageVersion& ProductVersion() const { return productVersion_; }
    /// Zero when the package store has no entry for the program.
    DateTime ProductInstallDate() const { return productInstallDate_; }
    /// "service" or "gui".
    const std::string& ProgramMode() const { return programMode_; }
    DateTime ProgramStartupTime() const { return programStartupTime_; }
    DateTime OSStartupTime() const { return osStartupTime_; }
    const std::string& OSUserName() const { return osUserName_; }
    bool OSUserIsAdmin() const { return osUserIsAdmin_; }
    bool OSUserElevatedRights() const { return osUserElevatedRights_; }

private:
    static IPackageStatus::Update AvailableUpdate();
    void DoListenStateChange(const ListenStateInfo& listener);

    const TPackageVersion productVersion_;
    const DateTime productInstallDate_;
    const std::string programMode_;
    const DateTime programStartupTime_;
    const DateTime osStartupTime_;
    const std::string osUserName_;
    const bool osUserIsAdmin_;
    const bool osUserElevatedRights_;
    mutable std::mutex mutex_;
    std::map<TL3Type, TL3HandlerStatus> handlers_;
    std::atomic<SteadyTime> lastMainPing_ = SteadyNow();
    ModuleRegistration module_;
};

TQX5Status& QX5Monitor();

/// Adds the monitor, and the start-up module "QX5MONITOR" that others name as their dependency.
void RegisterStatusMonitor(Services& services, bool startedByService);

} // namespace qx5
