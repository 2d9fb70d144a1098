/*
 * Hooks SFTP into the program: one start-up step prepares settings and the partner table, and a
 * factory makes the channel handler. The start-up step is only registered here and runs later,
 * when the initialisation calls it back.
 */
#include "sftp/register.h"

#include "channels/handler_registry.h"
#include "common/backup/backup_manager.h"
#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "common/partners/partners.h"
#include "common/settings/settings.h"
#include "common/startup/odette_init.h"
#include "platform/format.h"
#include "sftp/sftp_handler.h"
#include "sftp/sftp_partner.h"
#include "sftp/sftp_settings.h"

namespace qx5 {
namespace {

void DeclareSettings() {
    auto& settings = Settings();
    settings.DefSetting(kSFTPServerEnabled);
    settings.DefSetting(kSFTPServerPort);
    settings.DefSetting(kSFTPServerTimeout);
    for (const SFTPHostKeySetting& key : kSFTPHostKeys) {
        settings.DefSetting(key.enabled);
        settings.DefSetting(key.privateKey);
    }
}

bool Start() {
    DeclareSettings();
    // The table is created only if it doesn't exist yet. If that fails, the step ends before the
    // partner and backup registrations, so neither is given a table that isn't there.
    if (!TSFTPPartner::DBExists() && !TSFTPPartner::NewDatabase()) {
        SysWatch().Error(Tr("Error creating SFTP partner data base"));
        return false;
    }
    Partners().RegisterPartnerDB<TSFTPPartner>();
    Backup().RegisterDataBase(std::string(kSFTPPartnerTable));
    return true;
}

} // namespace

void RegisterSftp(Services& /*services*/) {
    // Modes other than `INITMODE_INIT` do nothing and count as success.
    OdetteInit().RegisterInitProc("SFTP", TZazadiZAInitState::oisRegLoaded,
                                  [](InitMode mode) { return mode != InitMode::INITMODE_INIT || Start(); });
    L3Handlers().Register(TL3Type::l3tSFTP,
                          [](TMainControl& manager) { return std::make_unique<SFTPAbstractHandler>(manager); });
}

} // namespace qx5
