#pragma once

#include "platform/pki/certificate.h"
#include "platform/xml/xml.h"

#include <optional>

namespace qx5 {

/// What became of a document's signature. It says nothing of whether the signer deserves trust.
struct XmlSignatureCheck {
    enum class Result {
        Valid,
        Unverified, ///< missing, malformed, not over the whole document, or not made with the certificate's key
        Altered,    ///< what it refers to has changed since
    };

    Result result = Result::Unverified;
    std::optional<Certificate> signer; ///< none when `Unverified`
    CertificateList carried;           ///< all certificates in the signature
};

/// Checks the enveloped signature (W3C XML Signature) of a document that was parsed with its blanks. It must be the
/// root's one Signature child and cover the root; only references into the document and only the enveloped and the
/// canonicalisation transforms are followed. A valid result vouches for everything but the Signature element itself.
XmlSignatureCheck CheckEnvelopedSignature(XmlDocument& document);

} // namespace qx5
