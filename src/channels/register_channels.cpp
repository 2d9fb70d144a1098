#include "channels/register_channels.h"

#include "channels/channel_manager.h"
#include "channels/handler_registry.h"
#include "common/events/odette_interface.h"
#include "common/settings/oftp_settings.h"
#include "common/startup/odette_init.h"

namespace qx5 {
namespace {

/// The manager exists from the module's start to the end of the services; it stops at the stage `oisCloseMain`.
struct ChannelManagerHolder {
    std::unique_ptr<TChannelHandler> manager;
    ModuleRegistration module;
};

void StartManager(ChannelManagerHolder& holder) {
    auto manager = std::make_unique<TChannelHandler>(L3Handlers());
    manager->Start();
    holder.manager = std::move(manager);
    TChannelHandler& started = *holder.manager;
    holder.module = OdetteInterface().RegisterModule({
        .name = "Channel Manager",
        .OnOptionsChange = [&started] { started.SetOdetteOptions(ReadSessionOptions()); },
        .OnTimer = [&started] { started.TimerProc(); },
    });
}

void StopManager(ChannelManagerHolder& holder) {
    holder.module.ReleaseModule();
    if (holder.manager)
        holder.manager->RemoveAllChannels();
}

} // namespace

ChannelLock& ChannelProtect() {
    return Service<ChannelLock>();
}

TChannelHandler* FindChannelManager() {
    auto* holder = FindService<ChannelManagerHolder>();
    return holder ? holder->manager.get() : nullptr;
}

TChannelHandler& ChannelManager() {
    TChannelHandler* manager = FindChannelManager();
    if (!manager)
        throw std::logic_error("the channel manager has not started");
    return *manager;
}

void RegisterChannels(Services& services) {
    services.Add<ChannelLock>();
    services.Add<L3HandlerRegistry>();
    auto& holder = services.Add<ChannelManagerHolder>();
    OdetteInit().RegisterInitProc("MANAGER", TZazadiZAInitState::oisRegLoaded,
                                  StartAndStop([&holder] { StartManager(holder); }, [&holder] { StopManager(holder); }),
                                  {"QX5MONITOR", "AS2", "SFTP", "FTP"}, TZazadiZAInitState::oisCloseMain);
}

} // namespace qx5
