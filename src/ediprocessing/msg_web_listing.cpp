/*
 * Produces the web page's XML list of messages in two steps. MakeWebListing copies the entries
 * into a plain snapshot while the list's lock is held; WriteWebListing later filters that snapshot
 * for one user and writes it without touching the entries again. FileToXML writes one file with
 * its passing messages, asking Passes for each, while PageTexts keeps the partner names, types and
 * message dates already worked out for the page. The snapshot is shared as const, so whatever
 * differs between requests comes in through the filter and the form.
 */
#include "ediprocessing/msg_web_listing.h"

#include "common/partners/partners.h"
#include "foundation/dates.h"
#include "platform/format.h"

#include <map>
#include <set>

namespace qx5 {

namespace {

// These three tables are indexed by the values of TMessageState, TEDIViewMode and TActionKind, so
// a new or moved enumerator needs the same change here. The names are part of the page's XML: the
// receipt action `xerp`, for one, appears as "erp".
constexpr std::string_view kStateNames[] = {"new", "processed", "sending", "deprecated"};
constexpr std::string_view kListNames[] = {"Inbox", "Outbox", "Archive"};
constexpr std::string_view kActionNames[] = {"source", "print", "send", "erp", "export"};

void ActionToXML(XmlNode parent, const TActionState& action, TActionKind kind) {
    // State 0 means that nothing has happened yet, and the element is left out altogether.
    if (action.state == 0)
        return;
    XmlNode node = parent.AppendElement(kActionNames[static_cast<std::size_t>(kind)]);
    node.AppendElement("state").SetText(std::to_string(action.state));
    node.AppendElement("extra").SetText(action.extra);
    node.AppendElement("date").SetText(DateTimeToStrFmt("YYYY-MM-DDThh:nn:ss", action.when));
}

std::string MessageDate(AnsiView yymmdd) {
    const auto date = StrToDateTimeFmt("YYMMDD", yymmdd);
    // The length is checked as well as the parse, so a text that is not exactly six characters
    // long gives the "Invalid date" text even if it could be parsed.
    return yymmdd.size() == 6 && date ? DateTimeToStrFmt("YYYY-MM-DD", *date) : TrEdi("Invalid date");
}

std::string Utf8(AnsiView text) {
    return ToUtf8(text);
}

/// A text of the list and the form that the page shows of it.
struct ShownText {
    std::string text;
    std::string shown;
};

/// Texts that many entries share, made once for a page.
class PageTexts {
public:
    // Only a reference to the form is kept, so the form must outlive this object.
    explicit PageTexts(const WebListingForm& form) : form_(form) {}

