#include "web/modules/mod_edi.h"

#include "ediprocessing/edi_auto_convert.h"
#include "ediprocessing/message_list.h"
#include "foundation/text.h"
#include "platform/text_match.h"
#include "web/modules/web_user.h"
#include "web/template_processor.h"

namespace qx5 {
namespace {

using enum THandlerType;
using enum TParameterContentType;

/// "all", in any case and with blanks around it, filters nothing.
std::string FilterValue(const std::string& value) {
    return SameText(Trim(value), "all") ? std::string() : value;
}

} // namespace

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
    XmlNode data = GetModuleNode(rr).AppendElement("edidata");
    data.SetAttribute("version", "1.0");
    (outbox ? processing->MsgList_Out() : processing->MsgList_In()).ToXML(data, true, filter);
    return ActionResult::Text(std::move(page));
}

} // namespace qx5
