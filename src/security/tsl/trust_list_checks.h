#pragma once

#include "common/oplog/operation.h"
#include "platform/pki/certificate.h"
#include "security/validation/certificate_validity.h"
#include "security/validation/validator.h"

#include <string>

namespace qx5 {

/// What the trust lists ask of the certificate database that holds them: it judges the certificates that sign a
/// list and those of the servers that a list is fetched from.
class ITrustListChecks {
public:
    virtual ~ITrustListChecks() = default;
    /// A self-signed certificate counts only when a trusted store holds it.
    virtual TCertificateValidity ValidateTrusted(const Certificate& certificate,
                                                 const ValidationOptions& options) const = 0;
    /// For a server that is no partner; `presented` are the issuers that it sent along.
    virtual TCertificateValidity ValidateForSSL(const Certificate& certificate, const std::string& host,
                                                const CertificateList& presented) const = 0;
    /// The operation that the lists' work is logged under.
    virtual const OperationPtr& Operation() const = 0;
};

} // namespace qx5
