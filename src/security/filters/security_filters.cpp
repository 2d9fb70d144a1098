/*
 * Encrypts, decrypts, signs and verifies the data of one item per run, steered by flags in its
 * metadata. Each `Execute` first lets an item pass whose flag says that the work is done, then
 * finds the certificates, runs the CMS class into a new stream, and ends in `Succeed` or, through
 * `Fail`, on the ERROR pin. The flags set at the end are the ones that the next filter's `PassIf`
 * looks at, so their names and values must agree across the filters. Texts for the log are
 * translated; those for the metadata are fixed English.
 */
#include "security/filters/security_filters.h"

#include "common/errors/security_errors.h"
#include "common/transfer/oftp2_values.h"
#include "foundation/text.h"
#include "security/certdb/cert_chain_store.h"
#include "security/certdb/cert_db.h"
#include "security/certdb/cms_id_texts.h"
#include "security/cms/message_encryptor.h"
#include "security/cms/message_signer.h"
#include "security/cms/message_verifier.h"
#include "security/validation/cert_texts.h"

namespace qx5 {
namespace {

using enum TCertDBStore;
using enum TFilterResult;

constexpr std::string_view kCipherSuite = "CipherSuitID";
constexpr std::string_view kCannotEncrypt = "Unable to encrypt data";

/// The flags a file that failed its signature check carries on; 31 is the receipt's code for it.
TMetaDataList SignatureError() {
    return {{"ErrSignature", "1"}, {"Error", "31"}, {"ErrorText", "Unable to verify signature"}};
}

// Only names the algorithm in the status line. One without a case of its own is logged as SHA-1,
// so a new algorithm needs a line here.
const char* HashName(HashAlgorithm algorithm) {
    switch (algorithm) {
    case HashAlgorithm::Sha256: return "SHA-256";
    case HashAlgorithm::Sha512: return "SHA-512";
    case HashAlgorithm::Sha3_512: return "SHA3-512";
    default: return "SHA-1";
    }
}

/// Why the certificate cannot be used now; none when it can.
std::optional<std::string> FaultOf(const Certificate& certificate) {
    const TCertificateValidity validity = CertDB().Trust().Validate(certificate);
    if (validity.IsValid())
        return std::nullopt;
    return Format(Tr("Validation of certificate %s failed (%s)"), CertToString(certificate),
                  ValidityToString(validity));
}

// For lists of certificates, where a bad one is left out with a warning and the rest may still do.
// The filters that depend on a single certificate call `FaultOf` themselves and fail.
bool IsUsableElseWarn(const Certificate& certificate) {
    const std::optional<std::string> fault = FaultOf(certificate);
    if (fault)
        SysWatch().Warning(*fault);
    return !fault;
}

/// The words for a code, with what the system said if it was, say, a full disk.
std::string CodeText(CmsResult result, SecurityMode mode, const std::string& errorInfo) {
    // The mode selects the wording, since the same code can mean different things when writing and
    // when reading a message.
    const std::string text = SecurityErrorToText(static_cast<int>(result), mode);
    return errorInfo.empty() ? text : Format("%s [%s]", text, errorInfo);
}

std::string NumberedCodeText(CmsResult result, SecurityMode mode, const std::string& errorInfo) {
    return Format("%s (%d)", CodeText(result, mode, errorInfo), result);
}

// Unknown and unusable entries cost a warning each, not the run. The result can therefore be
// empty, which the caller must check.
CertificateList OwnCertificates(const std::string& hashes) {
    CertificateList certificates;
    for (const std::string& hash : ParseCommaText(hashes)) {
        const std::optional<Certificate> certificate = CertDB().FindCertificateBySHA1(hash, csOwn, true);
        if (!certificate)
            SysWatch().Warning(Format(Tr("No matching certificate for hash \"%s\" found."), hash));
        else if (IsUsableElseWarn(*certificate))
            certificates.push_back(*certificate);
    }
    return certificates;
}

void WarnOf(AddChainResult result, const std::string& hash) {
    // Relies on the order of the enumerators: `Added` and whatever follows it count as success. A
    // new kind of failure must stand before `Added`, or it goes unreported.
    if (result >= AddChainResult::Added)
        return;
    const std::string pattern = result == AddChainResult::NotFound ? Tr("Certificate with hash \"%s\" not found.")
                                : result == AddChainResult::IssuersMissing
                                    ? Tr("Root or CA certificate(s) of certificate with hash \"%s\" not found.")
                                    : Tr("Error adding certificate with hash \"%s\".");
    SysWatch().Warning(Format(pattern, hash), kDetail);
}

/// Without their issuers, who must not sign in a partner's place.
CertificateList PartnerCertificates(const std::vector<std::string>& hashes) {
    TCertChainStore store;
    // Only a certificate that was found and is usable now gets into the store, so the list can
    // come out shorter than the hashes, or empty.
    for (const std::string& hash : hashes)
        if (const auto certificate = CertDB().FindCertificateBySHA1(hash, csPartner, false);
            certificate && IsUsableElseWarn(*certificate))
            WarnOf(store.AddChain(hash, {}), hash);
    return store.Chains();
}

} // namespace

bool SecurityFilter::PassIf(std::string_view flag, std::string_view value) {
    if (GetInputItem().metaData.GetValue(flag) != value)
        return false;
    // The item has left the filter after this, so a caller that gets true must return `frOK`
    // without touching the data.
    PassThrough();
    SysWatch().ProgressMax();
    return true;
}

CmsProgress SecurityFilter::Progress() {
    // The factor lives in the closure and 0 marks the first call, which alone sets the scale. Each
    // operation therefore needs a fresh `Progress()`; a used one would skip `ProgressInit` and
    // keep the old scale.
    return [factor = std::int64_t{0}](std::int64_t current, std::int64_t total) mutable {
        if (factor == 0) {
            // Scales the total into 32 bits: 5,000,000,000 is above 2,147,483,647, so the factor
            // becomes 10, the maximum 500,000,000, and every position is divided by 10 as well. A
            // total of 0 leaves the factor at 1.
            for (factor = 1; total / factor > INT32_MAX;)
                factor *= 10;
            SysWatch().ProgressInit(total / factor);
        }
        SysWatch().ProgressTo(current / factor);
    };
}

bool SecurityFilter::Succeeded(CmsResult result) const {
    SysWatch().ProgressMax();
    // Asked only after a failure, so a finished result is not thrown away by a late stop. It comes
    // before the caller's `Refuse`, or a stop would be logged as a cryptographic error.
    if (result != CmsResult::Ok)
        CheckCancelled();
    return result == CmsResult::Ok;
}

TFilterResult SecurityFilter::Fail(const std::string& text, const TMetaDataList& flags) {
    SysWatch().Error(text);
    // The copy is made while the filter still holds its input; releasing comes last.
    PassErrorCopy().metaData.AddMetaData(flags);
    ReleaseInputs();
    return frError;
}

TFilterResult SecurityFilter::Succeed(const std::string& status, std::unique_ptr<Stream> data,
                                      const TMetaDataList& flags) {
    SysWatch().Status(status);
    // The only place where the new stream is passed on. After a failure the partly written one
    // dies with its `unique_ptr` in `Execute`.
    PassData(std::move(data)).metaData.AddMetaData(flags);
    return frOK;
}

PropertyTable TFilter_EnCrypt::Properties() {
    return {Required("CertHashSHA1", certHash_), Optional("WriteFileFlagsOnError", writeFileFlagsOnError_)};
}

TFilterResult TFilter_EnCrypt::Execute() {
    if (PassIf("Encrypted", "1"))
        return frOK;
    if (certHash_.empty())
        return Refuse(Tr("No certificate specified."), "No certificate for encryption");
    const std::optional<Certificate> certificate = CertDB().FindCertificateBySHA1(certHash_, csPartner, false);
    if (!certificate)
        return Refuse(Tr("No matching certificate for hash found."), kCannotEncrypt);
    if (const std::optional<std::string> fault = FaultOf(*certificate))
        return Refuse(*fault, "Invalid certificate");

    EncryptOptions options{.progress = Progress()};
    // Without a suite in the metadata the default cipher of `EncryptOptions` stands.
    if (const TMetaData* suite = GetInputItem().metaData.Find(kCipherSuite))
        options.cipher = OFTP2CipherToSBCrypt(StringToOFTP2Chiper(suite->GetValue()));
    TMessageEncryptor encryptor({*certificate}, options);
    auto output = NewDataStream();
    // `Succeeded` runs before the error text is built, so the progress is closed in either case.
    if (const CmsResult result = encryptor.Encrypt(InputData(), *output); !Succeeded(result))
        return Refuse(NumberedCodeText(result, SecurityMode::EncryptOrSign, encryptor.ErrorInfo()), kCannotEncrypt);
    return Succeed(Format(Tr("Data encrypted with %s using certificate %s"), CipherName(options.cipher),
                          CertToString(certificate)),
                   std::move(output), {{"Encrypted", "1"}});
}

TFilterResult TFilter_EnCrypt::Refuse(const std::string& detail, std::string_view errorText) {
    return Fail(Tr("Data encryption error") + ": " + detail, {{"ErrCipher", "1"}, {"ErrorText", errorText}});
}

PropertyTable TFilter_DeCrypt::Properties() {
    return {Optional("CertHashesSHA1", certHashes_), Optional("IgnoreFileFlags", ignoreFileFlags_),
            Optional("UseAllCerts", useAllCerts_)};
}

TFilterResult TFilter_DeCrypt::Execute() {
    // A successful run sets this flag to "0", so a second decryption filter in the chain lets the
    // item through, unless it ignores the flags.
    if (!ignoreFileFlags_ && PassIf("Encrypted", "0"))
        return frOK;
    // Said before the certificates are looked for, which would otherwise take the blame.
    if (!TMessageDecryptor::IsEnvelopedData(InputData()))
        return Refuse(Tr("The data is not encrypted (it is no CMS enveloped data)."));
    // With `useAllCerts_` the list of hashes is not read, and the validity check in
    // `OwnCertificates` does not take place.
    const CertificateList storage = useAllCerts_ ? CertDB().CopyAllOwnCerts() : OwnCertificates(certHashes_);
    if (storage.empty())
        return Refuse(Tr("No (valid) certificates for decryption found."));

    TMessageDecryptor decryptor(storage, Progress());
    auto output = NewDataStream();
    const CmsResult result = decryptor.Decrypt(InputData(), *output);
    if (Succeeded(result))
        return Succeed(Format(Tr("Data decrypted using certificate %s"), CertToString(decryptor.UsedCertificate())),
                       std::move(output), {{"ErrCipher", "0"}, {"Encrypted", "0"}});
    // Here the message itself was readable but none of the certificates fits. The text takes its
    // details from the decryptor in place of `ErrorInfo`, to tell whose certificate is needed.
    if (result == CmsResult::NoCertificate)
        return Refuse(SecurityErrorToText(static_cast<int>(result), SecurityMode::DecryptOrVerify,
                                          DecryptorIDsToString(decryptor, {csOwn}, "\r\n")));
    return Refuse(CodeText(result, SecurityMode::DecryptOrVerify, decryptor.ErrorInfo()));
}

TFilterResult TFilter_DeCrypt::Refuse(const std::string& detail) {
    return Fail(Tr("Data decryption error") + ": " + detail,
                {{"ErrCipher", "1"}, {"Error", "33"}, {"ErrorText", "Unable to decrypt data"}});
}

PropertyTable TFilter_Sign::Properties() {
    return {Required("CertHashSHA1", certHash_), Optional("WriteFileFlagsOnError", writeFileFlagsOnError_)};
}

TFilterResult TFilter_Sign::Execute() {
    if (PassIf("Signed", "1"))
        return frOK;
    if (certHash_.empty())
        return Refuse(Tr("No certificate specified."));
    const std::optional<Certificate> certificate = CertDB().FindCertificateBySHA1(certHash_, csOwn, true);
    if (!certificate)
        return Refuse(Tr("No matching certificate for hash found."));
    if (const std::optional<std::string> fault = FaultOf(*certificate))
        return Refuse(*fault);

    // The digest comes from the same metadata entry as the cipher in `TFilter_EnCrypt`, so one
    // suite governs both steps.
    const HashAlgorithm digest =
        OFTP2CipherToSBHash(StringToOFTP2Chiper(GetInputItem().metaData.GetValue(kCipherSuite)));
    TMessageSigner signer(*certificate, {.digest = digest, .progress = Progress()});
    auto output = NewDataStream();
    if (const CmsResult result = signer.Sign(InputData(), *output); !Succeeded(result))
        return Refuse(NumberedCodeText(result, SecurityMode::EncryptOrSign, signer.ErrorInfo()));
    return Succeed(Format(Tr("Data signed with %s using certificate %s"), HashName(digest), CertToString(certificate)),
                   std::move(output), {{"Signed", "1"}});
}

TFilterResult TFilter_Sign::Refuse(const std::string& detail) {
    // Unlike a failed encryption, this also sets the state flag: the copy on the ERROR pin is
    // marked as unsigned.
    return Fail(Tr("Data signing error") + ": " + detail, {{"Signed", "0"}, {"ErrSignature", "1"}});
}

PropertyTable TFilter_Verify::Properties() {
    return {Required("CertHashesSHA1", certHashes_), Optional("IgnoreFileFlags", ignoreFileFlags_)};
}

TFilterResult TFilter_Verify::Execute() {
    if (!ignoreFileFlags_ && PassIf("Signed", "0"))
        return frOK;
    // Trimmed first, so that a list of blanks counts as empty.
    const std::vector<std::string> hashes = ParseCommaText(Trim(certHashes_));
    if (hashes.empty())
        return Fail(Tr("Signature verification failed: No certificates for verification specified."), SignatureError());
    // From here on the hashes no longer matter: the signers are looked for among the certificates
    // that were usable.
    const CertificateList storage = PartnerCertificates(hashes);
    if (storage.empty())
        return Fail(Tr("Signature verification failed: No certificates for verification available."), SignatureError());

    // `useEmbeddedCertificates` stays false, so a certificate that merely travels in the message
    // does not make its signer acceptable. Whoever turns it on must compare `SignerCertificates`
    // with the partner's.
    TMessageVerifier verifier(storage, {.progress = Progress()});
    auto output = NewDataStream();
    // The content is written to `output` whatever the result, so the stream must not be passed on
    // before `Succeeded` has said yes.
    const CmsResult result = verifier.Verify(InputData(), output.get());
    if (Succeeded(result))
        return Succeed(Tr("Data signature verified."), std::move(output), {{"ErrSignature", "0"}, {"Signed", "0"}});
    if (result == CmsResult::NoCertificate)
        return Refuse(Format("%s (%d)", Tr("No matching certificate found."), result));
    return Refuse(NumberedCodeText(result, SecurityMode::DecryptOrVerify, verifier.ErrorInfo()));
}

TFilterResult TFilter_Verify::Refuse(const std::string& detail) {
    // Missing certificates and bad signatures end with the same flags; only the log tells them
    // apart.
    return Fail(Format(Tr("Signature verification failed: %s"), detail), SignatureError());
}

} // namespace qx5
