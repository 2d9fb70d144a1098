#pragma once

#include "common/oplog/operation.h"
#include "platform/date_time.h"
#include "platform/path.h"
#include "web/language_files.h"
#include "web/request_response.h"
#include "web/session_controller.h"

namespace qx5 {

class TModuleController;

/// What a session without a user may do with a module.
enum class TLoginType {
    ltNone,       ///< the module is open
    ltSilentFail, ///< the module is passed over, and the default module asked
    ltFatalFail,  ///< 403, which becomes the way to the login form
    ltBasicAuth,  ///< HTTP basic authentication is demanded for its paths
};

/// What the modules share of the server.
struct WebContext {
    Path templateDir;
    Path tempRoot;
    Milliseconds sessionTimeOut{1200000};
    TServerSessionController& sessions;
    TModuleController& modules;
    OperationPtr operation;   ///< the server's, under which what its threads write reaches the transfer protocol
    int sessionsPerUser = 10; ///< that one user may be logged in to at once
    std::shared_ptr<LanguageFiles> languageFiles = std::make_shared<LanguageFiles>();
};

/// A part of the web interface, answering the paths that begin with its identifier. An instance serves one request
/// at a time and is reused by later ones, so it keeps no state of a request beyond it.
class TServerModule {
public:
    TServerModule(WebContext& context, std::string moduleId);
    virtual ~TServerModule() = default;
    TServerModule(const TServerModule&) = delete;
    TServerModule& operator=(const TServerModule&) = delete;

    const std::string& ModuleID() const { return moduleId_; }
    /// The first action, in the order added, that answers the query; none for an empty query.
    const TActionDescriptor* GetActionDesc(std::string_view query) const;
    /// The name of the module's node: the identifier without its leading "/", further "/" as "_".
    virtual std::string GetModuleXMLTag() const;
    /// The handler of "/menuitem": a module shown in the menu adds its "menu" node.
    virtual ActionResult MenuXML(TRequestResponse& rr);
    bool UsesDefaultLayout() const { return defaultLayout_; }

    /// The module's node under the document's root, made when missing.
    XmlNode GetModuleNode(TRequestResponse& rr) const;
    /// The translated text of that id, or the id itself.
    std::string GetResourceString(std::string_view id, TRequestResponse& rr);
    /// A file of the module's template folder; throws `EMissingTemplate`.
    ActionResult GetTemplateStream(std::string_view fileName) const;
    /// The handler of "/language": puts the module's texts for the session's language into the document.
    ActionResult LoadResourceString(TRequestResponse& rr);

protected:
    TActionDescriptor& AddAction(std::vector<std::string> actionIds, THandlerType handlerType,
                                 TServerActionHandler handler, TParamFilterExceptionHandler exceptionHandler = {});
    void SetDefaultLayout(bool uses) { defaultLayout_ = uses; }
    WebContext& Context() const { return context_; }
    TServerSessionController& Sessions() const { return context_.sessions; }
    /// One "menu" element with these texts, unless the module node has one.
    void AddMenuEntry(TRequestResponse& rr, std::string_view id, std::string_view name, std::string_view url,
                      std::string_view pos) const;
    /// Raises 403 for a session without a user.
    void RequireUser() const;
    /// Raises 403 unless the request carries the session's token, as the forms of this server's pages do. Every
    /// handler calls it before it changes something, so that no page of another site can make a browser do so.
    void RequireToken(const TRequestResponse& rr) const;

private:
    WebContext& context_;
    std::string moduleId_;
    bool defaultLayout_ = false;
    std::vector<std::unique_ptr<TActionDescriptor>> actions_;
};

/// A text child of `parent`, made when missing, whose text becomes `text`.
XmlNode SetChildText(XmlNode parent, std::string_view name, std::string_view text);

} // namespace qx5
