#pragma once

#include "gui/certificates/cert_wizard_rules.h"
#include "security/certdb/cert_request.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qx5 {

enum class WizardPage {
    tshSelectMethod,
    tshSelectFromStore,
    tshCreateFromText,
    tshGetDirect,
    tshCommonNameIssuer,
    tshCertPreview,
    tshUsages,
    tshNewDataOrFromExistingCert,
    tshSelectFields,
    tshAlternativeSubject,
    tshSelectAlgorithm,
    tshGenerateCert,
    tshCertReqSummary,
};

/// What the certificate wizard is asked for and what it brings back, as a plain struct: the caller fills the inputs,
/// shows the wizard, and on acceptance reads the outputs. Its pages read and write it; none of it is a widget.
struct CertWizardValues {
    // Inputs
    TSelectCertMode mode = TSelectCertMode::smoCAOnly;
    TSelectCertMethods selectMethods;
    TCertUsageSet usages; ///< offered on the usage page; empty: no usage page. Afterwards: those ticked
    DateTime useFrom;     ///< afterwards: from when the certificate is used, as the usage page says
    std::string selMethTitle;
    std::string selMethDesc;
    std::string gdHost;
    std::uint32_t gdPort = 0;
    std::uint32_t gdFlags = 0; ///< 1: the FTP server speaks explicit TLS
    bool isFTP = false;
    std::string subject; ///< also an output of the identification page
    std::string issuer;
    TCertRefKeyUsageSet keyUsages;

    // Outputs
    TSelectCertMethod selectedMethod = TSelectCertMethod::scmFile;
    std::optional<Certificate> cert;
    std::optional<CertificateRequest> certReq;
    std::optional<TCertRequest> pickedRequest; ///< after scmOwnStoreCertReq: the database's entry
    bool replace = false;

    /// Whether the wizard makes a certificate signing request.
    bool ForRequest() const { return selectedMethod == TSelectCertMethod::scmCertificateReq; }
    /// Whether the certificate or request comes from an outstanding or a new request.
    bool RequestMethod() const {
        return selectedMethod == TSelectCertMethod::scmCertificateReq ||
               selectedMethod == TSelectCertMethod::scmOwnStoreCertReq;
    }
};

} // namespace qx5
