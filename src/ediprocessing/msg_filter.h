#pragma once

#include "ediprocessing/message_archive.h"
#include "ediprocessing/msg_list_item.h"

#include <atomic>
#include <set>
#include <span>

namespace qx5 {

class TRemoteUser;

/// What the EDI screens and the web interface ask of a list's entries. Empty texts restrict nothing.
struct TEDIMsgFilter {
    std::string typ;
    std::string partnerID;
    std::string fullText;
    std::string filterField; ///< a node whose value must hold `fullText`, in place of the whole message
    const TRemoteUser* user = nullptr;
    TEDIViewMode viewMode = TEDIViewMode::evmInbox;
    std::string sortby;
};

/// The partners that a remote user may see; none when the user sees all.
std::optional<std::set<std::string>> PermittedPartners(const TRemoteUser* user);

/// Whether an entry passes the filter; reading its message where the filter asks for its content. A message that
/// cannot be read does not pass.
bool MessageMatchesFilter(TMessageArchive& archive, const TMsgListItem& item, const TEDIMsgFilter& filter);

/// Whether the archived message holds the filter's text: in the field that the filter names, else anywhere. `msgIdx`
/// is the message's index in its file, -1 for the whole file. Reads the archive only, so any thread may ask. A
/// message that cannot be read or parsed does not match; an empty text matches everything.
bool MessageContentMatches(TMessageArchive& archive, int dbIndex, RecNo record, int msgIdx, std::string_view msgType,
                           const TEDIMsgFilter& filter);

/// A message that a content search over many reads: where it is archived, and its type for a field search.
struct ContentCandidate {
    ArchiveMessageRef message;
    std::string msgType;
};

/// `MessageContentMatches` for many messages: one flag for each, read in the archive's order and in batches. Once
/// `stop` holds, the rest stay false.
std::vector<char> MessageContentMatches(TMessageArchive& archive, std::span<const ContentCandidate> candidates,
                                        const TEDIMsgFilter& filter, const std::atomic<bool>& stop);

/// Whether `text` occurs in the data, without regard to case, reading it a block at a time. Any length of text works.
bool ContainsText(Source& data, std::string_view text);

} // namespace qx5
