#pragma once

#include "as2/mime/mime_header.h"
#include "as2/partners/as2_partner_db.h"
#include "common/events/event_data.h"
#include "platform/path.h"
#include "platform/stream.h"

#include <string>

namespace qx5 {

/// The partner and folder that an asynchronous MDN posted to our server is booked for.
struct ReceivedMdnContext {
    ConnectionId connId;
    const AS2PartnerDB& partner;
    std::string keyCode;
    Path outDir;
};

/// Books an MDN that a partner posted for a message we sent: checks its signature, moves the file it acknowledges to
/// the backup or error folder, reports the receipt and its MIC. Gives the HTTP status to answer with.
int BookReceivedMdn(const ReceivedMdnContext& context, const MimeHeader& header, const Bytes& body);

} // namespace qx5
