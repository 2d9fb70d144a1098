#include "web/modules/mod_edi.h"

#include "edi/messages/message_type_list.h"
#include "ediprocessing/edi_auto_convert.h"
#include "ediprocessing/message_list.h"
#include "foundation/text.h"
#include "platform/text_match.h"
#include "web/modules/web_user.h"
#include "web/template_processor.h"

#include <algorithm>

namespace qx5 {
namespace {

using enum THandlerType;
using enum TParameterContentType;

/// "all", in any case and with blanks around it, filters nothing.
std::string FilterValue(const std::string& value) {
    return SameText(Trim(value), "all") ? std::string() : value;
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

void WriteEDIList(const XmlNode& parent, TMessageList& list, const TEDIMsgFilter& filter, std::string_view language) {
    XmlNode data = parent.AppendElement("edidata");
    data.SetAttribute("version", "1.0");
    // Each type by the name that the window shows, and each date in the reader's form, which the style sheet would
    // else work out twice a row, at a cost above all the rest of the page.
    const bool german = language == "de";
    list.ToXML(data, true, filter,
               {.typeName = [](std::string_view type) { return MsgTypList().TypeToShownName(type); },
                .shownDate = [german](std::string_view date) { return ShownDate(date, german); }});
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
