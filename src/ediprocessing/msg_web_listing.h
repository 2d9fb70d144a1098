#pragma once

#include "ediprocessing/message_archive.h"
#include "ediprocessing/msg_filter.h"
#include "ediprocessing/msg_list_item.h"
#include "platform/xml/xml.h"

#include <memory>
#include <vector>

namespace qx5 {

/// What the web list shows of a list's entries, copied under the list's lock at one moment, so that the requests
/// share it and write their pages without the lock.
struct MsgWebListing {
    struct Message {
        TMessageState state = TMessageState::msNew;
        int index = 0; ///< within its file, from 1
        TEDIViewMode viewMode = TEDIViewMode::evmInbox;
        std::string partnerID;
        std::string type;
        AnsiString number;
        AnsiString date; ///< YYMMDD, as the message gives it
        TActionState print;
        TActionState exportState;
        // Where it is archived, for a filter on its content.
        int dbIndex = 0;
        RecNo record = -1;
        int msgIdx = -1;
    };
    struct File {
        TGPID gpid = 0;
        std::string entryPartnerID; ///< of the entry itself, for the lists of partners and types
        std::string fileName;
        DateTime received;
        std::string partnerID;
        AnsiString transmissionNo;
        AnsiString customerNo;
        bool outbox = false;
        TActionState send;
        TActionState xerp;
        std::vector<Message> messages;
    };

    std::uint64_t version = 0; ///< of the entries it was copied from
    TEDIViewMode mode = TEDIViewMode::evmInbox;
    std::vector<File> files;
};

/// The copy of `items`, whose list shows `emptyMode` while it has no entry. Under the list's lock.
std::shared_ptr<const MsgWebListing> MakeWebListing(const std::vector<std::unique_ptr<TMsgListItem>>& items,
                                                    TEDIViewMode emptyMode, std::uint64_t version);

/// The entries that pass the filter, and that its user may see: below `startNode` the lists of partners and types
/// when asked for, then "msglist". Gives `startNode`. A filter on the content reads the messages from `archive`.
XmlNode WriteWebListing(TMessageArchive& archive, const MsgWebListing& listing, XmlNode startNode, bool includeMetaData,
                        const TEDIMsgFilter& filter);

} // namespace qx5
