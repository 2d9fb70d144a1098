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

/// What the page shows of the list beyond what the list writes, made once for each text that comes again: each
/// message type's name as the window shows it (attribute "name"; the text stays the key that the filter asks for),
/// the files by their names alone (where the server keeps them is none of the browser's business), and each date in
/// the reader's form (attribute "shown", which the style sheet would else work out twice a row, at a cost above all
/// the rest of the page; the text stays the form that sorts).
class ShownList {
public:
    explicit ShownList(std::string_view language) : german_(language == "de") {}

    void Decorate(const XmlNode& data) {
        for (const XmlNode& type : data.Child("msgtypelst").Elements("type"))
            Name(type);
        for (const XmlNode& file : data.Child("msglist").Elements("file")) {
            for (XmlNode field = file.FirstChild(); field; field = field.NextSibling()) {
                const std::string name = field.LocalName();
                if (name == "filename")
                    StripFolder(field);
                else if (name == "date")
                    Date(field);
                else if (name == "message")
                    Message(field);
            }
        }
    }

private:
    void Message(const XmlNode& message) {
        for (XmlNode field = message.FirstChild(); field; field = field.NextSibling()) {
            const std::string name = field.LocalName();
            if (name == "messagetype")
                Name(field);
            else if (name == "messagedate")
                Date(field);
        }
    }

    void Name(const XmlNode& type) {
        auto [at, added] = names_.try_emplace(type.Text());
        if (added)
            at->second = MsgTypList().TypeToShownName(at->first);
        type.SetAttribute("name", at->second);
    }

    void Date(const XmlNode& date) {
        auto [at, added] = dates_.try_emplace(date.Text());
        if (added)
            at->second = ShownDate(at->first, german_);
        date.SetAttribute("shown", at->second);
    }

    static void StripFolder(const XmlNode& fileName) {
        const std::string path = fileName.Text();
        const std::size_t slash = path.find_last_of("/\\");
        if (slash != std::string::npos)
            fileName.SetText(path.substr(slash + 1));
    }

    bool german_;
    std::map<std::string, std::string> names_;
    std::map<std::string, std::string> dates_;
};

} // namespace

void WriteEDIList(const XmlNode& parent, TMessageList& list, const TEDIMsgFilter& filter, std::string_view language) {
    XmlNode data = parent.AppendElement("edidata");
    data.SetAttribute("version", "1.0");
    list.ToXML(data, true, filter);
    ShownList(language).Decorate(data);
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
