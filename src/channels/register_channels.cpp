#include "channels/register_channels.h"

#include "channels/channel_manager.h"
#include "channels/handler_registry.h"
#include "channels/incoming_file.h"
#include "common/backup/backup_manager.h"
#include "common/errors/fault_report.h"
#include "common/events/odette_interface.h"
#include "common/folders/dir_manager.h"
#include "common/global_lock.h"
#include "common/oplog/sys_watch.h"
#include "common/partners/partners.h"
#include "common/settings/oftp_settings.h"
#include "common/startup/odette_init.h"
#include "common/trace/debug_manager.h"
#include "common/transfer/file_numbers.h"
#include "foundation/text.h"
#include "jobs/eerp/eerp_manager.h"
#include "partners/oftp_partner_read.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/system_info.h"

#include <set>

namespace qx5 {
namespace {

/// The manager exists from the module's start to the end of the services; it stops at the stage `oisCloseMain`.
struct ChannelManagerHolder {
    std::unique_ptr<TChannelHandler> manager;
    ModuleRegistration module;
};

void RegisterBackupItems() {
    Backup().RegisterExternalBackup(TBackupType::btManualAndDaily,
                                    {"DebugAS2.txt", "DebugISDN.txt", "DebugTCPIP.txt", "DebugTLS.txt"},
                                    [](const AddToBackup& add) { DebugManager().BackupProc(add); });
    // No file number is handed out while the counter is copied.
    Backup().RegisterFile(
        std::string(kFileNumberFile), TBackupType::btAll,
        {.OnStartBackup = [] { SafeGlobalResources().lock(); }, .OnEndBackup = [] { SafeGlobalResources().unlock(); }});
}

/// ISDN needs a CAPI 2.0 controller; without one the manager has no ISDN handler, and the listener is shown as
/// disabled. Why it is missing has been logged as CAPI was looked for.
void ReportIsdnDisabled(TChannelHandler& manager) {
    if (manager.Handler(TL3Type::l3tISDN))
        return;
    OdetteInterface().ListenStateChanged(TL3Type::l3tISDN, TListenState::lsDisabled,
                                         Tr("OFTP/ISDN disabled as no CAPI was found on system."), 0, 0);
}

/// A reception that a crash or a kill cut off leaves its data under a hidden name, which only a parked restart could
/// have kept. Before any line runs, nothing else writes there.
void RemoveCutOffPartnerReceptions() try {
    TOFTPPartnerRead partner;
    for (bool more = partner.GetFirstSet(); more; more = partner.GetNextSet()) {
        if (Trim(partner.GetDirIncoming()).empty())
            continue;
        for (const Path& file : RemoveCutOffReceptions(DirMan().Decode(partner.GetDirIncoming())))
            SysWatch().Hint(
                Format(Tr("Removed \"%s\", the data of a reception that the end of the program cut off."), file));
    }
} catch (const std::exception& error) {
    LogFault(error, Format("[%s] %s %s", GradeTag(error), error.what(),
                           Tr("Data of receptions that were cut off may remain; they are looked for again at the next "
                              "start.")));
}

/// A kill while a file of an outgoing folder was written durably (its flags, the register of "sent") leaves the
/// temporary file behind, whatever the partner's transport. A job's preparation may be writing there already, so only
/// what an earlier run left goes.
void RemoveLeftOutgoingTemporaries() try {
    const SystemTime started = ProcessStartTime();
    std::set<Path> outgoing;
    Partners().ForEachPartnerRecord([&](const TPartnerDB& partner) {
        if (!Trim(partner.GetDirOutgoing()).empty())
            outgoing.insert(DirMan().Decode(partner.GetDirOutgoing()));
    });
    for (const Path& out : outgoing)
        for (const Path& folder : {out, out / kSentFolder, out / kOutgoingBackupFolder})
            for (const Path& file : RemoveLeftTemporaries(folder, started))
                SysWatch().Hint(Format(Tr("Removed \"%s\", a temporary file that the end of the program left."), file));
} catch (const std::exception& error) {
    LogFault(error, Format("[%s] %s", GradeTag(error), error.what()));
}

/// The receipt queue gets a spare from each reception; other writers store receipts there meanwhile, so only spares
/// are removed. They are empty, and were never more than names.
void RemoveLeftReceiptSpares() try {
    const TEERPManager& queue = EERPManager();
    queue.ChangeQueueFolder([&] { RemoveLeftSpares(queue.QueueFolder()); });
} catch (const std::exception& error) {
    LogFault(error, Format("[%s] %s", GradeTag(error), error.what()));
}

void StartManager(ChannelManagerHolder& holder) {
    RemoveCutOffPartnerReceptions();
    RemoveLeftOutgoingTemporaries();
    RemoveLeftReceiptSpares();
    auto manager = std::make_unique<TChannelHandler>(L3Handlers());
    manager->Start();
    ReportIsdnDisabled(*manager);
    holder.manager = std::move(manager);
    RegisterBackupItems();
    TChannelHandler& started = *holder.manager;
    holder.module = OdetteInterface().RegisterModule({
        .name = "Channel Manager",
        .OnOptionsChange = [&started] { started.SetOdetteOptions(ReadSessionOptions()); },
        .OnTimer = [&started] { started.TimerProc(); },
    });
}

void StopManager(ChannelManagerHolder& holder) {
    holder.module.ReleaseModule();
    if (!holder.manager)
        return;
    holder.manager->RemoveAllChannels();
    // A thread left behind still uses the manager, which must therefore outlive the program.
    if (holder.manager->Abandoned())
        static_cast<void>(holder.manager.release());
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
