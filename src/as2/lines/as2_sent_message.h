#pragma once

#include "as2/message/as2_message.h"
#include "as2/message/mdn.h"
#include "as2/partners/as2_partner_db.h"
#include "common/events/event_data.h"
#include "common/transfer/file_info.h"
#include "jobs/files/file_line.h"
#include "platform/net/http_post.h"
#include "platform/path.h"

#include <string_view>

namespace qx5 {

/// An AS2 message that a send job posts, from its entry in the sent register to its settlement by the partner's
/// answer: by the MDN in it, as owed while an asynchronous MDN is awaited, or as done when none was asked for.
/// Copies of the message are kept for the operator where it ends. The line's thread only.
class As2SentMessage {
public:
    /// All but `connId` and `outDir` outlive this object.
    As2SentMessage(ConnectionId connId, const AS2PartnerDB& partner, const TFileInfo& info,
                   const As2BuiltMessage& message, Path outDir);

    /// Enters the message in the sent register, with its copy in "sent", where an MDN will look for it.
    void Register();
    /// Takes the entry back, for a message that did not reach the partner or is settled already.
    void Withdraw();
    /// Settles the sent file by the answer to the post.
    void Settle(const HttpPostResult& answer, TFileLine& file);
    /// Keeps a copy of the message in `folder` below the outgoing folder.
    void SaveCopyIn(std::string_view folder) const;

private:
    /// The MDN in the answer. Throws when it cannot be read.
    MdnReadResult ReadAnswerMdn(const HttpPostResult& answer) const;
    /// Books the file by the synchronous MDN: received, refused, or still owed.
    void SettleWithMdn(const MdnReadResult& read, TFileLine& file);
    /// Reports the MDN's signature; false when it is invalid, or missing though we asked for one.
    bool MdnProvesSender(const MdnReadResult& read) const;

    ConnectionId connId_;
    const AS2PartnerDB& partner_;
    const TFileInfo& info_; ///< of the payload; its virtual name is the message ID
    const As2BuiltMessage& message_;
    Path outDir_;
    bool registered_ = false;
};

} // namespace qx5
