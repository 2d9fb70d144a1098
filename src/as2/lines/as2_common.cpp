/*
 * Turns what an AS2 line meets into what it reports or configures: a negative MDN into one line of
 * text, its signature into a state with signer serials, its MIC into an event, and a certificate
 * verdict into an error number. For TLS, settings become an endpoint, whose set of versions is
 * then reduced to a lowest and a highest OpenSSL number. The functions share no state here and
 * work from their arguments, the settings and global services.
 */
#include "as2/lines/as2_common.h"

#include "as2/as2_settings.h"
#include "as2/message/as2_algorithms.h"
#include "common/events/odette_interface.h"
#include "common/settings/settings.h"
#include "foundation/text.h"
#include "platform/encoding.h"
#include "platform/file_descriptor.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/text_match.h"
#include "security/certdb/cert_db.h"
#include "security/tls/security_level.h"
#include "security/validation/certificate_validity.h"

#include <openssl/ssl.h>

namespace qx5 {
namespace {

/// A sender's advertising, which a NERP text does without.
bool IsAdvertising(std::string_view line) {
    // The first sentence is compared as a whole, the second only at its start and end because its
    // middle varies. The line must come trimmed, since a trailing space would defeat the check for
    // the final full stop.
    return SameText(line, "Thank you for exchanging AS2 messages with mendelson opensource AS2.") ||
           (StartsWithText(line, "Please download your free copy of mendelson opensource AS2 + today at ") &&
            line.ends_with('.'));
}

constexpr auto kTrustListWait = std::chrono::minutes(2);

} // namespace

std::string ModifierToString(TMdnModifier modifier) {
    switch (modifier) {
    case TMdnModifier::dmWarning: return Tr("Warning");
    case TMdnModifier::dmFailure: return Tr("Failure");
    default: return Tr("Error");
    }
}

// With subject "Failed", human text "\r\nLine one\r\nLine two\r\n" and one error "x" without a
// warning or failure modifier, the result is "Failed: Line one Line two (Error: x)", with "Error"
// translated.
std::string BuildMDNErrorTxt(const As2Mdn& mdn) {
    std::string text = mdn.subject;
    std::vector<std::string> lines;
    for (const std::string& line : SplitStrings(ReplaceAll(mdn.humanText, "\r\n", "\n"), '\n')) {
        std::string trimmed = Trim(line);
        if (!IsAdvertising(trimmed))
            lines.push_back(std::move(trimmed));
    }
    // Runs after the advertising is gone, so blank lines that stood around it at either end go
    // too. Blank lines between two texts stay and show as an extra space.
    while (!lines.empty() && lines.front().empty())
        lines.erase(lines.begin());
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    if (!lines.empty()) {
        if (!text.empty())
            text += ": ";
        text += JoinStrings(lines, " ");
    }
    std::vector<std::string> errors;
    for (const MdnError& error : mdn.errors)
        errors.push_back(ModifierToString(error.modifier) + ": " + error.summary);
    return text + " (" + JoinStrings(errors, ", ") + ")";
}

TlsEndpoint AS2TlsEndpoint(bool server) {
    TlsEndpoint endpoint;
    if (server) {
        const std::pair<const Setting<bool>*, TTLSVersion> switches[] = {{&kAS2TLS10, TTLSVersion::tvTLS10},
                                                                         {&kAS2TLS11, TTLSVersion::tvTLS11},
                                                                         {&kAS2TLS12, TTLSVersion::tvTLS12},
                                                                         {&kAS2TLS13, TTLSVersion::tvTLS13}};
        for (const auto& [setting, version] : switches) {
            if (Settings().Get(*setting))
                endpoint.versions.insert(version);
        }
    }
    TQX5TLSSecurityLevel level = TQX5TLSSecurityLevel::tlDefault;
    try {
        level = StringToSecurityLevel(Settings().Get(kAS2TLSLevel));
    } catch (const std::exception&) {
        // An unknown word counts as the default.
    }
    ApplySecurityLevel(level, endpoint);
    return endpoint;
}

std::pair<int, int> OpensslVersionRange(const TTLSVersions& versions) {
    const auto number = [](TTLSVersion version) {
        switch (version) {
        case TTLSVersion::tvTLS10: return TLS1_VERSION;
        case TTLSVersion::tvTLS11: return TLS1_1_VERSION;
        case TTLSVersion::tvTLS12: return TLS1_2_VERSION;
        case TTLSVersion::tvTLS13: return TLS1_3_VERSION;
        default: return TLS1_VERSION;
        }
    };
    // An empty set has no first or last element to read, so it gets TLS 1.2 to 1.3 before the
    // iterators are touched.
    if (versions.empty())
        return {TLS1_2_VERSION, TLS1_3_VERSION};
    return {number(*versions.begin()), number(*versions.rbegin())};
}

void AwaitTrustLists(std::stop_token stop) {
    // The steady clock keeps the bound right when the system time is changed during start-up.
    const auto until = std::chrono::steady_clock::now() + kTrustListWait;
    while (TrustListsArePending() && std::chrono::steady_clock::now() < until && !stop.stop_requested())
        SleepFor(std::chrono::milliseconds(250), stop);
}

int TLSValidationErrorNumber(const TCertificateValidity& validity) {
    using enum TValidityReason;
    // The order is the precedence: a certificate that is both expired and from an unknown CA gives
    // 528388, as `vrExpired` stands first. 528391 is left out because `kTLSCertNotFound` has it. A
    // validity with none of these reasons gives 528384.
    const std::pair<TValidityReason, int> order[] = {
        {vrBadData, 528385},          {vrRevoked, 528386},          {vrNotYetValid, 528387},
        {vrExpired, 528388},          {vrInvalidSignature, 528389}, {vrUnknownCA, 528390},
        {vrIdentityMismatch, 528392}, {vrCAUnauthorized, 528393},   {vrCRLNotVerified, 528394},
        {vrOCSPNotVerified, 528395},  {vrNoKeyUsage, 528396},       {vrBlocked, 528397},
        {vrFailure, 528398},          {vrChainLoop, 528399},        {vrWeakAlgorithm, 528400}};
    for (const auto& [reason, number] : order) {
        if (validity.reasons.Contains(reason))
            return number;
    }
    return 528384;
}

// An unsigned MDN keeps the default `stNone`, so it stays distinct from a failed one. Every result
// other than `Ok` counts as invalid, and the signers' serial numbers are then listed if there are
// any.
MdnSignature JudgeMdnSignature(const MdnReadResult& mdn) {
    if (!mdn.isSigned)
        return {};
    if (mdn.signature == CmsResult::Ok)
        return {TSignState::stVerified, {}};
    std::vector<std::string> names;
    for (const CertIdentifier& id : mdn.signerIds)
        names.push_back(ToLowerHex(id.serialNumber));
    const std::string lead =
        names.size() > 1 ? Tr("Certificates used in signature:") + "\r\n" : Tr("Certificate used in signature:") + " ";
    return {TSignState::stInvalid, names.empty() ? std::string() : lead + JoinStrings(names, "\r\n")};
}

void PostMicCheck(ConnectionId id, const As2Mdn& mdn, const As2Mic& sent, TGPID fileId) {
    auto& events = OdetteInterface();
    // Tested first because the comparison below reads the optional's value. A missing MIC and a
    // mismatch are both warnings under `AS2MICError`; the outcome goes out only as an event, not
    // to the caller.
    if (!mdn.receivedMic) {
        events.InternalError(id, Tr("Required MIC missing in received MDN"), ErrorClass::Warning,
                             InternalErrors::AS2MICError, 0, fileId);
    } else if (*mdn.receivedMic == sent) {
        events.InternalError(id, Tr("Received MIC valid."), ErrorClass::Hint, InternalErrors::AS2MICValid, 0, fileId);
    } else {
        events.InternalError(id,
                             Format(Tr("Received MIC doesn't match sent MIC\r\nSent: %s, %s\r\nReceived: %s, %s"),
                                    ToBase64(sent.digest), MicAlgName(sent.algorithm),
                                    ToBase64(mdn.receivedMic->digest), MicAlgName(mdn.receivedMic->algorithm)),
                             ErrorClass::Warning, InternalErrors::AS2MICError, 0, fileId);
    }
}

bool IsHttpUrl(std::string_view url) {
    return StartsWithText(url, "http://") || StartsWithText(url, "https://");
}

bool SaveCopy(const Path& folder, const std::string& name, const Path& source) {
    try {
        ForceDirectories(folder);
        CopyFileReplacing(source, folder / name);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace qx5
