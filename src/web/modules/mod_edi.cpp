#include "web/modules/mod_edi.h"

#include "edi/messages/message_type_list.h"
#include "ediprocessing/edi_auto_convert.h"
#include "ediprocessing/message_list.h"
#include "foundation/text.h"
#include "platform/text_match.h"
#include "web/modules/web_user.h"
#include "web/template_processor.h"

#include <algorithm>
#include <map>

namespace qx5 {
namespace {

using enum THandlerType;
using enum TParameterContentType;

/// "all", in any case and with blanks around it, filters nothing.
std::string FilterValue(const std::string& value) {
    return SameText(Trim(value), "all") ? std::string() : value;
}

/// Gives each message type of the list the name that the window shows for it, as the attribute "name"; the text stays
/// the type's key, which the filter asks for.
void NameMessageTypes(const XmlNode& data) {
    std::map<std::string, std::string> names;
    for (const XmlNode& node : data.SelectNodes("msgtypelst/type | msglist/file/message/messagetype")) {
        const std::string type = node.Text();
        auto [name, added] = names.try_emplace(type);
        if (added)
            name->second = MsgTypList().TypeToShownName(type);
        node.SetAttribute("name", name->second);
    }
}

/// The files of the list by their names alone: where the server keeps them is none of the browser's business.
void StripFolders(const XmlNode& data) {
    for (const XmlNode& node : data.SelectNodes("msglist/file/filename")) {
        const std::string path = node.Text();
        const std::size_t slash = path.find_last_of("/\\");
        if (slash != std::string::npos)
            node.SetText(path.substr(slash + 1));
    }
}

bool Digits(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::string ShownDate(std::string_view value, bool german) {
    if (value.size() < 10 || !Digits(value.substr(0, 4)) || !Digits(value.substr(5, 2)) ||
        !Digits(value.substr(8, 2)) || (value[4] != '-' && value[4] != '.') || value[7] != value[4])
        return std::string(value);
    std::string time(value.substr(10));
    std::ranges::replace(time, 'T', ' ');
    if (!time.empty() && time.front() != ' ')
        return std::string(value);
    const std::string_view year = value.substr(0, 4);
    const std::string_view month = value.substr(5, 2);
    const std::string_view day = value.substr(8, 2);
    std::string shown;
    if (german)
        shown.append(day).append(".").append(month).append(".").append(year);
    else
        shown.append(month).append("/").append(day).append("/").append(year);
    return shown + time;
}

namespace {

/// Gives each date of the list its reader's form as the attribute "shown": written by the style sheet for every row,
/// the template that makes it cost more than all the rest of the page. The text stays the form that sorts.
void ShowDates(const XmlNode& data, std::string_view language) {
    const bool german = language == "de";
    std::map<std::string, std::string, std::less<>> shown;
    for (const XmlNode& node : data.SelectNodes("msglist/file/date | msglist/file/message/messagedate")) {
        const std::string value = node.Text();
        auto [at, added] = shown.try_emplace(value);
        if (added)
            at->second = ShownDate(value, german);
        node.SetAttribute("shown", at->second);
    }
}

} // namespace

void WriteEDIList(const XmlNode& parent, TMessageList& list, const TEDIMsgFilter& filter, std::string_view language) {
    XmlNode data = parent.AppendElement("edidata");
    data.SetAttribute("version", "1.0");
    list.ToXML(data, true, filter);
    NameMessageTypes(data);
    StripFolders(data);
    ShowDates(data, language);
}

TMod_EDI::TMod_EDI(WebContext& context) : TServerModule(context, std::string(kModuleId)) {
    SetDefaultLayout(true);
    AddAction({"/inxml"}, htXML, [](TRequestResponse&) { return ActionResult{}; });
    AddAction({"/outxml"}, htXML, [](TRequestResponse&) { return ActionResult{}; });
    for (const auto& [id, outbox] : {std::pair{"/in", false}, std::pair{"/out", true}}) {
        AddAction({id}, htTEMPLATE, [this, outbox](TRequestResponse& rr) { return CreateEDIXmlList(rr, outbox); })
            .AddParameter("msgtype", pd_PASSWD, 30)
            .AddParameter("partner", pd_PASSWD, 30)
            .AddParameter("fulltext", pd_PASSWD, 100)
            .AddParameter("sortby", pd_PASSWD, 30);
    }
}

ActionResult TMod_EDI::CreateEDIXmlList(TRequestResponse& rr, bool outbox) {
    const WebUser user = SessionWebUser(Sessions());
    TEDIAutoConvert* processing = EDIAutoProc();
    if (!processing)
        return {};
    TEDIMsgFilter filter;
    filter.typ = FilterValue(rr.Param("msgtype"));
    filter.partnerID = FilterValue(rr.Param("partner"));
    filter.fullText = rr.Param("fulltext");
    filter.sortby = rr.Param("sortby");
    filter.viewMode = outbox ? TEDIViewMode::evmOutbox : TEDIViewMode::evmInbox;
    filter.user = &user.record;
    // The page's texts are looked up in the request's document, each through the whole of it: they are put into
    // the style sheet before the list makes it large.
    std::string page = TTemplateProcessor(Context(), Context().modules).Parse(GetTemplateStream("edibox.xsl"), rr);
    WriteEDIList(GetModuleNode(rr), outbox ? processing->MsgList_Out() : processing->MsgList_In(), filter,
                 Sessions().GetSessionParameter("lang"));
    return ActionResult::Text(std::move(page));
}

} // namespace qx5
