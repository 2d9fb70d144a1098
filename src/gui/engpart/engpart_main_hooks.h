#pragma once

#include "engdat/engpart/engpart_profile.h"
#include "engdat/engpart_send_sheet.h"

#include <functional>
#include <optional>
#include <string>

class QWidget;

// The dialogs that the ENGPART manager opens, as their screens provide them. A command whose dialog nobody provides is
// not offered.

namespace qx5 {

/// What the operator chose in the partner data administration.
enum class EngpartPartnerAction {
    PartnerFirst,  ///< "First partner setup"
    Send,          ///< "Send own data to partner"
    PartnerEdit,   ///< "Edit partner data"
    LoadEngpart,   ///< "Load EngPart from file"
    PrintOwn,      ///< "Print own data for partner"
    PrintReceived, ///< "Print received data"
};

struct EngpartMainDialogs {
    /// Edits the own base data, "$DATA$\Engpart\Engpart_own.dat".
    std::function<void(QWidget* parent)> editOwnData;
    /// The first setup of a partner's data file.
    std::function<void(QWidget* parent, const Path& file)> firstPartnerSetup;
    /// Edits a partner's data file.
    std::function<void(QWidget* parent, const Path& file)> editPartnerData;
    /// The own and the partner's contact person for a sheet; none when cancelled.
    std::function<std::optional<engpart::EngpartContacts>(QWidget* parent, const engpart::Absender& own,
                                                          const engpart::Empfaenger& partner)>
        selectContacts;
    /// The administration menu of one partner. `active` is the state of "Send engineering file(s) using EngPart",
    /// which the dialog may change however it is closed; `last` is the action chosen the time before, which the menu
    /// offers again. The chosen action after OK; none after Close.
    std::function<std::optional<EngpartPartnerAction>(QWidget* parent, const std::string& partnerName, bool& active,
                                                      std::optional<EngpartPartnerAction> last)>
        partnerMenu;
    /// Opens a received ENGDAT package in the evaluation viewer.
    std::function<void(QWidget* parent, const Path& engdatFile)> evaluateEngdat;
    /// Shows the sorting settings of received packages.
    std::function<void(QWidget* parent)> sortingSettings;
};

/// The dialogs, filled by the screens that provide them before the manager is made.
EngpartMainDialogs& EngpartDialogs();
/// Fills in the dialogs of the ENGPART and ENGDAT screens.
void WireEngpartDialogs();

class TMainEngpart;
/// Lets the manager list what the pick-up of received packages finds, for as long as it exists.
void ListenToPickUp(TMainEngpart& window);

/// What the administration of a partner's ENGPART data asks of the ENGPART manager's window.
class EngpartAdminHost {
public:
    /// The window that the administration's dialogs belong to.
    virtual QWidget* DialogOwner() = 0;
    /// Reads a partner's data sheet into the partner's data; false after a message.
    virtual bool ReadSheetForPartner(const Path& sheet, const std::string& keyCode) = 0;

protected:
    ~EngpartAdminHost() = default;
};

} // namespace qx5
