#include "web/modules/web_user.h"

#include "platform/format.h"
#include "users/remote_user_db.h"
#include "web/page_language.h"
#include "web/request_response.h"

namespace qx5 {

PartnerFilter WebUser::Filter() const {
    PartnerFilter filter;
    if (limited)
        filter.userGroups = record.Groups();
    return filter;
}

std::vector<TPartnerInfo> WebUser::VisiblePartners() const {
    return Partners().GetPartners(Filter());
}

std::unique_ptr<TPartnerDB> WebUser::Partner(std::string_view keyCode) const {
    std::unique_ptr<TPartnerDB> partner;
    if (keyCode.empty() || !Partners().UpdatePartnerInstance(partner, keyCode, Filter()) || !partner ||
        !partner->GetEnabled())
        throw EInvalidParameterValue("pid", keyCode);
    return partner;
}

bool WebUser::MayDelete() const {
    TRemoteUserDB* users = RemoteUserDB();
    if (!users)
        return false;
    for (const std::string& gid : record.Groups()) {
        if (const std::optional<TRemoteUserGroup> group = users->GetGroup(gid);
            group && group->Has(GroupRight::RightsDelete))
            return true;
    }
    return false;
}

WebUser SessionWebUser(TServerSessionController& sessions) {
    if (sessions.GetSessionID().empty() || sessions.isGuestSession())
        throw EODHTTPException(403, "");
    TRemoteUserDB* users = RemoteUserDB();
    std::optional<TRemoteUser> user = users ? users->GetUser(sessions.GetSessionUser()) : std::nullopt;
    // A user deleted while logged in has no record, and so no limit: such a session is refused.
    if (!user)
        throw EODHTTPException(403, "");
    const bool limited = user->GetLimitedPartners();
    return {std::move(*user), limited};
}

bool PageFitsChosenPartner(TServerSessionController& sessions, TRequestResponse& rr) {
    // The choice is the session's, and two pages of it may have chosen two partners: a step of a page that was
    // made for another partner than the one chosen last would act for a partner that the page does not show.
    const std::string page = rr.Param("pid");
    std::string chosen;
    std::string chosenName;
    {
        auto area = sessions.getModuleSession("/odette")->lock();
        chosen = area->getVar("pselect");
        chosenName = area->getVar("currentpartner");
    }
    if (page.empty() || page == chosen)
        return true;
    std::string pageName = page;
    try {
        pageName = SessionWebUser(sessions).Partner(page)->GetName();
    } catch (const std::exception&) {
        // a partner that the user may no longer see is named by its key
    }
    rr.AddAlert(TAlertType::atWarning,
                Format(TrPage("This page was made for partner \"%s\", but another page has chosen partner \"%s\" "
                              "since. Nothing was done: the page now shows partner \"%s\"."),
                       pageName, chosenName, chosenName));
    return false;
}

} // namespace qx5
