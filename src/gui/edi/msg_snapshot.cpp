/*
 * Copies entries of the EDI message lists into plain values and turns those copies into text for
 * the screens. A row key leads through ListOf to a list, FindMsg_Lock finds the entry there, and
 * SnapshotOf copies it with its messages while the lock is held. DetailLines and ProtocolArguments
 * then work on the copy alone. Keys are looked up afresh on each call, so an entry that has gone
 * in the meantime gives an empty result or no action.
 */
#include "gui/edi/msg_snapshot.h"

#include "common/partners/partners.h"
#include "edi/messages/message_type_list.h"
#include "ediprocessing/edi_auto_convert.h"
#include "foundation/dates.h"
#include "platform/format.h"

namespace qx5 {
namespace {

constexpr auto kPrint = TActionKind::print;
constexpr auto kSend = TActionKind::send;
constexpr auto kXerp = TActionKind::xerp;
constexpr auto kExport = TActionKind::exportState;

// Takes the untranslated pattern, marked with TrEdiNoop, and looks up its translation here, so a
// translated text must keep the one %s.
std::string Line(const char* pattern, std::string_view value) {
    return Format(TrEdi(pattern), value);
}

void AddActionLines(std::vector<std::string>& lines, const MsgSnapshot& entry, TEDIViewMode view) {
    const TActionState& print = entry.Action(kPrint);
    if (print.state == PRINTSTATE_PRINTED)
        lines.push_back(Line(TrEdiNoop("Last time printed: %s"), ListTimeText(print.when)));
    else if (print.state == PRINTSTATE_ERRORPRINTING)
        lines.push_back(
            Line(TrEdiNoop("Last printing failed at %s - see protocol for further details"), ListTimeText(print.when)));

    const TActionState& send = entry.Action(kSend);
    switch (send.state) {
    case SENDSTATE_JOBCREATED:
        lines.push_back(Line(TrEdiNoop("Send state: Job created (%s)"), ListTimeText(send.when)));
        break;
    case SENDSTATE_SENT:
        lines.push_back(Line(TrEdiNoop("Send state: Successfully sent (%s)"), ListTimeText(send.when)));
        break;
    case SENDSTATE_FAILED:
        lines.push_back(Line(TrEdiNoop("Send state: Sending failed (%s) - see protocol for further details"),
                             ListTimeText(send.when)));
        break;
    // Any other send state gets a line only in the outbox view; elsewhere the panel says nothing
    // about sending.
    default:
        if (view == TEDIViewMode::evmOutbox)
            lines.push_back(TrEdi("Send state: Not sent"));
    }

    const TActionState& xerp = entry.Action(kXerp);
    // A missing EERP is mentioned only once a job was created or the sending succeeded. After
    // SENDSTATE_FAILED without an answer no line is added.
    if (xerp.state == XERPSTATE_NONE && (send.state == SENDSTATE_JOBCREATED || send.state == SENDSTATE_SENT))
        lines.push_back(TrEdi("EERP received: not yet"));
    else if (xerp.state == XERPSTATE_EERP)
        lines.push_back(Line(TrEdiNoop("EERP received: %s"), ListTimeText(xerp.when)));
    else if (xerp.state == XERPSTATE_NERP)
        lines.push_back(Line(TrEdiNoop("NERP received: %s"), ListTimeText(xerp.when)));

    // A failed export is no export: only an exported message has a file.
    if (const TActionState& exported = entry.Action(kExport); exported.state == EXPORTSTATE_EXPORTED)
        lines.push_back(Line(TrEdiNoop("Last time exported: %s"), ListTimeText(exported.when)));
}

} // namespace

MsgSnapshot SnapshotOf(const TMsgListItem& item) {
    MsgSnapshot copy{
        .key = {item.Parent() ? item.Parent()->viewMode : item.viewMode, {item.dbaseIdx, item.dbasePtr}, item.index},
        .gpid = item.gpid,
        .info = item.info,
        .partnerID = item.partnerID,
        .state = item.State()};
    // An entry without a parent stands for itself, so its position in the list gives way to -1.
    if (!item.Parent())
        copy.key.msgIdx = -1;
    // The casts rely on the action kinds being numbered 0 to 4, the same numbers by which Action()
    // indexes the array.
    for (int kind = 0; kind < 5; ++kind)
        copy.actions[static_cast<std::size_t>(kind)] = item.Action(static_cast<TActionKind>(kind));
    for (int index = 0; index < item.GetChildCount(); ++index) {
        // The recursive call keys the child from its own fields. That key is replaced by the
        // file's reference plus the position, so the third message carries the file's ref and
        // msgIdx 2.
        MsgSnapshot& child = copy.children.emplace_back(SnapshotOf(item.GetMsgs(index)));
        child.key = {copy.key.viewMode, copy.key.ref, index};
        child.gpid = copy.gpid; // the messages of a file are processed as one
        if (child.partnerID.empty())
            child.partnerID = copy.partnerID;
    }
    return copy;
}

// Null while there is no converter, which callers must check. The list comes back unlocked;
// FindMsg_Lock takes the lock.
TMessageList* ListOf(TEDIViewMode viewMode) {
    TEDIAutoConvert* edi = EDIAutoProc();
    if (!edi)
        return nullptr;
    switch (viewMode) {
    case TEDIViewMode::evmInbox: return &edi->MsgList_In();
    case TEDIViewMode::evmOutbox: return &edi->MsgList_Out();
    case TEDIViewMode::evmDBase: break;
    }
    return &edi->MsgList_Archive();
}

std::optional<MsgSnapshot> TakeSnapshot(const MsgRowKey& key) {
    TMessageList* list = ListOf(key.viewMode);
    if (!list)
        return std::nullopt;
    // The result carries the lock together with the item, so the list stays locked until this
    // variable goes out of scope, after the copy is complete.
    const auto found = list->FindMsg_Lock(key.msgIdx, key.ref);
    if (!found)
        return std::nullopt;
    MsgSnapshot copy = SnapshotOf(*found->item);
    copy.key = key;
    // A message without a partner of its own shows its file's partner, the same rule that
    // SnapshotOf applies to children.
    if (const TMsgListItem* parent = found->item->Parent(); parent && copy.partnerID.empty())
        copy.partnerID = parent->partnerID;
    return copy;
}

// A gpid of 42 gives "-gpids:42"; the time becomes fourteen digits, from the year down to the
// second, with nn for the minutes.
std::vector<std::string> ProtocolArguments(const MsgSnapshot& file) {
    return {"-loaddefault", "-gpids:" + std::to_string(file.gpid),
            "-date:" + DateTimeToStrFmt("YYYYMMDDhhnnss", file.EntryTime())};
}

std::string MessageDateText(AnsiView date) {
    // The length is tested beside the parse, so a text of eight digits is shown raw even if the
    // parser accepts it.
    if (const auto parsed = StrToDateTimeFmt("YYMMDD", date); parsed && date.size() == 6)
        return DateTimeToStrFmt(TrEdi("MM/DD/YYYY"), *parsed);
    return ToUtf8(date);
}

std::string ListTimeText(DateTime time) {
    return DateTimeToStrFmt(TrEdi("MM/DD/YYYY hh:mm:ss"), time);
}

// SetState takes the lock that the lookup returned, so the state changes while the list is still
// held.
void MarkProcessed(const MsgRowKey& key) {
    if (TMessageList* list = ListOf(key.viewMode))
        if (const auto found = list->FindMsg_Lock(key.msgIdx, key.ref))
            found->item->SetState(found->lock, TMessageState::msProcessed);
}

std::vector<std::string> DetailLines(const MsgSnapshot& entry, TEDIViewMode view) {
    const std::string rule = " ----------------------------";
    std::vector<std::string> lines{
        TrEdi("Message details") + rule,
        Line(TrEdiNoop("Message type: %s"), MsgTypList().TypeToShownName(ToUtf8(entry.info.type))),
        Line(TrEdiNoop("Partner: %s"), Partners().KeyCodeToName(entry.partnerID))};
    // A default DateTime means that no time was recorded for the source action; the line is then
    // left out.
    if (entry.EntryTime() != DateTime())
        lines.push_back(Line(TrEdiNoop("Entry date: %s"), ListTimeText(entry.EntryTime())));
    AddActionLines(lines, entry, view);
    lines.push_back({});
    lines.push_back(TrEdi("Message content") + rule);
    // The same test as in MessageDateText, but text that is no date is reported as invalid here
    // instead of being shown raw.
    const auto date = StrToDateTimeFmt("YYMMDD", entry.info.date);
    lines.push_back(Line(TrEdiNoop("Date: %s"), date && entry.info.date.size() == 6
                                                    ? DateTimeToStrFmt(TrEdi("MM/DD/YYYY"), *date)
                                                    : TrEdi("Invalid date")));
    lines.push_back(Line(TrEdiNoop("Transmission number: %s"), ToUtf8(entry.info.id1)));
    lines.push_back(Line(TrEdiNoop("Message number: %s"), ToUtf8(entry.info.id2)));
    return lines;
}

} // namespace qx5
