#pragma once

#include "ediprocessing/message_archive.h"
#include "ediprocessing/msg_filter.h"
#include "ediprocessing/msg_list_item.h"
#include "platform/xml/xml.h"

#include <functional>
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

/// What a page shows beside the texts that the list writes, which stay the keys that sort and filter: each message
/// type's name (attribute "name" of each type) and each date in its reader's form (attribute "shown" of each date of
/// a file and of a message). Written with the list, each made once for each text that comes again, so that neither
/// the page's style sheet nor a second walk over the list has to work them out a row.
struct WebListingForm {
    std::function<std::string(std::string_view type)> typeName;
    std::function<std::string(std::string_view date)> shownDate;
};

/// The entries that pass the filter, and that its user may see: below `startNode` the lists of partners and types
/// when asked for, then "msglist", with each file by its name alone (where the server keeps it is none of a reader's
/// business) and what `form` adds. Gives `startNode`. A filter on the content reads the messages from `archive`.
XmlNode WriteWebListing(TMessageArchive& archive, const MsgWebListing& listing, XmlNode startNode, bool includeMetaData,
                        const TEDIMsgFilter& filter, const WebListingForm& form);

} // namespace qx5
