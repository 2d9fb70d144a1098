/*
 * Connects the manager's hooks to the real dialogs and passes the finds of the pick-up on to the
 * manager's window. WireEngpartDialogs fills the shared table with functions that create a dialog
 * for the length of one call and translate between the dialog's types and the manager's. It has to
 * run before TMainEngpart is constructed, which reads the table to decide what to offer.
 * ListenToPickUp needs an existing window and an existing pick-up.
 */
#include "engdat/engdat_eval_pickup.h"
#include "gui/engdat/engdat_eval_viewer.h"
#include "gui/engdat/engdat_forward_dialog.h"
#include "gui/engpart/engpart_dlg2.h"
#include "gui/engpart/engpart_dlg_partner.h"
#include "gui/engpart/engpart_dlg_stamm.h"
#include "gui/engpart/engpart_main.h"
#include "gui/engpart/engpart_main_hooks.h"
#include "gui/engpart/engpart_select_anspr.h"
#include "gui/engpart/partner_menu_dlg.h"

#include <QPointer>

// The ENGPART manager's dialogs from the ENGPART and ENGDAT screens, and its part in the pick-up of received packages.

namespace qx5 {
namespace {

// The menu dialog and the manager have separate enumerations, so a new action needs a case here
// and in MenuActionOf. A value that matches no case becomes PartnerEdit.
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

// The reverse of ActionOf, used to preselect the action chosen last. Its fallback differs: a value
// outside the enumeration becomes PartnerFirst.
PartnerMenuAction MenuActionOf(EngpartPartnerAction action) {
    switch (action) {
    case EngpartPartnerAction::PartnerFirst: return PartnerMenuAction::PartnerFirst;
    case EngpartPartnerAction::Send: return PartnerMenuAction::Send;
    case EngpartPartnerAction::PartnerEdit: return PartnerMenuAction::PartnerEdit;
    case EngpartPartnerAction::LoadEngpart: return PartnerMenuAction::LoadEngpart;
    case EngpartPartnerAction::PrintOwn: return PartnerMenuAction::PrintOwn;
    case EngpartPartnerAction::PrintReceived: return PartnerMenuAction::PrintReceived;
    }
    return PartnerMenuAction::PartnerFirst;
}

} // namespace

void WireEngpartDialogs() {
    EngpartMainDialogs& dialogs = EngpartDialogs();
    // The dialog is a temporary that lives until ShowEngpartStamm returns; its result is not
    // needed here.
    dialogs.editOwnData = [](QWidget* parent) { TEngpartDlgStamm(parent).ShowEngpartStamm(); };
    dialogs.firstPartnerSetup = [](QWidget* parent, const Path& file) { TEngpartDlg2(parent).ShowEngpart2(file); };
    dialogs.editPartnerData = [](QWidget* parent, const Path& file) {
        TEngpartDlgPartner(parent).ShowEngpartPartner(file);
    };
    dialogs.selectContacts = [](QWidget* parent, const engpart::Absender& own,
                                const engpart::Empfaenger& partner) -> std::optional<engpart::EngpartContacts> {
        const std::optional<ContactChoice> choice = TSelectAnspr(parent).Select(own.contacts, partner.contacts);
        // No choice is handed on as an empty result, which makes the caller drop the print or
        // send.
        if (!choice)
            return std::nullopt;
        return engpart::EngpartContacts{.own = choice->own, .partner = choice->partner};
    };
    dialogs.partnerMenu = [](QWidget* parent, const std::string& name, bool& active,
                             std::optional<EngpartPartnerAction> last) -> std::optional<EngpartPartnerAction> {
        TPartnerMenuDlg menu(parent);
        menu.SetPartner(name);
        menu.SetEngpartActive(active);
        if (last)
            menu.SetAction(MenuActionOf(*last));
        const bool ok = menu.exec() == QDialog::Accepted;
        // Read back before the result is tested, so a switch changed in the menu reaches the
        // caller after Close as well as after OK.
        active = menu.EngpartActive();
        if (!ok)
            return std::nullopt;
        return ActionOf(menu.Action());
    };
    dialogs.evaluateEngdat = [](QWidget* parent, const Path& file) { ExecuteENGDATEval(file, parent); };
    dialogs.sortingSettings = [](QWidget* parent) {
        // With a pick-up present, its own forwarding object is edited. Otherwise a local one
        // serves just for this call.
        if (EngdatPickUp* pickUp = EngdatReceiving()) {
            TfmEngForward::ShowSettings(pickUp->Forward(), parent);
            return;
        }
        TEngForward forward;
        TfmEngForward::ShowSettings(forward, parent);
    };
}

void ListenToPickUp(TMainEngpart& window) {
    EngdatPickUp* pickUp = EngdatReceiving();
    // Without a pick-up at this moment nothing is registered, and a pick-up created later would
    // need another call.
    if (!pickUp)
        return;
    // The callback may outlive the window. QPointer turns null when the window is destroyed, and
    // the entries are then ignored.
    pickUp->OnPickedUp([window = QPointer(&window)](const std::vector<EngdatReceivedEntry>& entries) {
        if (!window)
            return;
        std::vector<engpart::EngpartLine> lines;
        // The list keeps its texts in ANSI, so paths and names are converted here; the manager
        // converts them back with ToUtf8 when it uses them.
        for (const EngdatReceivedEntry& entry : entries)
            lines.push_back({.isEngpart = entry.isEngpart,
                             .engdatName = ToAnsi(entry.engdatName.string()),
                             .engpartName = ToAnsi(entry.engpartName.string()),
                             .partnerName = ToAnsi(entry.partnerName),
                             .partnerID = ToAnsi(entry.partnerID)});
        window->AddReceived(lines);
    });
}

} // namespace qx5
