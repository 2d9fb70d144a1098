/*
 * Turns one web request into one answer. OnCommandGet is the way in: a static path is served
 * straight from the web root, while other paths get a TRequestResponse from CreateRR, which
 * HandleRequest passes to the module's action until no handler asks for another round. Failures
 * travel as exceptions to OnCommandGet, which turns them into a redirect, an error page made by
 * the same HandleRequest, or a bare 500 text. State that outlives the request, such as the
 * language, the target after a login and the stale page mark, is kept in session parameters. The
 * steps after the handlers depend on what these left behind: caching header, new session id,
 * redirect, end of the session.
 */
#include "web/dispatcher.h"

#include "common/oplog/sys_watch.h"
#include "foundation/login_throttle.h"
#include "foundation/text.h"
#include "platform/encoding.h"
#include "platform/format.h"
#include "platform/text_match.h"
#include "users/remote_user_db.h"
#include "web/page_language.h"
#include "web/request_guard.h"
#include "web/static_files.h"
#include "web/template_processor.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace qx5 {
namespace {

/// Whether a "Content-Type" value names that media type, whatever its case and its parameters (RFC 9110, 8.3.1).
bool IsMediaType(std::string_view contentType, std::string_view type) {
    // Without a ";" find gives npos and substr keeps the whole value. "Text/HTML; charset=utf-8"
    // is cut to "Text/HTML" before the comparison.
    return SameText(raw_text::Trim(contentType.substr(0, contentType.find(';'))), type);
}

/// Adds "name=value" lines split at any of `separators`.
void AddLines(RequestParams& params, std::string_view text, std::string_view separators) {
    // Each round cuts one line off the front of the view, so nothing is copied until a name or a
    // value is stored. With the separators "&;" the text "a=1&&b=x=y;c" adds a="1", b="x=y" and
    // c="".
    while (!text.empty()) {
        const std::size_t end = text.find_first_of(separators);
        const std::string_view line = text.substr(0, end);
        // After the last line the view has to become empty by hand: end is npos there, and npos +
        // 1 wraps to 0, which would start the same text again without end.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty())
            continue;
        // Only the first "=" divides, so a value may contain more of them. Without any, the name
        // is the whole line, because substr(0, npos) takes everything.
        const std::size_t equals = line.find('=');
        params.Add(std::string(line.substr(0, equals)),
                   equals == std::string_view::npos ? std::string() : std::string(line.substr(equals + 1)));
    }
}

/// The languages of an "Accept-Language" header, best first (RFC 9110, 12.5.4).
std::string PreferredLanguage(std::string_view header) {
    struct Entry {
        std::string language;
        double weight;
    };
    std::vector<Entry> entries;
    for (const std::string& item : ParseCommaText(std::string(header))) {
        const std::size_t semicolon = item.find(';');
        // The name ends at the region or at the parameters, whichever comes first: "de-AT;q=0.8"
        // gives "de". If neither is there, both positions are npos and the whole item stays.
        std::string language = item.substr(0, std::min(semicolon, item.find('-')));
        language = Trim(language);
        // An entry without "q=" counts in full, as the header's rules have it.
        double weight = 1;
        if (const std::size_t q = item.find("q="); q != std::string::npos) {
            // When the digits reach the end of the item, find_first_not_of gives npos; the count
            // is then still far larger than the rest of the item, and substr stops at its end.
            const std::string digits = item.substr(q + 2, item.find_first_not_of("0123456789.", q + 2) - q - 2);
            char* end = nullptr;
            weight = std::strtod(digits.c_str(), &end);
            // The number must use up all the digits and points: for "0.8.1" strtod stops after
            // "0.8", so the entry gets -1 and sorts behind even a weight of 0.
            if (digits.empty() || end != digits.c_str() + digits.size())
                weight = -1; // not a number: such an entry comes last
        }
        entries.push_back({language, weight});
    }
    // The sort must be stable, since entries of equal weight keep the order of the header: in
    // "en,de" both weigh 1 and "en" wins.
    std::ranges::stable_sort(entries, std::greater<>(), &Entry::weight);
    for (const Entry& entry : entries) {
        // Languages that the pages do not have are passed over, however high they stand:
        // "fr,en;q=0.5,de;q=0.8" is sorted to fr, de, en and gives "de".
        if (entry.language == "de" || entry.language == "en")
            return entry.language;
    }
    return "en";
}

} // namespace

