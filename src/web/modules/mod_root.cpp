/*
 * Provides the start page with its menu, the error page, and the message box of a logged-in user.
 * The root module mostly returns short template text whose tags name actions of other modules, or
 * calls the requested action itself and carries its outcome back. The error and message modules
 * fill their module's XML node and then return a template to show it.
 */
#include "web/modules/mod_root.h"

#include "common/oplog/sys_watch.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "platform/file_stream.h"
#include "platform/format.h"
#include "users/remote_user_mailbox.h"
#include "web/module_controller.h"
#include "web/page_language.h"
#include "web/template_processor.h"

#include <algorithm>

namespace qx5 {

using enum THandlerType;
using enum TParameterContentType;

namespace {

/// The states that the box keeps in the operator's language of the time they were written: the page shows them in
/// its reader's.
class ReaderTexts {
public:
    // The language list is fetched once per object, as Of goes through it again for each message.
    ReaderTexts() : languages_(CatalogueLanguages("qx5")) {}

    // Works backwards from the stored text: each known state is translated into every catalogue
    // language until one equals it, and that state is then given in the reader's language. If two
    // states share a wording, the earlier in the list wins. Text that matches nothing is returned
    // unchanged.
    std::string Of(const std::string& stored) const {
        for (const char* text : kStates) {
            const auto written = [&](const std::string& language) { return TrInto(language, text) == stored; };
            if (stored == text || std::ranges::any_of(languages_, written))
                return TrPage(text);
        }
        return stored;
    }

private:
    // These are the untranslated source texts; TrNoop only marks them for the catalogue. A state
    // missing here is shown in the language it was stored in.
    static constexpr const char* kStates[] = {
        TrNoop("Outgoing connection"), TrNoop("End connection"),      TrNoop("Start session"),
        TrNoop("End session"),         TrNoop("Connection canceled"), TrNoop("Start sending"),
        TrNoop("End sending"),         TrNoop("Start receiving"),     TrNoop("Canceled"),
        TrNoop("End receiving"),       TrNoop("EERP received"),
    };
    std::vector<std::string> languages_;
};

} // namespace

TMOD_Root::TMOD_Root(WebContext& context) : TServerModule(context, std::string(kModuleId)) {
    SetDefaultLayout(true);
    AddAction({"menu"}, htTEMPLATE, [this](TRequestResponse& rr) { return Menu(rr); });
    AddAction({"/index.html", "/"}, htTEMPLATE, [this](TRequestResponse& rr) { return Index(rr); });
    AddAction({"request"}, htTEMPLATE, [this](TRequestResponse& rr) { return RootTemplate(rr); });
}

ActionResult TMOD_Root::DefaultLayout(const WebContext& context) {
    auto stream = std::make_unique<TFileStreamEx>(context.templateDir / "index.xsl", FileMode::Read);
    // Read before the stream is moved into the result, as the pointer is null afterwards.
    const std::int64_t size = stream->Size();
    return {std::move(stream), size};
}

ActionResult TMOD_Root::MenuXML(TRequestResponse& rr) {
    AddMenuEntry(rr, "home", GetResourceString("home", rr), rr.host + "/", "00");
    return {};
}

ActionResult TMOD_Root::Index(TRequestResponse&) {
    const auto operation = SysWatch().BeginOperation("INDEX");
    // A visitor without a session and one with a guest session are treated alike and get the login
    // form.
    const bool guest = Sessions().GetSessionID().empty() || Sessions().isGuestSession();
    return ActionResult::Text(guest ? "<%/user/loginform%>" : "<%/user/greeting%>");
}

ActionResult TMOD_Root::RootTemplate(TRequestResponse& rr) {
    // The page asked for is called directly, with the request's own parameters: its path never becomes template
    // text, so a request cannot smuggle tags, includes or XSL into the page.
    TRequestResponse original = rr.Copy();
    // Hands over the parameters as they were received, so the called action can apply its own
    // declarations to them.
    original.SetReceivedParams(rr.ReceivedParams());
    ActionResult result =
        TTemplateProcessor(Context(), Context().modules).CallAction(rr.requestedDocument, original, {});
    // The action worked on a copy, so its changes must be carried back by hand. Zero means it set
    // no status, and the outer one then stays; a 404 set by the action replaces it.
    if (original.responseStatus != 0)
        rr.responseStatus = original.responseStatus;
    if (original.roleOver) {
        rr.roleOver = true;
        rr.requestedDocument = original.requestedDocument;
    }
    return result;
}

ActionResult TMOD_Root::Menu(TRequestResponse&) {
    std::string text;
    // One tag per registered module, in the order the controller lists them, so a new module joins
    // the menu without a change here.
    for (const std::string& id : Context().modules.RegisteredModules())
        text += "<%" + id + "/menuitem%>";
    return ActionResult::Text(std::move(text));
}

TMOD_Error::TMOD_Error(WebContext& context) : TServerModule(context, std::string(kModuleId)) {
    SetDefaultLayout(true);
    AddAction({"/page"}, htTEMPLATE, [this](TRequestResponse& rr) { return ErrorPage(rr); })
        .AddParameter("code", pd_NUM, 0)
        .AddParameter("errtext", pd_ALL, 0)
        .AddParameter("stacktrace", pd_ALL, 0);
}

ActionResult TMOD_Error::ErrorPage(TRequestResponse& rr) {
    const auto operation = SysWatch().BeginOperation("ERRORPAGE");
    try {
        // An error number of zero means none was set, for instance when the page is opened
        // directly, and is shown as 400.
        const int code = rr.errNo == 0 ? 400 : rr.errNo;
        static constexpr std::pair<int, std::string_view> kMessages[] = {
            {400, "Bad request"},           {401, "Unauthorized"}, {403, "Forbidden"},
            {404, "File not found"},        {409, "Conflict"},     {414, "Request URL too large"},
            {500, "Internal server error"},
        };
        // Stays empty for a code outside the table: 418 would show its number with no message.
        std::string_view message;
        for (const auto& [number, text] : kMessages) {
            if (number == code)
                message = text;
        }
        XmlNode node = GetModuleNode(rr);
        SetChildText(node, "code", std::to_string(code));
        SetChildText(node, "msg", message);
        SetChildText(node, "text", rr.Param("errtext"));
        std::string trace;
        // The trace arrives as one comma-separated text; each item becomes a line of its own.
        for (const std::string& line : ParseCommaText(rr.Param("stacktrace")))
            trace += line + "\r\n";
        SetChildText(node, "trace", trace);
        return GetTemplateStream("ErrorPage.xsl");
    } catch (const std::exception& error) {
        SysWatch().Error(Tr("Error while creating error page"));
        // An error while building the error page is not answered with that page again, which could
        // fail in the same way.
        throw ESimpleResponseException(500, error.what());
    }
}

TMOD_SysMsgs::TMOD_SysMsgs(WebContext& context) : TServerModule(context, std::string(kModuleId)) {
    SetDefaultLayout(true);
    AddAction({"/msgsxml"}, htXML, [this](TRequestResponse& rr) { return SysMsgXML(rr); })
        .AddParameter("action", pd_ALPHA, 10)
        .AddParameter("page", pd_NUM, 10);
    AddAction({"/msgbox"}, htTEMPLATE, [this](TRequestResponse& rr) { return SysMsg(rr); })
        .AddParameter("action", pd_ALPHA, 10)
        .AddParameter("page", pd_NUM, 10);
}

ActionResult TMOD_SysMsgs::MenuXML(TRequestResponse& rr) {
    if (!Sessions().GetSessionID().empty() && !Sessions().isGuestSession())
        AddMenuEntry(rr, "msgbox", GetResourceString("rs_001", rr), rr.host + "/sysmsgs/msgbox?action=all", "60");
    return {};
}

ActionResult TMOD_SysMsgs::SysMsgXML(TRequestResponse& rr) {
    const auto operation = SysWatch().BeginOperation("SYSMSGXML");
    RequireUser();
    std::string action = rr.Param("action");
    // A missing or unreadable page number counts as page 1.
    const std::int64_t asked = StrToInt64Def(rr.Param("page"), 1);
    XmlNode box = GetModuleNode(rr).AppendElement("msgbox");
    const TRemoteUserMailbox mailbox(Sessions().GetSessionUser());
    if (action == "clear") {
        // Only clearing changes anything, so only clearing needs the token. The action is then
        // emptied so that the code below goes on to report the box as it now is.
        RequireToken(rr);
        mailbox.ClearMsgBox();
        action.clear();
    }
    box.SetAttribute("hasmsgs", mailbox.HasMsgs() ? "True" : "False");
    // Any other action gets just the "hasmsgs" answer, without the cost of fetching messages.
    if (!action.empty() && action != "all")
        return {};
    // The page is brought into the box's range before anything is fetched; an empty box reports page 0.
    const std::size_t count = mailbox.Messages(0, 0).count;
    // Rounds up: with a page size of 10, 21 messages give (21 + 9) / 10 = 3 pages, and none give
    // 0.
    const std::int64_t pageCount = static_cast<std::int64_t>((count + cMSG_PAGE_SIZE - 1) / cMSG_PAGE_SIZE);
    // With 3 pages, a request for 0 becomes 1 and one for 99 becomes 3. The empty box is handled
    // apart because clamp is undefined when its upper bound is below its lower one.
    const std::int64_t page = pageCount == 0 ? 0 : std::clamp<std::int64_t>(asked, 1, pageCount);
    box.SetAttribute("pagecount", std::to_string(pageCount));
    box.SetAttribute("page", std::to_string(page));
    if (pageCount == 0)
        return {};
    const ReaderTexts texts;
    // Zero-based index of the page's first message. The page is at least 1 here, so it cannot go
    // negative; the end index passed below is inclusive.
    const auto first = static_cast<std::size_t>((page - 1) * cMSG_PAGE_SIZE);
    const TMailboxMessageList list = mailbox.Messages(first, first + cMSG_PAGE_SIZE - 1);
    // Messages are numbered downwards across the whole box: with 25 messages and pages of 10, page
    // 3 starts at index 20 and shows 5 to 1.
    std::size_t number = list.count - first;
    for (const TMailboxMsg& message : list.messages) {
        XmlNode msg = box.AppendElement("msg");
        msg.SetAttribute("num", std::to_string(number--));
        msg.AppendTextElement("dt", message.dateTime);
        msg.AppendTextElement("statustext", texts.Of(message.statusText));
        msg.AppendTextElement("jobrefnbr", message.jobRefNbr);
        msg.AppendTextElement("virtualfilename", message.virtualFileName);
        msg.AppendTextElement("partner", message.partner);
        msg.AppendTextElement("error", message.errorText);
        // The counter is unsigned and would wrap round after zero, so the loop stops once message
        // 1 has been written.
        if (number == 0)
            break;
    }
    return {};
}

ActionResult TMOD_SysMsgs::SysMsg(TRequestResponse& rr) {
    const auto operation = SysWatch().BeginOperation("SYSMSG");
    // Called for the XML it leaves in the module's node; its empty result is dropped and the
    // template below shows the node.
    SysMsgXML(rr);
    return GetTemplateStream("mailbox.xsl");
}

} // namespace qx5
