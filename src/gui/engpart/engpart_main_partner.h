#pragma once

#include "engdat/engpart/engpart_profile.h"
#include "engdat/engpart_send_sheet.h"
#include "gui/engpart/engpart_main_hooks.h"
#include "partners/oftp_partner_edit.h"

#include <functional>

namespace qx5 {

/// The path of a partner's ENGPART file of this kind (".dat", ".opt", ".txt"), "$DATA$\Engpart\" + key code + kind.
/// Throws for a key code that is no bare file name.
Path EngpartPartnerFile(const std::string& keyCode, std::string_view extension);

/// The administration of one OFTP partner's ENGPART data, from the ENGPART manager: the partner is chosen, then its
/// menu offers setting up, editing, loading, printing and sending, and switches ENGPART on or off for the partner.
class EngpartPartnerAdmin {
public:
    explicit EngpartPartnerAdmin(EngpartAdminHost& window);

    /// Lets the operator choose the partner; nothing happens when that is cancelled.
    void Run();
    /// The administration of this partner.
    void RunFor(const std::string& keyCode);

    /// Chooses the sheet file for "Load EngPart from file"; none when cancelled.
    std::function<std::optional<Path>(QWidget* parent)> chooseSheet;

private:
    void Carry(EngpartPartnerAction action);
    /// Both data files and the chosen contacts; none when the choice is cancelled.
    struct Sheet {
        engpart::Absender own;
        engpart::Empfaenger partner;
        engpart::EngpartContacts contacts;
    };
    std::optional<Sheet> PrepareSheet();
    void SendFirstTime();
    void PrintOwn();
    void PrintReceived();

    EngpartAdminHost& window_;
    TOFTPPartnerEdit table_;
    std::string key_;
};

} // namespace qx5
