#pragma once

#include "platform/pki/certificate.h"
#include "security/tsl/trust_list_checks.h"

namespace qx5 {

enum class TProcessTSLResult { prSuccess, prSuccessExpired, prUnknownError, prExpired, prNoXML, prNoTSL, prSigError };

/// What the check of a trust list (ETSI TS 102 231) found.
struct TSLDocument {
    bool IsUsable() const {
        return result == TProcessTSLResult::prSuccess || result == TProcessTSLResult::prSuccessExpired;
    }

    TProcessTSLResult result = TProcessTSLResult::prUnknownError;
    DateTime issueDate; ///< zero when unknown
    DateTime nextUpdate;
    std::optional<Certificate> signer;
    std::vector<std::string> certificates; ///< in base64, from the very tree whose signature was verified
};

/// Checks a list's form, dates, signature and signer, and logs what is wrong: with `noErrors`, as warnings.
TSLDocument ProcessTSL(BytesView data, const ITrustListChecks& database, std::string_view fileName, bool noErrors);

} // namespace qx5
