/*
 * Gives web modules their common base: a list of actions, nodes in the response document,
 * translated texts, template files and the checks for user and token. GetActionDesc matches a
 * query against the list, which the constructor begins and derived classes extend through
 * AddAction. Handlers write below the root of the request's own document, and texts already found
 * there are not loaded again. Session data comes through the shared WebContext, whose controller
 * finds the session by the calling thread, so a request has to register its thread before these
 * methods ask for it.
 */
#include "web/server_module.h"

#include "common/oplog/sys_watch.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/format.h"
#include "web/page_language.h"
#include "web/request_guard.h"

#include <algorithm>

namespace qx5 {

XmlNode SetChildText(XmlNode parent, std::string_view name, std::string_view text) {
    XmlNode child = parent.Child(name);
    if (!child)
        child = parent.AppendElement(name);
    child.SetText(text);
    return child;
}

// Both handlers capture this, which holds because a module cannot be copied and owns its actions.
// Added first, they win over later actions that answer the same query. MenuXML is virtual, so the
// call reaches a derived module's override.
TServerModule::TServerModule(WebContext& context, std::string moduleId)
    : context_(context), moduleId_(std::move(moduleId)) {
    AddAction({"/language"}, THandlerType::htXML, [this](TRequestResponse& rr) { return LoadResourceString(rr); });
    AddAction({"/menuitem"}, THandlerType::htXML, [this](TRequestResponse& rr) { return MenuXML(rr); });
}

TActionDescriptor& TServerModule::AddAction(std::vector<std::string> actionIds, THandlerType handlerType,
                                            TServerActionHandler handler,
                                            TParamFilterExceptionHandler exceptionHandler) {
    // Each descriptor has an allocation of its own, so the returned reference stays valid when the
    // vector grows.
    return *actions_.emplace_back(std::make_unique<TActionDescriptor>(std::move(actionIds), handlerType,
                                                                      std::move(handler), std::move(exceptionHandler)));
}

const TActionDescriptor* TServerModule::GetActionDesc(std::string_view query) const {
    if (query.empty())
        return nullptr;
    for (const auto& action : actions_) {
        if (action->HasID(query))
            return action.get();
    }
    return nullptr;
}

std::string TServerModule::GetModuleXMLTag() const {
    // For "/admin/users" the copy starts at 1 and gives "admin/users", then "admin_users": a slash
    // cannot stand in an XML element name.
    std::string tag = moduleId_.substr(moduleId_.starts_with('/') ? 1 : 0);
    std::ranges::replace(tag, '/', '_');
    return tag;
}

ActionResult TServerModule::MenuXML(TRequestResponse&) {
    return {};
}

XmlNode TServerModule::GetModuleNode(TRequestResponse& rr) const {
    const std::string tag = GetModuleXMLTag();
    XmlNode node = rr.Root().Child(tag);
    return node ? node : rr.Root().AppendElement(tag);
}

std::string TServerModule::GetResourceString(std::string_view id, TRequestResponse& rr) {
    // Loading here spares the caller an earlier call; if it fails, the module node stays empty and
    // the id is returned as the text.
    LoadResourceString(rr);
    const XmlNode module = ModuleTexts(rr.Root().Child("language"), moduleId_);
    for (XmlNode text = module ? module.FirstChild() : XmlNode(); text; text = text.NextSibling()) {
        if (text.IsElement() && text.Name() == "rs" && text.Attribute("id") == id)
            return text.Text();
    }
    return std::string(id);
}

ActionResult TServerModule::GetTemplateStream(std::string_view fileName) const {
    const Path file = context_.templateDir / moduleId_.substr(1) / std::string(fileName);
    if (!FileExists(file))
        throw EMissingTemplate(moduleId_ + "/" + std::string(fileName));
    auto stream = std::make_unique<TFileStreamEx>(file, FileMode::Read);
    // The size has to be read before the return, where the stream pointer is moved away first.
    const std::int64_t size = stream->Size();
    return {std::move(stream), size};
}

ActionResult TServerModule::LoadResourceString(TRequestResponse& rr) {
    XmlNode root = rr.Root().Child("language");
    if (ModuleTexts(root, moduleId_))
        return {};
    // The id is checked first because GetSessionParameter throws on a thread that was never bound.
    std::string language =
        context_.sessions.GetSessionID().empty() ? std::string() : context_.sessions.GetSessionParameter("lang");
    // A missing parameter, or one not exactly two characters long, selects "lang_en.xml"; "de"
    // selects "lang_de.xml".
    if (language.size() != 2)
        language = "en";
    try {
        // The shared pointer keeps the texts alive until they are copied into the document.
        const std::shared_ptr<const LanguageFiles::Texts> texts = context_.languageFiles->Get(
            context_.templateDir / moduleId_.substr(1) / ("lang_" + language + ".xml"), moduleId_);
        if (!root)
            root = rr.Root().AppendElement("language");
        if (texts->module)
            root.AppendCopy(texts->module);
    } catch (const std::exception&) {
        // A failed load costs the page its translations but does not end the request.
        SysWatch().Warning(Format(Tr("Error loading resource strings for module \"%s\"."), moduleId_));
    }
    return {};
}

void TServerModule::AddMenuEntry(TRequestResponse& rr, std::string_view id, std::string_view name, std::string_view url,
                                 std::string_view pos) const {
    XmlNode node = GetModuleNode(rr);
    // The first entry stays, so a repeated call changes nothing.
    if (node.Child("menu"))
        return;
    XmlNode menu = node.AppendElement("menu");
    SetChildText(menu, "id", id);
    SetChildText(menu, "name", name);
    SetChildText(menu, "url", url);
    SetChildText(menu, "pos", pos);
    SetChildText(menu, "level", "0");
}

void TServerModule::RequireToken(const TRequestResponse& rr) const {
    if (TokenMatches(rr.ReceivedParams().Get(kTokenParameter), Sessions().GetSessionParameter(kTokenParameter)))
        return;
    SysWatch().Warning(Format(Tr("Refused a request to \"%s\" without its page's token."), rr.requestedDocument));
    // Another site cannot send a request with this server's "Origin" at all; a token that does not match comes from
    // a page that an earlier login made, which is shown afresh instead.
    throw EStalePage();
}

void TServerModule::RequireUser() const {
    // isGuestSession throws on a thread that was never bound; asking for the id first gives such a
    // thread the 403 too.
    if (context_.sessions.GetSessionID().empty() || context_.sessions.isGuestSession())
        throw EODHTTPException(403, "");
}

} // namespace qx5
