#pragma once

#include "as2/message/mdn.h"
#include "as2/partners/as2_partner_db.h"
#include "common/events/event_data.h"
#include "platform/net/http_server.h"
#include "security/certdb/cert_usage.h"
#include "security/tls/tls_endpoint.h"

#include <array>
#include <stop_token>

namespace qx5 {

/// Whether an MDN's signature was checked, and how (TSignState).
enum class TSignState { stNone, stVerified, stInvalid };

/// "Warning", "Error" or "Failure", translated.
std::string ModifierToString(TMdnModifier modifier);
/// The one-line text of a negative MDN for NERP events: its subject, its human text without advertising, and its
/// errors in brackets.
std::string BuildMDNErrorTxt(const As2Mdn& mdn);

/// The protocol versions and suites of the AS2 client and server, by "Odette|AS2|TLSLevel".
TlsEndpoint AS2TlsEndpoint(bool server);
/// The lowest and highest version of the endpoint, as OpenSSL numbers them.
std::pair<int, int> OpensslVersionRange(const TTLSVersions& versions);

/// Waits, within a bound, while the trust lists of a fresh start are still loading, so that a good certificate is
/// not refused for good.
void AwaitTrustLists(std::stop_token stop);

/// The TLS validation result as the number that `TLSErrorToText` words: 528384 and the first reason.
int TLSValidationErrorNumber(const struct TCertificateValidity& validity);
inline constexpr int kTLSCertNotFound = 528391;

/// The state of an MDN's signature, and the text naming the signers of one that failed.
struct MdnSignature {
    TSignState state = TSignState::stNone;
    std::string certificates;
};
MdnSignature JudgeMdnSignature(const MdnReadResult& mdn);

/// The MIC notes of RFC 4130, 7.3.3, for an MDN of a message whose own MIC is `sent`: none, valid or mismatch.
void PostMicCheck(ConnectionId id, const As2Mdn& mdn, const As2Mic& sent, TGPID fileId);

/// The partner certificates that a TLS connection of AS2 accepts: those kept for AS2 and for FTPS.
inline constexpr std::array<std::string_view, 2> kAs2TlsItems{cert_item::kAs2, cert_item::kFtps};

/// Whether the address is of http or https, the only schemes that AS2 posts to.
bool IsHttpUrl(std::string_view url);

/// Copies `source` to `folder`/`name`, replacing; false when that failed.
bool SaveCopy(const Path& folder, const std::string& name, const Path& source);

} // namespace qx5