    const std::string& PartnerName(const std::string& keyCode) {
        // `try_emplace` looks up and inserts in one step, and the value is filled in only when the
        // key is new. References into a std::map survive later insertions, so what these methods
        // return stays valid as long as the object.
        auto [at, isNew] = names_.try_emplace(keyCode);
        if (isNew)
            at->second = Partners().KeyCodeToName(keyCode, keyCode);
        return at->second;
    }
    const ShownText& Date(const AnsiString& yymmdd) {
        auto [at, isNew] = dates_.try_emplace(yymmdd);
        if (isNew) {
            at->second.text = MessageDate(yymmdd);
            at->second.shown = Shown(at->second.text);
        }
        return at->second;
    }
    // The key is the type in its stored bytes, as the filter compares it; `text` is the same type
    // in UTF-8 for the page. Without a `typeName` function `shown` stays empty, and NamesTypes
    // tells the callers not to write it.
    const ShownText& Type(const std::string& type) {
        auto [at, isNew] = types_.try_emplace(type);
        if (isNew) {
            at->second.text = Utf8(AsAnsi(type));
            if (form_.typeName)
                at->second.shown = form_.typeName(at->second.text);
        }
        return at->second;
    }
    /// A date that hardly comes again, such as the moment a file came.
    std::string Shown(std::string_view date) const { return form_.shownDate ? form_.shownDate(date) : std::string(); }
    bool ShowsDates() const { return bool(form_.shownDate); }
    bool NamesTypes() const { return bool(form_.typeName); }

private:
    const WebListingForm& form_;
    std::map<std::string, std::string> names_;
    std::map<AnsiString, ShownText> dates_;
    std::map<std::string, ShownText> types_;
};

/// A file's name without the folders that the server keeps it in.
std::string_view BareName(std::string_view path) {
    // Both kinds of separator count, whatever the platform: "in/a.edi" and "in\a.edi" both give
    // "a.edi". A name without a separator is returned whole.
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

/// An element with the text and, when the page shows one, the text's shown form in attribute `attribute`.
void AppendShown(XmlNode parent, std::string_view name, const ShownText& text, bool shows, std::string_view attribute) {
    XmlNode element = parent.AppendElement(name);
    element.SetText(text.text);
    if (shows)
        element.SetAttribute(attribute, text.shown);
}

using Listing = MsgWebListing;

// Without a set in `permitted` every partner passes; an empty set lets none pass. An empty type or
// partner in the filter places no limit, but the view mode must always match.
bool Passes(TMessageArchive& archive, const Listing::Message& message, const TEDIMsgFilter& filter,
            const std::optional<std::set<std::string>>& permitted) {
    if ((permitted && !permitted->contains(message.partnerID)) || message.viewMode != filter.viewMode ||
        (!filter.typ.empty() && filter.typ != message.type) ||
        (!filter.partnerID.empty() && filter.partnerID != message.partnerID))
        return false;
    // Asked last, since it may have to read the message from the archive, which the comparisons
    // above can spare.
    return MessageContentMatches(archive, message.dbIndex, message.record, message.msgIdx, message.type, filter);
}

void FileToXML(TMessageArchive& archive, const Listing::File& file, XmlNode parent, const TEDIMsgFilter& filter,
               const std::optional<std::set<std::string>>& permitted, PageTexts& texts) {
    XmlNode node;
    for (const Listing::Message& message : file.messages) {
        if (!Passes(archive, message, filter, permitted))
            continue;
        // The file's element is made at its first passing message, so a file with none leaves no
        // trace in the list. The following messages of the file find `node` set and are added to
        // the same element.
        if (!node) {
            node = parent.AppendElement("file");
            node.SetAttribute("gpid", GPIDToString(file.gpid));
            // Counts all messages of the file, not just those that pass. If only the second of
            // three passes, the file has count 3 and a single message element with index 2.
            node.SetAttribute("count", std::to_string(file.messages.size()));
            node.AppendElement("filename").SetText(BareName(file.fileName));
            // A form that sorts as text, and the reader's.
            const std::string received = DateTimeToStrFmt("YYYY-MM-DD hh:nn:ss", file.received);
            AppendShown(node, "date", {received, texts.Shown(received)}, texts.ShowsDates(), "shown");
            XmlNode partner = node.AppendElement("partner");
            partner.SetText(texts.PartnerName(file.partnerID));
            partner.SetAttribute("id", file.partnerID);
            node.AppendElement("transmissionno").SetText(Utf8(file.transmissionNo));
            node.AppendElement("custommerno").SetText(Utf8(file.customerNo));
            // Sending and the partner's receipt concern the interchange as a whole, so they stand
            // at the file and not at its messages.
            if (file.outbox) {
                ActionToXML(node, file.send, TActionKind::send);
                ActionToXML(node, file.xerp, TActionKind::xerp);
            }
        }
        XmlNode element = node.AppendElement("message");
        element.SetAttribute("state", kStateNames[static_cast<std::size_t>(message.state)]);
        element.SetAttribute("index", std::to_string(message.index));
        AppendShown(element, "messagetype", texts.Type(message.type), texts.NamesTypes(), "name");
        element.AppendElement("messageno").SetText(Utf8(message.number));
        AppendShown(element, "messagedate", texts.Date(message.date), texts.ShowsDates(), "shown");
        ActionToXML(element, message.print, TActionKind::print);
        ActionToXML(element, message.exportState, TActionKind::exportState);
    }
}

} // namespace

std::shared_ptr<const MsgWebListing> MakeWebListing(const std::vector<std::unique_ptr<TMsgListItem>>& items,
                                                    TEDIViewMode emptyMode, std::uint64_t version) {
    auto listing = std::make_shared<MsgWebListing>();
    listing->version = version;
    // The entries' mode is taken from the first one; an empty list has none to ask, hence
    // `emptyMode`.
    listing->mode = items.empty() ? emptyMode : items.front()->viewMode;
    listing->files.reserve(items.size());
    for (const auto& item : items) {
        std::vector<const TMsgListItem*> messages;
        // An entry without children stands as its own single message. So `messages` is never
        // empty, which `front()` relies on both below and in WriteWebListing.
        if (item->GetChildCount() == 0)
            messages.push_back(item.get());
        for (int i = 0; i < item->GetChildCount(); ++i)
            messages.push_back(&item->GetMsgs(i));
        // The number, partner and interchange data come from the first message, while the file
        // name, time of arrival and sending states come from the entry itself. For an entry
        // without children the two are the same object.
        const TMsgListItem& first = *messages.front();
        MsgWebListing::File& file = listing->files.emplace_back();
        file.gpid = first.gpid;
        file.entryPartnerID = item->partnerID;
        file.fileName = item->Action(TActionKind::source).extra;
        file.received = item->Action(TActionKind::source).when;
        file.partnerID = first.partnerID;
        file.transmissionNo = first.info.id1;
        file.customerNo = first.info.custNo;
        file.outbox = item->viewMode == TEDIViewMode::evmOutbox;
        file.send = item->Action(TActionKind::send);
        file.xerp = item->Action(TActionKind::xerp);
        file.messages.reserve(messages.size());
        for (std::size_t index = 0; index < messages.size(); ++index) {
            const TMsgListItem& message = *messages[index];
            // A child is located by its parent's record and its index within the interchange, not
            // by its own record. A child with index 1 under an entry at record 10 gets `record` 10
            // and `msgIdx` 1; an entry without children gets its own record and -1.
            const TMsgListItem& record = message.Parent() ? *message.Parent() : message;
            file.messages.push_back({.state = message.State(),
                                     .index = static_cast<int>(index) + 1,
                                     .viewMode = message.viewMode,
                                     .partnerID = message.partnerID,
                                     .type = std::string(AsBytes(message.info.type)),
                                     .number = message.info.id2,
                                     .date = message.info.date,
                                     .print = message.Action(TActionKind::print),
                                     .exportState = message.Action(TActionKind::exportState),
                                     .dbIndex = record.dbaseIdx,
                                     .record = record.dbasePtr,
                                     .msgIdx = message.Parent() ? message.index : -1});
        }
    }
    return listing;
}

XmlNode WriteWebListing(TMessageArchive& archive, const MsgWebListing& listing, XmlNode startNode, bool includeMetaData,
                        const TEDIMsgFilter& filter, const WebListingForm& form) {
    startNode.SetAttribute("version", "1.0");
    // Worked out once for the page and used for both the selection lists and the messages.
    const auto permitted = PermittedPartners(filter.user);
    const auto visible = [&](const std::string& partnerID) { return !permitted || permitted->contains(partnerID); };
    PageTexts texts(form);
    if (includeMetaData) {
        // Built from the entries that the user may see, so that no other partner's name or type shows.
        std::set<std::string> partners;
        std::set<std::string> types;
        // Runs over the whole listing without applying the chosen partner, type or full text, so
        // the selection lists still offer the other choices while a filter is set. The sets drop
        // duplicates and sort by key code and by type, not by the names shown.
        for (const MsgWebListing::File& file : listing.files) {
            if (!visible(file.entryPartnerID))
                continue;
            partners.insert(file.entryPartnerID);
            // Each file adds the type of its first message only; types that occur only further on
            // in an interchange do not enter the list.
            types.insert(file.messages.front().type);
        }
        XmlNode partnerList = startNode.AppendElement("partnerlst");
        partnerList.SetAttribute("sel", "all");
        for (const std::string& keyCode : partners) {
            XmlNode partner = partnerList.AppendElement("partner");
            partner.SetText(texts.PartnerName(keyCode));
            partner.SetAttribute("id", keyCode);
            if (keyCode == filter.partnerID)
                partner.SetAttribute("selected", "true");
        }
        XmlNode typeList = startNode.AppendElement("msgtypelst");
        for (const std::string& type : types) {
            XmlNode node = typeList.AppendElement("type");
            const ShownText& shown = texts.Type(type);
            node.SetText(shown.text);
            // Compared in the stored form, as in Passes, not in the UTF-8 text written above.
            if (type == filter.typ)
                node.SetAttribute("selected", "true");
            if (texts.NamesTypes())
                node.SetAttribute("name", shown.shown);
        }
        startNode.AppendElement("fulltext").SetText(filter.fullText);
        // Tells the page which order applies, with "messagedate_dsc" when none was chosen. The
        // files below are written in the listing's own order whatever stands here.
        startNode.AppendElement("sortedby").SetText(filter.sortby.empty() ? "messagedate_dsc" : filter.sortby);
    }
    XmlNode list = startNode.AppendElement("msglist");
    list.SetAttribute("type", kListNames[static_cast<std::size_t>(listing.mode)]);
    // Both numbers give the size of the listing before filtering: with 20 files of which 3 have a
    // passing message, they are 20 while three file elements follow.
    list.SetAttribute("filecount", std::to_string(listing.files.size()));
    list.SetAttribute("number", std::to_string(listing.files.size()));
    list.SetAttribute("startid", "0");
    for (const MsgWebListing::File& file : listing.files)
        FileToXML(archive, file, list, filter, permitted, texts);
    return startNode;
}

} // namespace qx5
