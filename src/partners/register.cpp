/*
 * Wires the partner tables and our own Odette IDs into start-up, backup and the partner registry.
 */
#include "partners/register.h"

#include "common/backup/backup_manager.h"
#include "common/partners/partners.h"
#include "common/startup/odette_init.h"
#include "partners/mandant_manager.h"
#include "partners/oftp_partner_edit.h"

namespace qx5 {

void RegisterPartners(Services& services) {
    auto& ownIds = services.Add<TMandantManager>();
    // The lambda outlives this function. It refers to the manager held by `services`, not to a
    // local, so the manager must still exist when the module starts.
    OdetteInit().RegisterInitProc("MULTIMANDANT", TZazadiZAInitState::oisRegLoaded, StartAndStop([&ownIds] {
                                      Backup().RegisterFile(std::string(kMandantFile));
                                      ownIds.LoadList();
                                  }));
    Partners().RegisterPartnerDB<TOFTPPartnerRead, TOFTPPartnerEdit>();
}

void ProvidePartnerTable() {
    TOFTPPartnerBase::NewDatabase();
    Backup().RegisterDataBase(std::string(kOFTPPartnerTable));
}

} // namespace qx5
