#pragma once

#include "as2/message/mdn.h"
#include "as2/mime/mime_header.h"
#include "common/events/event_data.h"
#include "platform/crypto.h"
#include "platform/pki/certificate.h"

#include <optional>
#include <string>
#include <vector>

namespace qx5 {

class AS2PartnerDB;
class TAS2Debugger;

/// An AS2 name as it stands in a header, which may quote it (RFC 4130, 6.2).
std::string UnquotedAs2Name(std::string text);

/// Whom the MDN for a received message is signed by, if anybody, and the digest of its signature and its MIC.
struct MdnSigning {
    std::optional<Certificate> signer;
    HashAlgorithm digest;
};

/// The MDN that answers the received message with `header`: addressed back to its sender, with every error that
/// its reception added (each traced to `debug`) and the text that tells a person what became of it.
As2Mdn ComposeMdn(const MimeHeader& header, const std::vector<MdnError>& errors, TAS2Debugger& debug);

/// How the MDN is signed, as the sender's request and the partner's settings ask; `micOfMessage` is the MIC of the
/// received message, which a signed MDN carries. None, reported on connection `connId`, when a signature is due
/// and our certificate is missing or not valid.
std::optional<MdnSigning> ChooseMdnSigning(const MdnRequest& request, const As2Mic& micOfMessage,
                                           const AS2PartnerDB& partner, ConnectionId connId, As2Mdn& mdn);

} // namespace qx5