std::string SafeLocation(std::string_view target) {
    std::string result;
    for (const char c : target) {
        // Where char is signed, a byte such as 0xC3 would be a negative number and would not print
        // as two hex digits; as an unsigned one it becomes "%C3".
        const auto byte = static_cast<unsigned char>(c);
        // A "%" is left as it is, so a target that is already encoded is not encoded twice:
        // "/a%20b" stays, and "/a b" becomes the same. A line break turns into "%0D%0A" and cannot
        // begin a new header line.
        if (byte <= 0x20 || byte >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\')
            result += Format("%%%02X", byte);
        else
            result += c;
    }
    return result;
}

std::string HtmlEscape(std::string_view text) {
    // The text is read once, character by character, and the entities go to a separate result, so
    // the "&" of an entity is never escaped again.
    std::string result;
    for (const char c : text) {
        switch (c) {
        case '&': result += "&amp;"; break;
        case '<': result += "&lt;"; break;
        case '>': result += "&gt;"; break;
        case '"': result += "&quot;"; break;
        case '\'': result += "&#39;"; break;
        default: result += c;
        }
    }
    return result;
}

TWebDispatcher::TWebDispatcher(WebContext& context, HttpSessionList& httpSessions, Config config)
    : context_(context), httpSessions_(httpSessions), config_(std::move(config)),
      pages_(std::thread::hardware_concurrency()) {}

// Gathers the request in the form the actions work with. Form fields are added before those of the
// query, into one list of parameters, and the values stay percent-encoded here.
TRequestResponse TWebDispatcher::CreateRR(const WebRequest& request) const {
    TRequestResponse rr;
    rr.host = (config_.useHttps ? "https://" : "http://") + request.Host();
    rr.remoteAddress = request.remoteIp;
    rr.loginRoom = request.loginRoom;
    rr.requestedDocument = LowerCase(request.document);
    rr.requestCommand = request.method;
    rr.requestContentType = request.Header("Content-Type");
    rr.clientAcceptEncoding = request.Header("Accept-Encoding");
    RequestParams params;
    // The "+" becomes "%20" and not a plain blank because the values are still encoded at this
    // point. A real plus sign arrives as "%2B" and is not touched.
    if (IsMediaType(rr.requestContentType, "application/x-www-form-urlencoded")) {
        // In a form body a "+" is a blank (HTML 4.01, 17.13.4.1); in the query it stays what it is.
        AddLines(params, ReplaceAll(request.formParams, "+", "%20"), "&");
    } else {
        AddLines(params, request.formParams, "\r\n");
    }
    // Line breaks in the query divide parameters just as ";" does. The pair "\r\n" is replaced
    // first, as otherwise its "\r" would stay at the end of the value before it.
    const std::string query = ReplaceAll(ReplaceAll(request.query, "\r\n", ";"), "\n", ";");
    AddLines(params, query, "&;");
    // The raw text of both sources, joined by "&" only if both have something: "a=1" and "b=2"
    // give "a=1&b=2", and a query alone stands without a leading "&".
    std::string unparsed = request.formParams;
    if (!request.query.empty())
        unparsed += (unparsed.empty() ? "" : "&") + request.query;
    rr.requestParamsUnparsed = std::move(unparsed);
    rr.SetReceivedParams(std::move(params));
    return rr;
}

// Passes only if the user exists, belongs to one of the two groups and has the right password,
// tested in that order. Each refusal of given credentials returns false, and the caller answers it
// with 401.
bool TWebDispatcher::BasicAuthPasses(const WebRequest& request) const {
    if (!request.basicAuth)
        return false;
    // Guessing costs time: the credentials are judged, right or wrong, only once the address's turn has come.
    LoginThrottle::Attempt login = ArriveForLogin(request.remoteIp);
    // No turn was given, so the credentials were not looked at and the attempt is not marked as
    // failed. A line is logged only when LoginRefusalReport has one to give.
    if (!login.Await({}, request.loginRoom)) {
        if (const std::optional<std::string> line =
                LoginRefusalReport(request.loginRoom, login.Refusal().value_or(LoginRefusal::ListenerBusy)))
            SysWatch().Warning(Format(Tr("Rejected basic auth from user \"%s\"."), request.basicAuth->first) + " " +
                               *line);
        return false;
    }
    TRemoteUserDB* users = RemoteUserDB();
    // The user database itself may refuse logins. That says nothing about the password, so here
    // too neither Failed nor Succeeded is called.
    if (const auto refusal = users ? users->LoginRefusal() : std::nullopt) {
        SysWatch().Warning(Format(Tr("Rejected basic auth from user \"%s\"."), request.basicAuth->first) + " " +
                           *refusal);
        return false;
    }
    // Without a user database there is no user, and the attempt ends as a failed one.
    const std::optional<TRemoteUser> user = users ? users->GetUser(request.basicAuth->first) : std::nullopt;
    const bool passes = user && (user->IsMemberOf(kHTTPUsers) || user->IsMemberOf("http")) &&
                        user->ValidatePassword(request.basicAuth->second);
    if (!passes) {
        login.Failed();
        SysWatch().Warning(Format(Tr("Rejected basic auth from user \"%s\"."), request.basicAuth->first));
    } else {
        login.Succeeded();
    }
    return passes;
}

// Settles the session's language once, from the cookie or else from the browser's header; a
// session that has one keeps it. TakeAskedLanguage runs after this and may replace the choice.
void TWebDispatcher::ChooseLanguage(const WebRequest& request) const {
    TServerSessionController& sessions = context_.sessions;
    if (!sessions.GetSessionParameter("lang").empty())
        return;
    for (const auto& [name, value] : request.cookies) {
        if (name != kLanguageCookie)
            continue;
        // The cookie holds "lang:de", as TakeAskedLanguage writes it. With ":" turned into "=" the
        // entry reads "lang=de", and the text from position 5 on is "de"; an entry with nothing
        // after the "=" is skipped.
        for (const std::string& entry : ParseCommaText(ReplaceAll(value, ":", "="))) {
            if (entry.starts_with("lang=") && entry.size() > 5)
                sessions.SetSessionParameter("lang", entry.substr(5));
        }
    }
    if (sessions.GetSessionParameter("lang").empty())
        sessions.SetSessionParameter("lang", PreferredLanguage(request.Header("Accept-Language")));
}

void TWebDispatcher::TakeAskedLanguage(const TRequestResponse& rr, WebResponse& response) const {
    TServerSessionController& sessions = context_.sessions;
    const std::string lang = rr.ReceivedParams().Get("lang");
    if (lang != "de" && lang != "en")
        return;
    // The comparison has to come before the session takes the new value, or the two would always
    // be equal and the cookie would never be sent.
    if (sessions.GetSessionParameter("lang") != lang)
        response.SetHeader("Set-Cookie",
                           std::string(kLanguageCookie) + "=lang:" + lang + "; Path=/; HttpOnly; SameSite=Lax");
    sessions.SetSessionParameter("lang", lang);
    PageLanguage::Switch(lang);
}

// Leaves in the session where to go after the login, then marks the answer as a redirect to the
// login form. It needs a session to store this in, which its caller checks.
void TWebDispatcher::LoginRedirect(const WebRequest& request, TRequestResponse& rr) const {
    TServerSessionController& sessions = context_.sessions;
    const std::string current = sessions.GetSessionID();
    for (const auto& [name, value] : request.cookies) {
        // The browser still sends the id of a session other than the present one, so its earlier
        // session is gone; this is noted in the new one.
        if (name == kSessionCookie && value != current)
            sessions.SetSessionParameter("PreviousSessionExpired", "true");
    }
    // After the login the browser asks for the page again. A request that changed something is not made again as
    // a "GET", which would do something else or nothing: the login leads to the page that sent it.
    if (request.method == "GET" || request.method == "HEAD") {
        sessions.SetSessionParameter("RedirectAfterLogin", PercentEncode(request.document, "/"));
        sessions.SetSessionParameter("RedirectAfterLoginParams", request.query);
    } else {
        // Without a usable page in "Referer" both parameters are set to empty texts, so that a
        // target from an earlier redirect does not remain.
        const std::optional<PageAddress> page = RefererPage(request.Header("Referer"), OwnHost(request));
        sessions.SetSessionParameter("RedirectAfterLogin", page ? page->path : std::string());
        sessions.SetSessionParameter("RedirectAfterLoginParams", page ? page->query : std::string());
    }
    rr.requestedDocument = "/user/loginform";
    rr.handlerType = THandlerType::htREDIRECT;
}

void TWebDispatcher::ReloadStalePage(const WebRequest& request, TRequestResponse& rr) const {
    // The page that sent the request is shown again, as the session has it now; a page that cannot be named, or
    // one that would only send the same request again, gives way to the start page.
    const std::optional<PageAddress> page = RefererPage(request.Header("Referer"), OwnHost(request));
    // Only a GET can repeat itself through the redirect. A POST whose form stands at the same
    // address is therefore sent back to that page and not to the start page.
    const bool again = page && request.method == "GET" && SameText(page->path, request.uri);
    rr.requestedDocument = page && !again ? page->path + (page->query.empty() ? "" : "?" + page->query) : "/";
    rr.handlerType = THandlerType::htREDIRECT;
    // The mark waits in the session for the next page that is built: AppendSession turns it into a
    // warning and clears it.
    context_.sessions.SetSessionParameter(kStalePageParameter, "true");
}

std::string TWebDispatcher::OwnHost(const WebRequest& request) const {
    // The scheme comes from the configuration and not from the request. The same form is used to
    // judge "Origin" and "Referer", so both are measured against one address.
    return (config_.useHttps ? "https://" : "http://") + request.Host();
}

// Turns the failed request into a GET for "/error/page" and dispatches it like any other. That can
// throw as well, so the callers in OnCommandGet catch once more and then answer with plain text.
void TWebDispatcher::ErrorPage(TRequestResponse& rr, WebResponse& response, int code, const std::string& text) {
    // The text goes in as the filter expects a parameter: encoded, so that it arrives as it stands.
    RequestParams params;
    params.Add("errtext", PercentEncode(text));
    rr.SetReceivedParams(std::move(params));
    rr.errNo = code;
    // A type of htREDIRECT left by the failed handler must not survive, since the end of
    // OnCommandGet would make a 302 of the error.
    rr.handlerType = THandlerType::htTEMPLATE;
    rr.requestCommand = "GET";
    rr.requestedDocument = "/error/page";
    rr.roleOver = false;
    // Whatever the failed handler had already put into the answer is dropped before the error page
    // is made.
    response.stream = {};
    response.body.clear();
    HandleRequest(rr, response);
    response.status = code;
}

void TWebDispatcher::OnCommandGet(const WebRequest& request, WebResponse& response) {
    TServerSessionController& sessions = context_.sessions;
    // Read before anything is handled: after the handlers, an empty name here together with a
    // session that is no longer a guest's shows that this request was the login.
    const std::string user = sessions.GetSessionUser();
    SysWatch().Status(Format("<%s> %s / %s", user.empty() ? Tr("anonymous") : user,
                             request.method + " " + request.uri + " " + request.version, request.Header("User-Agent")));
    const PageLanguage page(sessions.GetSessionParameter("lang"));
    // Stays empty for static files, which need no parameters. The handlers below therefore create
    // it where it is missing, and keep one that already carries the request's state.
    std::optional<TRequestResponse> rr;
    try {
        // Troubles found before the dispatch are thrown inside the try, so they take the same way
        // as failures of the handlers, and no action runs.
        if (request.stalePage)
            throw EStalePage();
        if (request.bodyError)
            throw *request.bodyError;
        const std::string path = LowerCase(request.document);
        const THandlerType type = context_.modules.GetHandlerType(path);
        if (type == THandlerType::htDIRECTSERVE) {
            try {
                ServeStaticFile(config_.wwwRoot, path, request, response);
            } catch (const EODHTTPException& error) {
                if (error.ResponseNo() != 404 || sessions.GetSessionID().empty())
                    throw;
                // A missing file's page, too, is in the reader's language and follows the language links of its
                // frame, also before a login.
                ChooseLanguage(request);
                PageLanguage::Switch(sessions.GetSessionParameter("lang"));
                rr.emplace(CreateRR(request));
                TakeAskedLanguage(*rr, response);
                // Thrown from within the inner handler, it goes on to the handlers of the outer
                // try. They find rr filled and the language chosen, and build the page from these.
                throw EResourceNotFound(path);
            }
        } else {
            // Only a guest is asked for credentials; a session that is already logged in reaches
            // such a module without them.
            const bool basicAuth =
                context_.modules.GetLoginType(path) == TLoginType::ltBasicAuth && sessions.isGuestSession();
            if (basicAuth && !BasicAuthPasses(request)) {
                response.status = 401;
                response.authRealm = std::string(kBasicAuthRealm);
                response.contentType = "text/html";
                response.body = "<HTML><BODY><B>401 Unauthorized</B></BODY></HTML>";
                return;
            }
            response.SetHeader("P3P", "CP=\"CAO PSA OUR\"");
            // Stands before the language steps and the dispatch, so a refused request changes no
            // session parameter and runs no action.
            RefuseOtherSites(request);
            ChooseLanguage(request);
            PageLanguage::Switch(sessions.GetSessionParameter("lang"));
            rr.emplace(CreateRR(request));
            if (basicAuth)
                rr->basicAuthUser = request.basicAuth->first;
            TakeAskedLanguage(*rr, response);
            HandleRequest(*rr, response);
            // A status of 0 means that the action has set none, and the answer keeps its own.
            if (rr->responseStatus != 0)
                response.status = rr->responseStatus;
        }
    } catch (const EStalePage&) {
        SysWatch().Status(
            Format(Tr("\"%s\" came from a page of an earlier login: the page is shown afresh."), request.uri));
        if (!rr)
            rr.emplace(CreateRR(request));
        ReloadStalePage(request, *rr);
    } catch (const ESimpleResponseException& error) {
        response.status = 500;
        response.contentType = "text/html; charset=ISO-8859-1";
        const AnsiString text = ToAnsi(HtmlEscape(error.what()));
        response.body.assign(text.begin(), text.end());
        response.stream = {};
    } catch (const EODHTTPException& error) {
        if (!rr)
            rr.emplace(CreateRR(request));
        try {
            // A 403 without a text says that a login is needed; one with a text, that even a login would not do.
            if (error.ResponseNo() == 403 && *error.what() == '\0' && !sessions.GetSessionID().empty()) {
                LoginRedirect(request, *rr);
            } else {
                ErrorPage(*rr, response, error.ResponseNo(), error.what());
            }
        } catch (const std::exception& failed) {
            response.status = 500;
            response.contentType = "text/html";
            response.body = HtmlEscape(failed.what());
            response.stream = {};
        }
    } catch (const std::exception& error) {
        SysWatch().Error(Format(Tr("Error in web request \"%s\": %s"), request.uri, error.what()));
        if (!rr)
            rr.emplace(CreateRR(request));
        try {
            ErrorPage(*rr, response, 500, error.what());
        } catch (const std::exception& failed) {
            response.status = 500;
            response.contentType = "text/html";
            response.body = HtmlEscape(failed.what());
            response.stream = {};
        }
    }
    // A page is made for its session and for the moment: kept in no cache, it cannot be shown again after a logout.
    if (!response.stream && !response.body.empty() && response.contentType.starts_with("text/"))
        response.SetHeader("Cache-Control", "no-store");
    // Runs after the dispatch, when the login has taken place, and before the answer leaves, which
    // has to carry the new id.
    if (user.empty() && !sessions.GetSessionID().empty() && !sessions.isGuestSession())
        RenewSession(request, response);
    // Reached by redirects of actions as well as by LoginRedirect and ReloadStalePage: all of them
    // leave the target in requestedDocument, and the header is written only here.
    if (rr && rr->handlerType == THandlerType::htREDIRECT) {
        response.status = 302;
        response.location = SafeLocation(rr->requestedDocument);
    }
    if (sessions.GetSessionID().empty())
        response.closeSession = true; // a logout left its session
}

void TWebDispatcher::RefuseOtherSites(const WebRequest& request) const {
    const std::string origin = request.Header("Origin");
    if (OriginAllowed(origin, OwnHost(request)))
        return;
    SysWatch().Warning(Format(Tr("Refused a request to \"%s\" from another site (%s)."), request.uri, origin));
    // The text matters: with an empty one OnCommandGet would take this 403 for a missing login and
    // send the browser to the login form.
    throw EODHTTPException(403, TrPage("The request did not come from a page of this server."));
}

void TWebDispatcher::RenewSession(const WebRequest& request, WebResponse& response) {
    // A new id at the login, so that an id that someone else knew before it is worth nothing after it.
    TServerSessionController& sessions = context_.sessions;
    const std::string old = sessions.GetSessionID();
    // The order counts: the list of HTTP sessions gives out the new id first, then the session's
    // data moves from the old id to it, and last the token is replaced, so that one known before
    // the login no longer fits.
    response.renewedSessionId = httpSessions_.Renew(old, request.remoteIp);
    sessions.RenameSession(old, response.renewedSessionId);
    sessions.SetSessionParameter(kTokenParameter, NewRequestToken());
}

// Adds to the page's XML what the session contributes: the warning about a stale page, the timeout
// for users who are logged in, and the session's own data. Without a session nothing is added.
void TWebDispatcher::AppendSession(TRequestResponse& rr) {
    TServerSessionController& sessions = context_.sessions;
    if (sessions.GetSessionID().empty())
        return;
    if (sessions.GetSessionParameter(kStalePageParameter) == "true") {
        // Cleared as soon as it is read, so the warning appears on one page only.
        sessions.SetSessionParameter(kStalePageParameter, "");
        rr.AddAlert(TAlertType::atWarning,
                    TrPage("The page was out of date: it belonged to an earlier login, so nothing was done. It has "
                           "been loaded afresh; please try again."));
    }
    if (!sessions.isGuestSession()) {
        XmlNode session = rr.Root().Child("session");
        if (!session)
            session = rr.Root().AppendElement("session");
        // The page is told ten seconds more than the session lasts: a timeout of 20 minutes
        // becomes 1210.
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(context_.sessionTimeOut).count() + 10;
        SetChildText(session, "timeout", std::to_string(seconds));
    }
    sessions.getSessionXML(rr.Root());
}

// Makes a page in two stages: the action's layout is expanded to a style sheet, which then
// transforms the XML data collected in rr. The action fills rr during its call, so it has to run
// before the transformation.
void TWebDispatcher::AnswerTemplate(TRequestResponse& rr, WebResponse& response, std::string_view path) {
    std::string query(path);
    TModuleController::Lease module = context_.modules.GetModule(query, true);
    if (!module)
        throw EResourceNotFound(path);
    const TActionDescriptor* action = module->GetActionDesc(query);
    if (!action)
        throw EResourceNotFound(path);
    ActionResult layout;
    // The default layout is used only if both the module and the action agree; the action is then
    // not called here.
    if (module->UsesDefaultLayout() && action->UseModuleDefaultLayout()) {
        layout = context_.modules.DefaultLayout();
    } else {
        action->FilterActionParameters(rr);
        layout = action->Call(rr);
    }
    // The module is let go before the wait for a place, so a request standing in the queue does
    // not hold it. The turn comes after the call, so an action that waits takes no place from
    // other pages.
    module.Release();
    const TurnGate::Turn turn(pages_);
    const std::string xsl = TTemplateProcessor(context_, context_.modules).Parse(std::move(layout), rr);
    // The request goes to another document, so no body is made. Leaving before AppendSession
    // matters: it would use up the stale page mark for a page that is not shown.
    if (rr.roleOver)
        return;
    AppendSession(rr);
    // The lambda lets the lease be const while the try covers only the fetching of the sheet.
    // Errors of the transformation itself are not given this text and pass on as they are.
    const XslCache::Lease sheet = [&] {
        try {
            return sheets_.Get(xsl);
        } catch (const EXmlError& error) {
            throw EODHTTPException(
                500,
                Format(Tr("An error occurred during XSL transformation\r\nreason: %s\r\nsrc: %s"), error.what(), xsl));
        }
    }();
    response.body = sheet.Transform(rr.XMLData());
    response.stream = {};
    response.contentType = "text/html; charset=utf-8";
}

// Each round looks up the handler type anew, because an action may have changed requestedDocument
// before it set roleOver. An unknown module or action ends the loop with EResourceNotFound.
void TWebDispatcher::HandleRequest(TRequestResponse& rr, WebResponse& response) {
    int dispatches = 0;
    do {
        // The first dispatch counts as well: with a limit of 8, rounds 1 to 8 run and the ninth
        // throws, which stops actions that pass a request back and forth.
        if (++dispatches > kMaxRedispatch)
            throw EODHTTPException(500, TrPage("The request was passed on too often."));
        const std::string path = LowerCase(rr.requestedDocument);
        // Reset in every round, so that only an action which asks for it now leads to another one.
        rr.roleOver = false;
        rr.handlerType = context_.modules.GetHandlerType(path);
        std::string query = path;
        switch (rr.handlerType) {
        case THandlerType::htTEMPLATE: AnswerTemplate(rr, response, path); break;
        case THandlerType::htXML: {
            TModuleController::Lease module = context_.modules.GetModule(query, true);
            const TActionDescriptor* action = module ? module->GetActionDesc(query) : nullptr;
            if (!action)
                throw EResourceNotFound(path);
            action->FilterActionParameters(rr);
            // The result of the call is not used: the answer is the XML data that the action has
            // put into rr.
            action->Call(rr);
            module.Release();
            const Bytes xml = rr.XMLData().ToXml();
            response.body.assign(xml.begin(), xml.end());
            response.stream = {};
            response.contentType = "text/xml; charset=utf-8";
            break;
        }
        // Both kinds call the action in the same way. For a redirect nothing is written here; the
        // type and the target stay in rr, and OnCommandGet makes the 302 of them.
        case THandlerType::htREDIRECT:
        case THandlerType::htCONTENTSTREAM: {
            TModuleController::Lease module = context_.modules.GetModule(query, false);
            const TActionDescriptor* action = module ? module->GetActionDesc(query) : nullptr;
            if (!action)
                throw EResourceNotFound(path);
            action->FilterActionParameters(rr);
            ActionResult result = action->Call(rr);
            module.Release();
            // The type is read again after the call, as the action had rr in its hands. Without a
            // result the answer stays as it was.
            if (rr.handlerType == THandlerType::htCONTENTSTREAM && result) {
                response.stream = std::move(result);
                response.body.clear();
                response.contentType = rr.responseContentType;
                if (!rr.responseDisposition.empty())
                    response.SetHeader("Content-Disposition", rr.responseDisposition);
            }
            break;
        }
        case THandlerType::htINTERN: {
            // A part of other pages, which answers nothing on its own; but what it would refuse there is refused
            // here too, so that an empty answer never stands for a partner that the user may not see.
            TModuleController::Lease module = context_.modules.GetModule(query, false);
            const TActionDescriptor* action = module ? module->GetActionDesc(query) : nullptr;
            if (!action)
                throw EResourceNotFound(path);
            action->FilterActionParameters(rr);
            // Called for its refusals alone: an exception travels on to OnCommandGet, and the
            // result is dropped.
            action->Call(rr);
            break;
        }
        default: break;
        }
    } while (rr.roleOver);
}

} // namespace qx5
