#include "gui/engpart/engpart_dlg2.h"
#include "gui/engpart/engpart_dlg_partner.h"
#include "gui/engpart/engpart_dlg_stamm.h"
#include "gui/engpart/engpart_main_hooks.h"
#include "gui/engpart/engpart_select_anspr.h"
#include "gui/engpart/partner_menu_dlg.h"

// The ENGPART manager's dialogs from the ENGPART screens.

namespace qx5 {
namespace {

EngpartPartnerAction ActionOf(PartnerMenuAction action) {
    switch (action) {
    case PartnerMenuAction::PartnerFirst: return EngpartPartnerAction::PartnerFirst;
    case PartnerMenuAction::Send: return EngpartPartnerAction::Send;
    case PartnerMenuAction::PartnerEdit: return EngpartPartnerAction::PartnerEdit;
    case PartnerMenuAction::LoadEngpart: return EngpartPartnerAction::LoadEngpart;
    case PartnerMenuAction::PrintOwn: return EngpartPartnerAction::PrintOwn;
    case PartnerMenuAction::PrintReceived: return EngpartPartnerAction::PrintReceived;
    }
    return EngpartPartnerAction::PartnerEdit;
}

} // namespace

void WireEngpartDialogs() {
    EngpartMainDialogs& dialogs = EngpartDialogs();
    dialogs.editOwnData = [](QWidget* parent) { TEngpartDlgStamm(parent).ShowEngpartStamm(); };
    dialogs.firstPartnerSetup = [](QWidget* parent, const Path& file) { TEngpartDlg2(parent).ShowEngpart2(file); };
    dialogs.editPartnerData = [](QWidget* parent, const Path& file) {
        TEngpartDlgPartner(parent).ShowEngpartPartner(file);
    };
    dialogs.selectContacts = [](QWidget* parent, const engpart::Absender& own,
                                const engpart::Empfaenger& partner) -> std::optional<engpart::EngpartContacts> {
        const std::optional<ContactChoice> choice = TSelectAnspr(parent).Select(own.contacts, partner.contacts);
        if (!choice)
            return std::nullopt;
        return engpart::EngpartContacts{.own = choice->own, .partner = choice->partner};
    };
    dialogs.partnerMenu = [](QWidget* parent, const std::string& name,
                             bool& active) -> std::optional<EngpartPartnerAction> {
        TPartnerMenuDlg menu(parent);
        menu.SetPartner(name);
        menu.SetEngpartActive(active);
        const bool ok = menu.exec() == QDialog::Accepted;
        active = menu.EngpartActive();
        if (!ok)
            return std::nullopt;
        return ActionOf(menu.Action());
    };
}

} // namespace qx5
