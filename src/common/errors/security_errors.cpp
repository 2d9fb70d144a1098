/*
 * Turns the numbers of CMS, PEM and TLS failures into sentences by looking them up in constant
 * tables. The CMS lookup goes from the narrow tables to the general one, because some numbers have
 * a second text that depends on the direction of the work; the TLS lookup first splits the codes
 * by range. A code without an entry gets a text that carries its number, so the failure can still
 * be identified. The functions keep no state between calls.
 */
#include "common/errors/security_errors.h"

#include "common/errors/code_text.h"

#include <array>

namespace qx5 {
namespace {

// Subtracted from a code to get its index in `kStructureFaults`, so it has to stay the number of
// that array's first name.
constexpr int kInvalidAsnData = 7681;
// Stands in both CMS tables and has a branch of its own in `SecurityErrorToText`, since its
// decryption text can be extended by the partner's certificates.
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

// The texts for decrypting and verifying, which also serve encrypting and signing where
// `kEncryptOrSignErrors` has no entry. Structure faults are tested first and take 7681 to 7709
// with their 29 names. Only 7710 and 7711 are free before this table begins, so a 32nd name there
// would hide the entry for 7712.
constexpr CodeText kCmsErrors[] = {
    {7712, TrCommonNoop("The compressed data are not valid.")},
    {7713, TrCommonNoop("The version of the compressed data is not supported.")},
    {7714, TrCommonNoop("The compression algorithm is not supported.")},
    {8193, TrCommonNoop("Message doesn't contain encrypted data.")},
    {kNoCertificate,
     TrCommonNoop(
         "Certificate used to encrypt/sign message was not found or it doesn't contain the corresponding private key.")},
    {8195, TrCommonNoop("Unable to decrypt the content encryption key. The message might be corrupted.")},
    {8196, TrCommonNoop("The buffer for output data is too small.")},
    {8197, TrCommonNoop("Unable to decrypt the content. The message might be corrupted.")},
    {8198, TrCommonNoop("The data are not a valid CMS message.")},
    {8199, TrCommonNoop("The message names no recipient.")},
    {8200, TrCommonNoop("The message uses an algorithm that is not supported.")},
    {8201, TrCommonNoop("The data could not be encrypted.")},
    {8202, TrCommonNoop("The length of the key does not fit the algorithm.")},
    {8203, TrCommonNoop("Message doesn't contain signed data.")},
    {8204, TrCommonNoop("The signature is not valid.")},
    {8205, TrCommonNoop("The data have changed since they were signed.")},
    {8206, TrCommonNoop("The data could not be signed.")},
    {8207, TrCommonNoop("An internal error occurred while processing the message.")},
    {8208, TrCommonNoop("The authentication code of the message is not valid.")},
    {8209, TrCommonNoop("The type of the signature is not supported.")},
    {8210, TrCommonNoop("A countersignature is not valid.")},
    {8211, TrCommonNoop("The signature holds no digest of the data.")},
    {8212, TrCommonNoop("The digest algorithm is not supported.")},
    {8213, TrCommonNoop("The operation was cancelled.")},
    {8214, TrCommonNoop("The signature could not be verified.")},
    {8215, TrCommonNoop("The digest of the data could not be calculated.")},
    {8216, TrCommonNoop("The authentication code could not be calculated.")},
    {8217, TrCommonNoop("No time stamp service is set up.")},
    {8218, TrCommonNoop("The time stamp of the signature is not valid.")},
    {8219, TrCommonNoop("The operation with the certificate's key failed.")},
    {8220, TrCommonNoop("The certificate's key cannot be used for this operation.")},
    {8221, TrCommonNoop("The message is shorter or longer than it declares.")},
    {8222, TrCommonNoop("The operation cannot go on from its present state.")},
    {8223, TrCommonNoop("Message doesn't contain compressed data.")},
    {8224, TrCommonNoop("The data could not be compressed.")},
    {8225, TrCommonNoop("The data could not be decompressed. The message might be corrupted.")},
};

// Replaces general texts that do not fit when the own side builds the message. For 8199,
// `kCmsErrors` says that the message names no recipient, while here the recipient's certificate
// was not found. These entries count only in the mode `EncryptOrSign`.
constexpr CodeText kEncryptOrSignErrors[] = {
    {kNoCertificate,
     TrCommonNoop(
         "No certificate to encrypt/sign the message was found or it doesn't contain the corresponding private key.")},
    {8199, TrCommonNoop("No certificate of the recipient was found to encrypt the message.")},
};

// These numbers, 7425 to 7428, are known only to `LoadPEMFromTextErrorToString`;
// `SecurityErrorToText` would word them as unknown errors.
constexpr CodeText kPemErrors[] = {
    {pem_error::kInvalidFormat, TrCommonNoop("The text is not valid PEM data.")},
    {pem_error::kInvalidPassphrase, TrCommonNoop("The password is wrong.")},
    {pem_error::kNotEnoughSpace, TrCommonNoop("The PEM data are too large.")},
    {pem_error::kUnknownCipher, TrCommonNoop("The PEM data are encrypted with an unknown cipher.")},
};

// Faults found in the certificate that the partner sent, so each text speaks of the received one.
// `kUnknownFault` has no entry and therefore gets the fallback text with its number, as would a
// new constant above `kWeakHash` until it is added here.
constexpr CodeText kCertificateFaults[] = {
    {tls_error::kBadData, TrCommonNoop("Received TLS certificate has invalid format or is corrupted.")},
    {tls_error::kRevoked, TrCommonNoop("Received TLS certificate is revoked by issuer.")},
    {tls_error::kNotYetValid, TrCommonNoop("Received TLS certificate is not valid yet.")},
    {tls_error::kExpired, TrCommonNoop("Received TLS certificate is expired.")},
    {tls_error::kInvalidSignature,
     TrCommonNoop("Received TLS certificate contains invalid digital signature, it could be corrupted.")},
    {tls_error::kUnknownCA, TrCommonNoop("Error validating received TLS certificate: Issuer certificate not found.")},
    {tls_error::kUnknownCertificate,
     TrCommonNoop("Received TLS certificate is unknown or not assigned to any partner.")},
    {tls_error::kIdentityMismatch, TrCommonNoop("Received TLS certificate does not match the expected domain name.")},
    {tls_error::kCAUnauthorized, TrCommonNoop("Received TLS certificate error: CA is unauthorized.")},
    {tls_error::kCRLNotVerified, TrCommonNoop("Received TLS certificate error: CRL not verified.")},
    {tls_error::kOCSPNotVerified, TrCommonNoop("Received TLS certificate error: OCSP not verified.")},
    {tls_error::kNoKeyUsage, TrCommonNoop("Received TLS certificate error: No key usage.")},
    {tls_error::kBlocked, TrCommonNoop("Received TLS certificate is blocked by CA.")},
    {tls_error::kValidationTooLong,
     TrCommonNoop("Error validating received TLS certificate: Validation took too long, aborted.")},
    {tls_error::kChainLoop,
     TrCommonNoop("Error validating received TLS certificate: Certificate chain contains a loop.")},
    {tls_error::kWeakHash,
     TrCommonNoop("Received TLS certificate error: A certificate is signed using a weak hash algorithm.")},
};

// The texts leave open which side raised the alert, because `TLSErrorToText` may put "The partner
// reports:" before them. Numbers that TLS 1.3 only reserves, such as 21, 30 and 60, are listed as
// well, since partners with older protocol versions can still send them.
constexpr CodeText kAlerts[] = {
    {0, TrCommonNoop("The TLS connection was closed.")},
    {10, TrCommonNoop("An unexpected TLS message arrived.")},
    {20, TrCommonNoop("A TLS record was damaged on its way.")},
    {21, TrCommonNoop("A TLS record could not be decrypted.")},
    {22, TrCommonNoop("A TLS record is too long.")},
    {30, TrCommonNoop("A TLS record could not be decompressed.")},
    {40, TrCommonNoop("The TLS handshake failed. The two sides may have no cipher suite in common.")},
    {41, TrCommonNoop("No TLS certificate was presented.")},
    {42, TrCommonNoop("The TLS certificate was rejected.")},
    {43, TrCommonNoop("The type of the TLS certificate is not supported.")},
    {44, TrCommonNoop("The TLS certificate is revoked.")},
    {45, TrCommonNoop("The TLS certificate is expired or not valid yet.")},
    {46, TrCommonNoop("The TLS certificate is not known.")},
    {47, TrCommonNoop("The TLS handshake holds an illegal parameter.")},
    {48, TrCommonNoop("The issuer of the TLS certificate is not trusted.")},
    {49, TrCommonNoop("Access was denied.")},
    {50, TrCommonNoop("A TLS message could not be decoded.")},
    {51, TrCommonNoop("A signature or key of the TLS handshake is not valid.")},
    {60, TrCommonNoop("The TLS parameters break an export restriction.")},
    {70, TrCommonNoop("The two sides have no TLS version in common.")},
    {71, TrCommonNoop("The offered cipher suites are not secure enough.")},
    {80, TrCommonNoop("An internal error ended the TLS connection.")},
    {86, TrCommonNoop("A fallback to a lower TLS version was refused.")},
    {90, TrCommonNoop("The TLS handshake was cancelled.")},
    {100, TrCommonNoop("A TLS renegotiation was refused.")},
    {109, TrCommonNoop("A required TLS extension is missing.")},
    {110, TrCommonNoop("A TLS extension is not supported.")},
    {112, TrCommonNoop("The server does not know the host name that was asked for.")},
    {113, TrCommonNoop("The status response for the TLS certificate is not valid.")},
    {115, TrCommonNoop("The pre-shared key is not known.")},
    {116, TrCommonNoop("A TLS client certificate is required.")},
    {120, TrCommonNoop("The two sides have no application protocol in common.")},
};

// Builds the text for 8194 in up to three steps: the general sentence, a hint for secure
// authentication, and the list of certificates.
std::string MissingCertificateText(std::string_view certificates, TSecurityContext context) {
    // The result is dereferenced without a check, which relies on `kCmsErrors` keeping its entry
    // for `kNoCertificate`.
    std::string text = *FindText(kCmsErrors, kNoCertificate);
    if (context == TSecurityContext::scAuthenticationDecrypt)
        text += " " + TrCommon("The partner must use the own certificate for secure authentication.");
    // With an empty list the heading is left out too. Otherwise the heading and the list each
    // start on a new line, and the list is inserted as the caller gave it.
    if (!certificates.empty())
        text +=
            Format("\r\n%s\r\n%s", TrCommon("Certificate(s) used by partner to encrypt/sign the data:"), certificates);
    return text;
}

} // namespace

// `errorText` has two uses: the list of certificates for 8194 when decrypting or verifying, and a
// detail after the text of an unknown code. For other codes it is dropped, and `context` matters
// only for 8194.
std::string SecurityErrorToText(int code, SecurityMode mode, std::string_view errorText, TSecurityContext context) {
    // The lower bound comes first so that the index cannot be negative. For example, 7683 gives
    // index 2 and "PKCS7_ERROR_INVALID_CONTENT_INFO", while 7710 gives 29, is out of range and
    // goes on to the tables.
    if (code >= kInvalidAsnData && code - kInvalidAsnData < std::ssize(kStructureFaults))
        return Format("PKCS7_ERROR_%s", kStructureFaults[code - kInvalidAsnData]);
    // Has to precede the branch for `kNoCertificate` and the general table, which both know these
    // numbers and would return the decryption text.
    if (const auto text = FindText(kEncryptOrSignErrors, code); text && mode == SecurityMode::EncryptOrSign)
        return *text;
    // Reached with this code only when decrypting or verifying, as the lookup above has already
    // answered it for `EncryptOrSign`.
    if (code == kNoCertificate)
        return MissingCertificateText(errorText, context);
    if (const auto text = FindText(kCmsErrors, code))
        return *text;
    // Code 7710 without `errorText` ends here as "Unknown error (7710)."; with one, a colon and
    // that text follow.
    const std::string unknown = Format(TrCommon("Unknown error (%d)."), code);
    return errorText.empty() ? unknown : Format("%s: %s", unknown, errorText);
}

// There is no entry for success, so a code of 0 would be worded as an unknown error; ask only
// after a failure.
std::string LoadPEMFromTextErrorToString(int code) {
    return FindText(kPemErrors, code).value_or(Format(TrCommon("Unknown error (%d)."), code));
}

std::string TLSErrorToText(int code, bool remote) {
    // Certificate faults start at 0x81000 (528384), far above the alerts, so one comparison
    // separates the two. `remote` has no effect on them.
    if (code >= tls_error::kUnknownFault)
        return FindText(kCertificateFaults, code)
            .value_or(Format(TrCommon("An unknown error occurred while validating the received TLS certificate (%d)."),
                             code));
    // Anything below the certificate faults is looked up as an alert, so 200 becomes "Error code
    // 200". Code 0 does not mean success here: it is the alert that closes a connection.
    const std::string text = FindText(kAlerts, code).value_or(Format(TrCommon("Error code %d"), code));
    // The prefix shows whose complaint it is. With `remote`, alert 48 means that the partner does
    // not trust the issuer of a certificate it was shown.
    return remote ? Format(TrCommon("The partner reports: %s"), text) : text;
}

} // namespace qx5
