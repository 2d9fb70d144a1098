#pragma once

#include "foundation/turn_gate.h"
#include "web/http_sessions.h"
#include "web/module_controller.h"
#include "web/web_request.h"
#include "web/xsl_cache.h"

namespace qx5 {

inline constexpr std::string_view kLanguageCookie = "!QX5HTTPClientLanguage";
inline constexpr std::string_view kBasicAuthRealm = "Velmora Software !QX5 API";
/// The session parameter that has the next page say that the one before was out of date.
inline constexpr std::string_view kStalePageParameter = "StalePage";

/// Answers the requests that the request loop delivers: static files from the web root, the modules' actions, basic
/// authentication for the modules that ask for it, the page language, and every failure as the error page.
class TWebDispatcher {
public:
    struct Config {
        Path wwwRoot;
        bool useHttps = false;
    };

    TWebDispatcher(WebContext& context, HttpSessionList& httpSessions, Config config);

    /// On the connection's thread, which is bound to the request's session.
    void OnCommandGet(const WebRequest& request, WebResponse& response);
    /// Answers `rr` by its action's handler type, again while a handler asks for a re-dispatch.
    void HandleRequest(TRequestResponse& rr, WebResponse& response);

    /// How often one request may be dispatched anew.
    static constexpr int kMaxRedispatch = 8;

private:
    TRequestResponse CreateRR(const WebRequest& request) const;
    bool BasicAuthPasses(const WebRequest& request) const;
    void ChooseLanguage(const WebRequest& request) const;
    /// The language that the request's parameter "lang" asks for becomes the session's and the page's.
    void TakeAskedLanguage(const TRequestResponse& rr, WebResponse& response) const;
    /// Throws 403 for a request that a page of another site sent.
    void RefuseOtherSites(const WebRequest& request) const;
    /// After a login: the session's new id, for the answer's cookie, and its token.
    void RenewSession(const WebRequest& request, WebResponse& response);
    void ErrorPage(TRequestResponse& rr, WebResponse& response, int code, const std::string& text);
    void LoginRedirect(const WebRequest& request, TRequestResponse& rr) const;
    /// Sends the browser to the page that sent a request of an earlier login, to be shown as it is now.
    void ReloadStalePage(const WebRequest& request, TRequestResponse& rr) const;
    /// "http://" or "https://" and the request's host.
    std::string OwnHost(const WebRequest& request) const;
    void AnswerTemplate(TRequestResponse& rr, WebResponse& response, std::string_view path);
    void AppendSession(TRequestResponse& rr);

    WebContext& context_;
    HttpSessionList& httpSessions_;
    const Config config_;
    XslCache sheets_;
    /// Pages are made at most as many at once as the machine has cores, from their template's expansion to the end
    /// of their transformation. That is the processor's work alone, and it takes the locks that every page shares
    /// (the sessions', the modules', the XML library's few global ones of its dictionaries and random seeds)
    /// many times: with more threads at it than cores, one that holds such a lock is put off its core, and all the
    /// others queue behind it. What waits for something else (a login for its turn) waits before its place is taken.
    TurnGate pages_;
};

/// A redirect target that cannot break out of its header: controls, blanks, quotes and bytes above 127 as "%XX".
std::string SafeLocation(std::string_view target);
/// The text with "&", "<", ">" and quotes as entities.
std::string HtmlEscape(std::string_view text);

} // namespace qx5
