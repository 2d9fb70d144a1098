#include "common/errors/security_errors.h"

#include "common/errors/code_text.h"

#include <array>

namespace qx5 {
namespace {

constexpr int kInvalidAsnData = 7681;
constexpr int kNoCertificate = 8194;

/// The faults in the structure of a message, numbered from `kInvalidAsnData`.
constexpr std::array<const char*, 29> kStructureFaults{
    "INVALID_ASN_DATA",
    "NO_DATA",
    "INVALID_CONTENT_INFO",
    "UNKNOWN_DATA_TYPE",
    "INVALID_DATA",
    "INVALID_ENVELOPED_DATA",
    "INVALID_ENVELOPED_DATA_VERSION",
    "INVALID_ENVELOPED_DATA_CONTENT",
    "INVALID_RECIPIENT_INFOS",
    "INVALID_RECIPIENT_INFO",
    "INVALID_RECIPIENT_INFO_VERSION",
    "INVALID_RECIPIENT_INFO_KEY",
    "INVALID_ISSUER",
    "INVALID_ALGORITHM",
    "INVALID_SIGNED_DATA",
    "INVALID_SIGNED_DATA_VERSION",
    "INVALID_SIGNER_INFOS",
    "INVALID_SIGNER_INFO_VERSION",
    "INVALID_SIGNER_INFO",
    "INTERNAL_ERROR",
    "INVALID_ATTRIBUTES",
    "INVALID_DIGESTED_DATA",
    "INVALID_DIGESTED_DATA_VERSION",
    "INVALID_ENCRYPTED_DATA",
    "INVALID_ENCRYPTED_DATA_VERSION",
    "INVALID_SIGNED_AND_ENVELOPED_DATA",
    "INVALID_SIGNED_AND_ENVELOPED_DATA_VERSION",
    "INVALID_AUTHENTICATED_DATA",
    "INVALID_AUTHENTICATED_DATA_VERSION",
};

constexpr CodeText kCmsErrors[] = {
    {7712, TrNoop("The compressed data are not valid.")},
    {7713, TrNoop("The version of the compressed data is not supported.")},
    {7714, TrNoop("The compression algorithm is not supported.")},
    {8193, TrNoop("Message doesn't contain encrypted data.")},
    {kNoCertificate,
     TrNoop(
         "Certificate used to encrypt/sign message was not found or it doesn't contain the corresponding private key.")},
    {8195, TrNoop("Unable to decrypt the content encryption key. The message might be corrupted.")},
    {8196, TrNoop("The buffer for output data is too small.")},
    {8197, TrNoop("Unable to decrypt the content. The message might be corrupted.")},
    {8198, TrNoop("The data are not a valid CMS message.")},
    {8199, TrNoop("The message names no recipient.")},
    {8200, TrNoop("The message uses an algorithm that is not supported.")},
    {8201, TrNoop("The data could not be encrypted.")},
    {8202, TrNoop("The length of the key does not fit the algorithm.")},
    {8203, TrNoop("Message doesn't contain signed data.")},
    {8204, TrNoop("The signature is not valid.")},
    {8205, TrNoop("The data have changed since they were signed.")},
    {8206, TrNoop("The data could not be signed.")},
    {8207, TrNoop("An internal error occurred while processing the message.")},
    {8208, TrNoop("The authentication code of the message is not valid.")},
    {8209, TrNoop("The type of the signature is not supported.")},
    {8210, TrNoop("A countersignature is not valid.")},
    {8211, TrNoop("The signature holds no digest of the data.")},
    {8212, TrNoop("The digest algorithm is not supported.")},
    {8213, TrNoop("The operation was cancelled.")},
    {8214, TrNoop("The signature could not be verified.")},
    {8215, TrNoop("The digest of the data could not be calculated.")},
    {8216, TrNoop("The authentication code could not be calculated.")},
    {8217, TrNoop("No time stamp service is set up.")},
    {8218, TrNoop("The time stamp of the signature is not valid.")},
    {8219, TrNoop("The operation with the certificate's key failed.")},
    {8220, TrNoop("The certificate's key cannot be used for this operation.")},
    {8221, TrNoop("The message is shorter or longer than it declares.")},
    {8222, TrNoop("The operation cannot go on from its present state.")},
    {8223, TrNoop("Message doesn't contain compressed data.")},
    {8224, TrNoop("The data could not be compressed.")},
    {8225, TrNoop("The data could not be decompressed. The message might be corrupted.")},
};

constexpr CodeText kEncryptOrSignErrors[] = {
    {kNoCertificate,
     TrNoop(
         "No certificate to encrypt/sign the message was found or it doesn't contain the corresponding private key.")},
    {8199, TrNoop("No certificate of the recipient was found to encrypt the message.")},
};

constexpr CodeText kPemErrors[] = {
    {pem_error::kInvalidFormat, TrNoop("The text is not valid PEM data.")},
    {pem_error::kInvalidPassphrase, TrNoop("The password is wrong.")},
    {pem_error::kNotEnoughSpace, TrNoop("The PEM data are too large.")},
    {pem_error::kUnknownCipher, TrNoop("The PEM data are encrypted with an unknown cipher.")},
};

constexpr CodeText kCertificateFaults[] = {
    {tls_error::kBadData, TrNoop("Received TLS certificate has invalid format or is corrupted.")},
    {tls_error::kRevoked, TrNoop("Received TLS certificate is revoked by issuer.")},
    {tls_error::kNotYetValid, TrNoop("Received TLS certificate is not valid yet.")},
    {tls_error::kExpired, TrNoop("Received TLS certificate is expired.")},
    {tls_error::kInvalidSignature,
     TrNoop("Received TLS certificate contains invalid digital signature, it could be corrupted.")},
    {tls_error::kUnknownCA, TrNoop("Error validating received TLS certificate: Issuer certificate not found.")},
    {tls_error::kUnknownCertificate, TrNoop("Received TLS certificate is unknown or not assigned to any partner.")},
    {tls_error::kIdentityMismatch, TrNoop("Received TLS certificate does not match the expected domain name.")},
    {tls_error::kCAUnauthorized, TrNoop("Received TLS certificate error: CA is unauthorized.")},
    {tls_error::kCRLNotVerified, TrNoop("Received TLS certificate error: CRL not verified.")},
    {tls_error::kOCSPNotVerified, TrNoop("Received TLS certificate error: OCSP not verified.")},
    {tls_error::kNoKeyUsage, TrNoop("Received TLS certificate error: No key usage.")},
    {tls_error::kBlocked, TrNoop("Received TLS certificate is blocked by CA.")},
    {tls_error::kValidationTooLong,
     TrNoop("Error validating received TLS certificate: Validation took too long, aborted.")},
    {tls_error::kChainLoop, TrNoop("Error validating received TLS certificate: Certificate chain contains a loop.")},
    {tls_error::kWeakHash,
     TrNoop("Received TLS certificate error: A certificate is signed using a weak hash algorithm.")},
};

constexpr CodeText kAlerts[] = {
    {0, TrNoop("The TLS connection was closed.")},
    {10, TrNoop("An unexpected TLS message arrived.")},
    {20, TrNoop("A TLS record was damaged on its way.")},
    {21, TrNoop("A TLS record could not be decrypted.")},
    {22, TrNoop("A TLS record is too long.")},
    {30, TrNoop("A TLS record could not be decompressed.")},
    {40, TrNoop("The TLS handshake failed. The two sides may have no cipher suite in common.")},
    {41, TrNoop("No TLS certificate was presented.")},
    {42, TrNoop("The TLS certificate was rejected.")},
    {43, TrNoop("The type of the TLS certificate is not supported.")},
    {44, TrNoop("The TLS certificate is revoked.")},
    {45, TrNoop("The TLS certificate is expired or not valid yet.")},
    {46, TrNoop("The TLS certificate is not known.")},
    {47, TrNoop("The TLS handshake holds an illegal parameter.")},
    {48, TrNoop("The issuer of the TLS certificate is not trusted.")},
    {49, TrNoop("Access was denied.")},
    {50, TrNoop("A TLS message could not be decoded.")},
    {51, TrNoop("A signature or key of the TLS handshake is not valid.")},
    {60, TrNoop("The TLS parameters break an export restriction.")},
    {70, TrNoop("The two sides have no TLS version in common.")},
    {71, TrNoop("The offered cipher suites are not secure enough.")},
    {80, TrNoop("An internal error ended the TLS connection.")},
    {86, TrNoop("A fallback to a lower TLS version was refused.")},
    {90, TrNoop("The TLS handshake was cancelled.")},
    {100, TrNoop("A TLS renegotiation was refused.")},
    {109, TrNoop("A required TLS extension is missing.")},
    {110, TrNoop("A TLS extension is not supported.")},
    {112, TrNoop("The server does not know the host name that was asked for.")},
    {113, TrNoop("The status response for the TLS certificate is not valid.")},
    {115, TrNoop("The pre-shared key is not known.")},
    {116, TrNoop("A TLS client certificate is required.")},
    {120, TrNoop("The two sides have no application protocol in common.")},
};

std::string MissingCertificateText(std::string_view certificates, TSecurityContext context) {
    std::string text = *FindText(kCmsErrors, kNoCertificate);
    if (context == TSecurityContext::scAuthenticationDecrypt)
        text += " " + TrCommon("The partner must use the own certificate for secure authentication.");
    if (!certificates.empty())
        text +=
            Format("\r\n%s\r\n%s", TrCommon("Certificate(s) used by partner to encrypt/sign the data:"), certificates);
    return text;
}

} // namespace

std::string SecurityErrorToText(int code, SecurityMode mode, std::string_view errorText, TSecurityContext context) {
    if (code >= kInvalidAsnData && code - kInvalidAsnData < std::ssize(kStructureFaults))
        return Format("PKCS7_ERROR_%s", kStructureFaults[code - kInvalidAsnData]);
    if (const auto text = FindText(kEncryptOrSignErrors, code); text && mode == SecurityMode::EncryptOrSign)
        return *text;
    if (code == kNoCertificate)
        return MissingCertificateText(errorText, context);
    if (const auto text = FindText(kCmsErrors, code))
        return *text;
    const std::string unknown = Format(TrCommon("Unknown error (%d)."), code);
    return errorText.empty() ? unknown : Format("%s: %s", unknown, errorText);
}

std::string LoadPEMFromTextErrorToString(int code) {
    return FindText(kPemErrors, code).value_or(Format(TrCommon("Unknown error (%d)."), code));
}

std::string TLSErrorToText(int code, bool remote) {
    if (code >= tls_error::kUnknownFault)
        return FindText(kCertificateFaults, code)
            .value_or(Format(TrCommon("An unknown error occurred while validating the received TLS certificate (%d)."),
                             code));
    const std::string text = FindText(kAlerts, code).value_or(Format(TrCommon("Error code %d"), code));
    return remote ? Format(TrCommon("The partner reports: %s"), text) : text;
}

} // namespace qx5
