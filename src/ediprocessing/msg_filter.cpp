/*
 * Decides which entries pass a filter: by view mode, type and partner from the entry itself, then
 * by content read from the archive. Content is searched as raw text, or, when the filter names a
 * field, by parsing the message with the structure of its type and looking at that field's values.
 * One form answers for a single message, the other for many with one shared search. Failures to
 * read or parse count as no match.
 */
#include "ediprocessing/msg_filter.h"

#include "common/partners/partners.h"
#include "edi/messages/message_type_list.h"
#include "edi/model/data_message.h"
#include "edi/model/definition_files.h"
#include "edi/model/model_params.h"
#include "platform/case_blind_search.h"
#include "platform/files.h"
#include "platform/text_match.h"
#include "users/remote_user.h"

namespace qx5 {
namespace {

constexpr std::size_t kBlock = 64 * 1024;

/// Walks every occurrence of the groups from the root down to the field, the innermost fastest.
bool AnyOccurrenceHolds(IDataModel& model, const std::vector<Node*>& chain, std::size_t depth, Node* field,
                        std::string_view text) {
    // Every group on the way down now stands on an occurrence, so the field has one definite
    // value. `text` must already be in upper case.
    if (depth == chain.size()) {
        const std::string value = std::string(AsBytes(AnsiUpperCase(model.GetFieldDataAsStr(field))));
        return value.find(text) != std::string::npos;
    }
    Node* group = chain[depth];
    // The model itself holds the current occurrence of each group, so the inner groups start again
    // from their first for each outer one: two outer occurrences with three inner ones each give
    // up to six values. A group without occurrences yields no match.
    for (bool more = model.GetNodeDataFirst(group, Level::own); more; more = model.GetNodeDataNext(group, Level::own))
        if (AnyOccurrenceHolds(model, chain, depth + 1, field, text))
            return true;
    return false;
}

bool FieldHolds(Stream& message, const std::string& msgType, const std::string& fieldName, std::string_view text) {
    const Path structure = StructurePath(PrefMsgStructFile(msgType));
    if (!FileExists(structure))
        return false;
    TDataMessage data = CreateDataMsg(structure, ReadingParams(false));
    IDataModel& model = data.DataModel();
    // The stream has just been filled and may stand at its end, so parsing has to start from the
    // beginning.
    message.Seek(0);
    if (!model.ReadData(message))
        return false;
    Node* field = model.GetNode(ToAnsi(fieldName));
    if (!field)
        return false;
    std::vector<Node*> chain;
    // Each parent goes in front, which leaves the outermost group first: a field in B, itself in
    // A, gives A, B. The walk needs this order, as a group's occurrences depend on where its
    // parent stands.
    for (Node* parent = model.GetNodeParent(field); parent; parent = model.GetNodeParent(parent))
        chain.insert(chain.begin(), parent);
    const std::string upper(AsBytes(AnsiUpperCase(AnsiString(AsAnsi(text)))));
    return AnyOccurrenceHolds(model, chain, 0, field, upper);
}

} // namespace

std::optional<std::set<std::string>> PermittedPartners(const TRemoteUser* user) {
    if (!user || !user->GetLimitedPartners())
        return std::nullopt;
    std::set<std::string> keyCodes;
    for (const TPartnerInfo& partner : Partners().GetPartners({.userGroups = user->Groups()}))
        keyCodes.insert(partner.keyCode);
    return keyCodes;
}

bool ContainsText(Source& data, std::string_view text) {
    // Besides matching everything, this keeps `text.size() - 1` below from wrapping round.
    if (text.empty())
        return true;
    const CaseBlindSearch search(AsAnsi(text));
    // Each block is searched together with the end of the one before, so a match across the border is found.
    std::string window;
    std::string block(std::max(kBlock, text.size()), '\0');
    for (;;) {
        const std::size_t read = data.Read(block);
        if (read == 0)
            return false;
        window.append(block, 0, read);
        if (search.In(AsAnsi(window)) != AnsiView::npos)
            return true;
        // Keeps one character less than the text's length: for a text of 5, the last 4. That is
        // enough for a match cut by the border, and too short to hold a whole one. A window that
        // is still shorter is kept entirely, so small reads add up.
        window.erase(0, window.size() - std::min(window.size(), text.size() - 1));
    }
}

bool MessageMatchesFilter(TMessageArchive& archive, const TMsgListItem& item, const TEDIMsgFilter& filter) {
    // The tests that need only the entry come first, so that the archive is read for the remaining
    // ones alone.
    if (item.viewMode != filter.viewMode ||
        (!filter.typ.empty() && filter.typ != std::string(AsBytes(item.info.type))) ||
        (!filter.partnerID.empty() && filter.partnerID != item.partnerID))
        return false;
    // A child has no record of its own to read here: its parent's record is used with the child's
    // index, and -1 asks for the whole file.
    const TMsgListItem& record = item.Parent() ? *item.Parent() : item;
    return MessageContentMatches(archive, record.dbaseIdx, record.dbasePtr, item.Parent() ? item.index : -1,
                                 std::string(AsBytes(item.info.type)), filter);
}

bool MessageContentMatches(TMessageArchive& archive, int dbIndex, RecNo record, int msgIdx, std::string_view msgType,
                           const TEDIMsgFilter& filter) {
    if (filter.fullText.empty())
        return true;
    try {
        MemoryStream message;
        if (!archive.GetMessageFromDB(dbIndex, record, msgIdx, message))
            return false;
        if (!filter.filterField.empty())
            return FieldHolds(message, std::string(msgType), filter.filterField, filter.fullText);
        message.Seek(0);
        return ContainsText(message, filter.fullText);
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<char> MessageContentMatches(TMessageArchive& archive, std::span<const ContentCandidate> candidates,
                                        const TEDIMsgFilter& filter, const std::atomic<bool>& stop) {
    // Starts as all 0, so whatever is not reached, because of `stop` or a failed read, counts as
    // no match.
    std::vector<char> matches(candidates.size(), 0);
    if (filter.fullText.empty()) {
        std::ranges::fill(matches, 1);
        return matches;
    }
    // Built in step with `candidates`, so the position handed to the callback indexes the
    // candidates and the flags alike, in whatever order the messages arrive.
    std::vector<ArchiveMessageRef> messages;
    messages.reserve(candidates.size());
    for (const ContentCandidate& candidate : candidates)
        messages.push_back(candidate.message);
    const CaseBlindSearch search(AsAnsi(filter.fullText));
    archive.ReadMessages(messages, [&](std::size_t position, std::optional<BytesView> data) {
        if (stop)
            return false;
        // An unreadable message keeps its 0, and the reading goes on with the others.
        if (!data)
            return true;
        try {
            if (filter.filterField.empty()) {
                matches[position] = search.In(AsAnsi(*data)) != AnsiView::npos;
            } else {
                MemoryStream message{Bytes(*data)};
                matches[position] =
                    FieldHolds(message, candidates[position].msgType, filter.filterField, filter.fullText);
            }
        } catch (const std::exception&) {
            // Caught inside the callback, so that one damaged message does not end the search
            // through the rest.
            matches[position] = 0;
        }
        return true;
    });
    return matches;
}

} // namespace qx5
