/*
 * Writes a list's entries as XML for the web interface: on request the partners and types to
 * choose from, then a node for an entry once one of its messages passes. `ToXML` works out the
 * user's permitted partners one time and hands them with the filter to `ItemToXML`, which decides
 * message by message. The list's lock is held from start to end, so a filter that asks for content
 * reads the archive under it too.
 */
#include "common/partners/partners.h"
#include "ediprocessing/message_list.h"
#include "foundation/dates.h"
#include "platform/format.h"

namespace qx5 {
namespace {

// Indexed by the numeric value of the message state, so the order must follow that enumeration.
constexpr std::string_view kStateNames[] = {"new", "processed", "sending", "deprecated"};
// Indexed by `TActionKind`; a kind inserted in the middle of that enumeration would shift the
// names that readers of the XML rely on.
constexpr std::string_view kActionNames[] = {"source", "print", "send", "erp", "export"};

void ActionToXML(XmlNode parent, const TMsgListItem& item, TActionKind kind) {
    const TActionState& action = item.Action(kind);
    // State 0 leaves the node out altogether, so a reader must take a missing action node as state
    // 0.
    if (action.state == 0)
        return;
    XmlNode node = parent.AppendElement(kActionNames[static_cast<std::size_t>(kind)]);
    node.AppendElement("state").SetText(std::to_string(action.state));
    node.AppendElement("extra").SetText(action.extra);
    node.AppendElement("date").SetText(DateTimeToStrFmt("YYYY-MM-DDThh:nn:ss", action.when));
}

// The length is tested as well as the parse, so a text such as "2403" gives the "Invalid date"
// text whatever the parser makes of it. The result goes into the XML as text either way.
std::string MessageDate(AnsiView yymmdd) {
    const auto date = StrToDateTimeFmt("YYMMDD", yymmdd);
    return yymmdd.size() == 6 && date ? DateTimeToStrFmt("YYYY-MM-DD", *date) : TrEdi("Invalid date");
}

std::string Utf8(AnsiView text) {
    return ToUtf8(text);
}

} // namespace

XmlNode TMessageList::ToXML(XmlNode startNode, bool includeMetaData, const TEDIMsgFilter& filter) {
    const std::lock_guard lock(Mutex());
    startNode.SetAttribute("version", "1.0");
    const auto permitted = PermittedPartners(filter.user);
    // No set means no limit, while an empty set means that the user sees nothing; the two must not
    // be merged.
    const auto visible = [&](const TMsgListItem& item) { return !permitted || permitted->contains(item.partnerID); };
    if (includeMetaData) {
        // Built from the entries that the user may see, so that no other partner's name or type shows.
        std::set<std::string> partners;
        std::set<std::string> types;
        for (const auto& item : items_) {
            if (!visible(*item))
                continue;
            partners.insert(item->partnerID);
            // An entry with children takes its type from the first child; one without stands for
            // its own message.
            const TMsgListItem& first = item->GetChildCount() > 0 ? item->GetMsgs(0) : *item;
            types.insert(std::string(AsBytes(first.info.type)));
        }
        XmlNode partnerList = startNode.AppendElement("partnerlst");
        partnerList.SetAttribute("sel", "all");
        for (const std::string& keyCode : partners) {
            XmlNode partner = partnerList.AppendElement("partner");
            partner.SetText(Partners().KeyCodeToName(keyCode, keyCode));
            partner.SetAttribute("id", keyCode);
            if (keyCode == filter.partnerID)
                partner.SetAttribute("selected", "true");
        }
        XmlNode typeList = startNode.AppendElement("msgtypelst");
        // The types are kept and compared as raw ANSI bytes, as the filter holds them, and turned
        // into UTF-8 only when written.
        for (const std::string& type : types) {
            XmlNode node = typeList.AppendElement("type");
            node.SetText(Utf8(AsAnsi(type)));
            if (type == filter.typ)
                node.SetAttribute("selected", "true");
        }
        startNode.AppendElement("fulltext").SetText(filter.fullText);
        // This only names the order: the entries below are written in the list's own order.
        startNode.AppendElement("sortedby").SetText(filter.sortby.empty() ? "messagedate_dsc" : filter.sortby);
    }
    XmlNode list = startNode.AppendElement("msglist");
    // The list's name follows the view mode of its first entry, and the list type only when there
    // are no entries.
    const TEDIViewMode mode =
        items_.empty() ? (type_ == TMessageListType::mltInBox ? TEDIViewMode::evmInbox : TEDIViewMode::evmOutbox)
                       : items_.front()->viewMode;
    constexpr std::string_view kListNames[] = {"Inbox", "Outbox", "Archive"};
    list.SetAttribute("type", kListNames[static_cast<std::size_t>(mode)]);
    list.SetAttribute("filecount", std::to_string(items_.size()));
    list.SetAttribute("number", std::to_string(items_.size()));
    list.SetAttribute("startid", "0");
    for (const auto& item : items_)
        ItemToXML(*item, list, filter, permitted);
    return startNode;
}

void TMessageList::ItemToXML(const TMsgListItem& item, XmlNode parent, const TEDIMsgFilter& filter,
                             const std::optional<std::set<std::string>>& permitted) {
    // Never empty after the two steps below, since an entry without children is its own single
    // message; `front()` relies on that.
    std::vector<const TMsgListItem*> messages;
    if (item.GetChildCount() == 0)
        messages.push_back(&item);
    for (int i = 0; i < item.GetChildCount(); ++i)
        messages.push_back(&item.GetMsgs(i));
    const TMsgListItem& first = *messages.front();
    XmlNode file;
    for (std::size_t index = 0; index < messages.size(); ++index) {
        const TMsgListItem& message = *messages[index];
        // The partner is tested for each message, as children carry their own. It comes before the
        // filter, which may have to read the archive.
        if ((permitted && !permitted->contains(message.partnerID)) || !MessageMatchesFilter(archive_, message, filter))
            continue;
        // The file node is made at the first message that passes, so an entry of which none passes
        // leaves no trace in the list.
        if (!file) {
            file = parent.AppendElement("file");
            file.SetAttribute("gpid", GPIDToString(first.gpid));
            // Counts all messages of the file, not those that pass: with three messages of which
            // only the second passes, the count is 3 and a single message node follows.
            file.SetAttribute("count", std::to_string(messages.size()));
            file.AppendElement("filename").SetText(item.Action(TActionKind::source).extra);
            // A form that sorts as text; each page writes it in its reader's language.
            file.AppendElement("date").SetText(
                DateTimeToStrFmt("YYYY-MM-DD hh:nn:ss", item.Action(TActionKind::source).when));
            XmlNode partner = file.AppendElement("partner");
            partner.SetText(Partners().KeyCodeToName(first.partnerID, first.partnerID));
            partner.SetAttribute("id", first.partnerID);
            file.AppendElement("transmissionno").SetText(Utf8(first.info.id1));
            file.AppendElement("custommerno").SetText(Utf8(first.info.custNo));
            if (item.viewMode == TEDIViewMode::evmOutbox) {
                ActionToXML(file, item, TActionKind::send);
                ActionToXML(file, item, TActionKind::xerp);
            }
        }
        XmlNode node = file.AppendElement("message");
        node.SetAttribute("state", kStateNames[static_cast<std::size_t>(message.State())]);
        // The position in the whole file, counted from 1, so filtering leaves gaps and does not
        // renumber; in that example the one node has index 2.
        node.SetAttribute("index", std::to_string(index + 1));
        node.AppendElement("messagetype").SetText(Utf8(message.info.type));
        node.AppendElement("messageno").SetText(Utf8(message.info.id2));
        node.AppendElement("messagedate").SetText(MessageDate(message.info.date));
        ActionToXML(node, message, TActionKind::print);
        ActionToXML(node, message, TActionKind::exportState);
    }
}

} // namespace qx5
