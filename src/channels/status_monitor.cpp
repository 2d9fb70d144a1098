#include "channels/status_monitor.h"

#include "common/startup/odette_init.h"
#include "platform/system_info.h"

namespace qx5 {
namespace {

DateTime InstallDate() {
    IPackageStatus* packages = FindService<IPackageStatus>();
    return packages ? packages->ProductInstallDate() : DateTime();
}

} // namespace

TUptime::TUptime(DateTime startupTime) {
    const auto total = std::max<std::int64_t>(0, (Now() - startupTime) / std::chrono::seconds(1));
    days = static_cast<int>(total / 86400);
    hours = static_cast<int>(total / 3600 % 24);
    minutes = static_cast<int>(total / 60 % 60);
    seconds = static_cast<int>(total % 60);
}

std::string TUptime::ToString() const {
    return (days > 0 ? Format("%d:", days) : "") + Format("%02d:%02d:%02d", hours, minutes, seconds);
}

TQX5Status::TQX5Status(bool startedByService)
    : productVersion_(qx5::ProductVersion()), productInstallDate_(InstallDate()),
      programMode_(startedByService ? "service" : "gui"), programStartupTime_(SysWatch().Startup()),
      osStartupTime_(GetLastReboot()), osUserName_(GetUserName()), osUserIsAdmin_(IsAdministratorAccount()),
      osUserElevatedRights_(IsElevated()),
      module_(OdetteInterface().RegisterModule({
          .name = "QX5MONITOR",
          .OnListenStateChange = [this](const ListenStateInfo& listener) { DoListenStateChange(listener); },
          .OnTimer = [this] { lastMainPing_ = SteadyNow(); },
      })) {}

TL3HandlerStatus TQX5Status::GetL3HandlerStatus(TL3Type type) const {
    const std::lock_guard lock(mutex_);
    const auto found = handlers_.find(type);
    return found == handlers_.end() ? TL3HandlerStatus() : found->second;
}

void TQX5Status::SetChannelCount(TL3Type type, int count) {
    const std::lock_guard lock(mutex_);
    handlers_[type].channelCount = count;
}

int TQX5Status::GetTotalChannelCount() const {
    const std::lock_guard lock(mutex_);
    int count = 0;
    for (const auto& [type, handler] : handlers_)
        count += handler.channelCount;
    return count;
}

std::chrono::seconds TQX5Status::GetLastMainPing() const {
    return std::chrono::duration_cast<std::chrono::seconds>(SteadyNow() - lastMainPing_.load());
}

IPackageStatus::Update TQX5Status::AvailableUpdate() {
    IPackageStatus* packages = FindService<IPackageStatus>();
    return (packages ? packages->AvailableUpdate() : std::nullopt).value_or(IPackageStatus::Update());
}

void TQX5Status::DoListenStateChange(const ListenStateInfo& listener) {
    const std::lock_guard lock(mutex_);
    TL3HandlerStatus& status = handlers_[listener.l3Type];
    status.listenState = listener.state;
    status.listenPort = listener.port;
    if (!listener.reasonText.empty())
        status.listenError = listener.reasonText;
}

TQX5Status& QX5Monitor() {
    return Service<TQX5Status>();
}

void RegisterStatusMonitor(Services& services, bool startedByService) {
    services.Add<TQX5Status>(startedByService);
    OdetteInit().RegisterInitProc("QX5MONITOR", TZazadiZAInitState::oisBeforeRegLoaded, StartAndStop({}));
}

} // namespace qx5
