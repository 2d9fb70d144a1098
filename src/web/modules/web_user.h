#pragma once

#include "common/partners/partners.h"
#include "users/remote_user.h"
#include "web/session_controller.h"

namespace qx5 {

class TRequestResponse;

/// The logged-in user of a request, with what limits it.
struct WebUser {
    TRemoteUser record;
    bool limited = false; ///< sees only the partners of its groups

    /// The partners it may see.
    PartnerFilter Filter() const;
    std::vector<TPartnerInfo> VisiblePartners() const;
    /// A cursor on an enabled partner that it may see; throws 422 for "pid" otherwise.
    std::unique_ptr<TPartnerDB> Partner(std::string_view keyCode) const;
    bool MayDelete() const;
};

/// The session's user; a guest, or a user that no longer exists, is refused with 403.
WebUser SessionWebUser(TServerSessionController& sessions);

/// Whether a step's page was made for the partner that the session's send wizard has chosen last: the page names
/// its partner in "pid", and a page that names none fits. If not, the page says so, and the step is not to be taken.
bool PageFitsChosenPartner(TServerSessionController& sessions, TRequestResponse& rr);

} // namespace qx5
