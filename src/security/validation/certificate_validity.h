#pragma once

#include "platform/pki/validity_reason.h"

#include <string>

namespace qx5 {

enum class TValidityDetail {
    cvOk,
    cvSelfSigned,       ///< sound, but vouched for by nobody else
    cvInvalid,          ///< the reasons say why
    cvStorageError,     ///< validation could not run
    cvChainUnvalidated, ///< sound itself, but one of its issuers is not; the reasons are that one's
};

/// The verdict on a certificate.
struct TCertificateValidity {
    bool IsValid() const { return detail == TValidityDetail::cvOk || detail == TValidityDetail::cvSelfSigned; }
    bool operator==(const TCertificateValidity&) const = default;

    TValidityDetail detail = TValidityDetail::cvStorageError;
    TValidityReasons reasons;
};

/// The translated texts of the reasons, joined by blanks.
std::string ValidityReasonToString(TValidityReasons reasons);
std::string ValidityToString(const TCertificateValidity& validity);

} // namespace qx5
