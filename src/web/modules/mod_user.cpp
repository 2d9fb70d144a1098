#include "web/modules/mod_user.h"

#include "common/oplog/sys_watch.h"
#include "foundation/login_throttle.h"
#include "platform/format.h"
#include "platform/text_match.h"
#include "users/remote_user_db.h"
#include "web/page_language.h"
#include "web/request_guard.h"

namespace qx5 {
namespace {

using enum THandlerType;
using enum TParameterContentType;

bool MayUseTheWeb(const TRemoteUser& user) {
    return user.IsMemberOf(kHTTPUsers) || user.IsMemberOf("http");
}

/// A value that the request brought and the parameter filter refused, such as a password with "€" in it.
bool Refused(const TRequestResponse& rr, std::string_view name) {
    return !rr.ReceivedParams().Get(name).empty() && rr.Param(name).empty();
}

/// A refused field is said on the form, not on an error page.
void KeepRefusedFields(const std::vector<TActionParameter>&, TRequestResponse&) {}

} // namespace

TMOD_User::TMOD_User(WebContext& context) : TServerModule(context, std::string(kModuleId)) {
    SetDefaultLayout(true);
    AddAction({"/greeting"}, htTEMPLATE, [this](TRequestResponse& rr) { return loginresult(rr); });
    AddAction({"/loginform"}, htTEMPLATE, [this](TRequestResponse& rr) { return loginform(rr); });
    AddAction(
        {"/login"}, htREDIRECT, [this](TRequestResponse& rr) { return login(rr); }, KeepRefusedFields)
        .AddParameter("user", pd_ALPHANUM, 50)
        .AddParameter("pass", pd_PASSWD, 50);
    AddAction({"/logout"}, htREDIRECT, [this](TRequestResponse& rr) { return logout(rr); });
    AddAction({"/changepw"}, htTEMPLATE, [this](TRequestResponse& rr) { return changepwform(rr); });
    AddAction(
        {"/dochangepw"}, htTEMPLATE, [this](TRequestResponse& rr) { return dochangepw(rr); }, KeepRefusedFields)
        .AddParameter("oldpw", pd_PASSWD, 50)
        .AddParameter("newpw1", pd_PASSWD, 50)
        .AddParameter("newpw2", pd_PASSWD, 50);
}

ActionResult TMOD_User::MenuXML(TRequestResponse& rr) {
    if (Sessions().GetSessionID().empty() || Sessions().isGuestSession() || GetModuleNode(rr).Child("menu"))
        return {};
    XmlNode node = GetModuleNode(rr);
    const auto entry = [&](std::string_view id, std::string_view url, std::string_view pos) {
        XmlNode menu = node.AppendElement("menu");
        SetChildText(menu, "id", id);
        SetChildText(menu, "name", GetResourceString(id, rr));
        SetChildText(menu, "url", rr.host + std::string(url));
        SetChildText(menu, "pos", pos);
        SetChildText(menu, "level", "0");
    };
    // Logging out changes something too, so its link carries the session's token.
    entry("logout",
          "/User/logout?" + std::string(kTokenParameter) + "=" + Sessions().GetSessionParameter(kTokenParameter), "99");
    entry("changepw", "/User/changepw", "98");
    return {};
}

LoginThrottle::Attempt TMOD_User::AwaitPasswordTurn(TRequestResponse& rr) {
    // Guessing costs time: a password is judged, right or wrong, only once the address's turn has come.
    LoginThrottle::Attempt attempt = ArriveForLogin(rr.remoteAddress);
    if (!attempt.Await({}, rr.loginRoom)) {
        const LoginRefusal refusal = attempt.Refusal().value_or(LoginRefusal::ListenerBusy);
        if (const std::optional<std::string> line = LoginRefusalReport(rr.loginRoom, refusal))
            SysWatch().Warning(*line);
        const std::string text = LoginRefusalText(refusal);
        rr.errNo = 503;
        throw EODHTTPException(503, text);
    }
    return attempt;
}

ActionResult TMOD_User::login(TRequestResponse& rr) {
    const auto operation = SysWatch().BeginOperation("LOGIN");
    rr.handlerType = htREDIRECT;
    const std::string name = rr.Param("user");
    const auto refuse = [&](const std::string& notice) {
        // Said on the form, which stays as it was typed, with the status that the refusal has.
        rr.AddAlert(TAlertType::atError, notice);
        GetModuleNode(rr).AppendTextElement("typeduser", name);
        rr.requestedDocument = "/user/loginform";
        rr.roleOver = true;
        return ActionResult{};
    };
    if (!Sessions().isGuestSession()) {
        const std::string current = Sessions().GetSessionUser();
        if (name.empty() && rr.ReceivedParams().Get("user").empty()) {
            rr.requestedDocument = "../";
            return {};
        }
        // An older page's form: another user is told that this browser is logged in already; the same user's
        // password is judged like any other, so that a wrong one is not taken for a right one.
        if (!SameText(name, current)) {
            rr.responseStatus = 409;
            return refuse(Format(TrPage("You are logged in as \"%s\" already. Log out first to log in as another "
                                        "user."),
                                 current));
        }
    }
    if (Refused(rr, "pass")) {
        // No password holds such a character: the user is told so on the form, and nothing is tried.
        SysWatch().Warning(Format(Tr("Rejected login attempt from user \"%s\"."), rr.Param("user")));
        return refuse(GetResourceString("pwchars", rr));
    }
    LoginThrottle::Attempt attempt = AwaitPasswordTurn(rr);
    TRemoteUserDB* users = RemoteUserDB();
    if (const auto refusal = users ? users->LoginRefusal() : std::nullopt) {
        SysWatch().Warning(Format(Tr("Rejected login attempt from user \"%s\"."), name) + " " + *refusal);
        rr.errNo = 503;
        throw EODHTTPException(503, *refusal);
    }
    const std::optional<TRemoteUser> user = users ? users->GetUser(name) : std::nullopt;
    if (!user || !user->ValidatePassword(rr.Param("pass")) || !MayUseTheWeb(*user)) {
        attempt.Failed();
        SysWatch().Warning(Format(Tr("Rejected login attempt from user \"%s\"."), name));
        rr.responseStatus = 401;
        return refuse(TrPage("Unknown user or user-password combination invalid"));
    }
    attempt.Succeeded();
    if (!Sessions().isGuestSession()) {
        rr.requestedDocument = "../"; // logged in already, as this very user
        return {};
    }
    // However often one user logs in, the sessions that the server keeps for the user stay few.
    if (!Sessions().SetSessionUserWithin(user->UserID(), Context().sessionsPerUser)) {
        const char* text = TrNoop("User \"%s\" is logged in %d times already, as often as one user may be; a session "
                                  "ends with its logout or 20 minutes after its last use.");
        SysWatch().Warning(Format(Tr(text), user->UserID(), Context().sessionsPerUser));
        rr.errNo = 403;
        throw EODHTTPException(403, Format(TrPage(text), user->UserID(), Context().sessionsPerUser));
    }
    SysWatch().Status(Format(Tr("User \"%s\" logged in."), user->UserID()));
    Sessions().getModuleSession(ModuleID())->lock()->setVar("userid", user->UserID());
    const std::string redirect = Sessions().GetSessionParameter("RedirectAfterLogin");
    if (!redirect.empty())
        rr.requestedDocument = redirect + "?" + Sessions().GetSessionParameter("RedirectAfterLoginParams");
    else
        rr.requestedDocument = "/user/greeting";
    rr.roleOver = false;
    return {};
}

ActionResult TMOD_User::logout(TRequestResponse& rr) {
    const auto operation = SysWatch().BeginOperation("LOGOUT");
    // A logout is never refused, not even from a page of an earlier login: it changes nothing but that the user is
    // out, which is what the click asks for.
    Sessions().DeregisterThread();
    rr.requestedDocument = "../";
    rr.handlerType = htREDIRECT;
    return {};
}

ActionResult TMOD_User::loginform(TRequestResponse& rr) {
    const auto operation = SysWatch().BeginOperation("LOGINFORM");
    if (Sessions().GetSessionParameter("PreviousSessionExpired") == "true") {
        rr.AddAlert(TAlertType::atError, GetResourceString("sessionexpired", rr));
        Sessions().SetSessionParameter("PreviousSessionExpired", "");
    }
    return GetTemplateStream("loginform.xsl");
}

ActionResult TMOD_User::loginresult(TRequestResponse&) {
    const auto operation = SysWatch().BeginOperation("LOGINRESULT");
    RequireUser();
    return GetTemplateStream("loginresult.xsl");
}

ActionResult TMOD_User::changepwform(TRequestResponse&) {
    const auto operation = SysWatch().BeginOperation("CHANGEPWFORM");
    RequireUser();
    return GetTemplateStream("changepw.xsl");
}

ActionResult TMOD_User::dochangepw(TRequestResponse& rr) {
    const auto operation = SysWatch().BeginOperation("DOCHANGEPW");
    RequireUser();
    RequireToken(rr);
    TRemoteUserDB* users = RemoteUserDB();
    std::optional<TRemoteUser> user = users ? users->GetUser(Sessions().GetSessionUser()) : std::nullopt;
    if (!user)
        throw EODHTTPException(403, "");
    if (Refused(rr, "oldpw") || Refused(rr, "newpw1") || Refused(rr, "newpw2")) {
        // No password holds such a character: nothing is tried, so nothing waits for a turn.
        rr.AddAlert(TAlertType::atError, GetResourceString("pwchars", rr));
        return changepwform(rr);
    }
    LoginThrottle::Attempt attempt = AwaitPasswordTurn(rr);
    if (!user->ValidatePassword(rr.Param("oldpw"))) {
        attempt.Failed();
        rr.AddAlert(TAlertType::atError, GetResourceString("pwchangerror", rr));
        return changepwform(rr);
    }
    attempt.Succeeded();
    if (rr.Param("newpw1") != rr.Param("newpw2") || rr.Param("newpw1").empty()) {
        // An empty password would let anybody in; the window refuses one alike.
        rr.AddAlert(TAlertType::atError, GetResourceString("pwmatcherror", rr));
    } else {
        user->SetPassword(rr.Param("newpw1"));
        user->Save();
        rr.AddAlert(TAlertType::atSuccess, GetResourceString("pwchangesuccess", rr));
    }
    return changepwform(rr);
}

} // namespace qx5
