/*
 * Hooks FTP into the program: a start-up procedure that provides the partner table, and a factory
 * for the transport handler.
 */
#include "ftp/register.h"

#include "channels/handler_registry.h"
#include "common/backup/backup_manager.h"
#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "common/partners/partners.h"
#include "common/startup/odette_init.h"
#include "ftp/ftp_handler.h"
#include "ftp/ftp_partner.h"
#include "platform/format.h"

namespace qx5 {
namespace {

// The table must exist before it is registered; if it can't be created, the error is logged and
// nothing is registered.
bool Start() {
    if (!TFTPPartner::DBExists() && !TFTPPartner::NewDatabase()) {
        SysWatch().Error(Tr("Error creating FTP partner data base"));
        return false;
    }
    Partners().RegisterPartnerDB<TFTPPartner>();
    Backup().RegisterDataBase(std::string(kFTPPartnerTable));
    return true;
}

} // namespace

void RegisterFtp(Services& /*services*/) {
    // In modes other than INITMODE_INIT the procedure reports success without touching the table.
    OdetteInit().RegisterInitProc("FTP", TZazadiZAInitState::oisRegLoaded,
                                  [](InitMode mode) { return mode != InitMode::INITMODE_INIT || Start(); });
    L3Handlers().Register(TL3Type::l3tFTP,
                          [](TMainControl& manager) { return std::make_unique<FTPAbstractHandler>(manager); });
}

} // namespace qx5
