/*
 * Builds the answer to a received AS2 message and settles how it is signed. ComposeMdn turns the
 * request's header and the collected errors into an As2Mdn. ChooseMdnSigning then works on that
 * same object: it picks digest and certificate and, only when a signature is due and possible,
 * adds the MIC. The MDN therefore has to be composed before its signing is chosen.
 */
#include "as2/lines/mdn_reply.h"

#include "as2/as2_settings.h"
#include "as2/message/as2_algorithms.h"
#include "as2/partners/as2_partner_db.h"
#include "common/events/odette_interface.h"
#include "common/trace/trace_writers.h"
#include "foundation/text.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "security/certdb/cert_db.h"
#include "security/certdb/cert_usage.h"
#include "security/validation/cert_texts.h"
#include "security/validation/certificate_validity.h"

namespace qx5 {

std::string UnquotedAs2Name(std::string text) {
    text = Trim(text);
    // The size check keeps a lone quote from being taken as both ends: "\"ACME\"" gives ACME,
    // while a single quote character stays as it is.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    return text;
}

As2Mdn ComposeMdn(const MimeHeader& header, const std::vector<MdnError>& errors, TAS2Debugger& debug) {
    As2Mdn mdn;
    // The roles swap, because the receiver of the message is the sender of the MDN.
    mdn.as2From = UnquotedAs2Name(header.Get("AS2-To"));
    mdn.as2To = UnquotedAs2Name(header.Get("AS2-From"));
    mdn.finalRecipient = mdn.as2From;
    mdn.originalRecipient = mdn.as2From;
    mdn.originalMessageId = header.Get("Message-ID");
    mdn.messageId = NewAS2MessageId();
    mdn.subject = "Message Disposition Notification";
    for (const MdnError& error : errors) {
        const char* pattern = error.modifier == TMdnModifier::dmWarning ? "Warning: \"%s\" / \"%s\" / %d"
                              : error.modifier == TMdnModifier::dmFailure
                                  ? "Failure added to receipt: \"%s\" / \"%s\" / %d"
                                  : "Error added to receipt: \"%s\" / \"%s\" / %d";
        debug.DebugMsg(Format(pattern, error.summary, error.description, error.code));
        mdn.errors.push_back(error);
    }
    // Reading the first error relies on IsNegative() being true only when the list holds one.
    mdn.humanText = mdn.IsNegative() ? Format("The AS2 message %s could not be processed: %s", mdn.originalMessageId,
                                              errors.front().description)
                                     : Format("The AS2 message %s has been received.", mdn.originalMessageId);
    return mdn;
}

std::optional<MdnSigning> ChooseMdnSigning(const MdnRequest& request, const As2Mic& micOfMessage,
                                           const AS2PartnerDB& partner, ConnectionId connId, As2Mdn& mdn) {
    MdnSigning signing{.digest = micOfMessage.algorithm};
    // Returning `signing` without a signer means "send it unsigned", which callers must keep apart
    // from the empty optional that means "a signature is due but cannot be made".
    if (!request.signedRequested && !partner.GetSendSignedMDNs())
        return signing;
    auto& events = OdetteInterface();
    // A usable algorithm that the request insists on wins, then the partner's setting, then the
    // digest of the message's MIC. A stored 6 (SHA3-224) has no usable digest, so it falls through
    // to the last.
    signing.digest = request.micRequired && request.micAlgorithm
                         ? *request.micAlgorithm
                         : DigestOfCode(partner.GetSigAlgMsg()).value_or(micOfMessage.algorithm);
    signing.signer = CertDB().GetOwnCert(0, TCertUsage::cuAS2_MDNSigning, cert_item::kAs2, Now());
    if (!signing.signer) {
        events.InternalError(connId, Tr("Data signing error") + ": " + Tr("No certificate specified."),
                             ErrorClass::Error);
        return std::nullopt;
    }
    const TCertificateValidity validity = CertDB().Trust().Validate(*signing.signer, SystemNow());
    if (!validity.IsValid()) {
        events.InternalError(connId,
                             Tr("Data signing error") + ": " +
                                 Format(Tr("Validation of certificate %s failed (%s)"), CertToString(signing.signer),
                                        ValidityToString(validity)),
                             ErrorClass::Error);
        return std::nullopt;
    }
    // The digest is empty when no MIC was computed; the MDN then carries none.
    if (!micOfMessage.digest.empty())
        mdn.receivedMic = micOfMessage;
    return signing;
}

} // namespace qx5
