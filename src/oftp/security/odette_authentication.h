#pragma once

#include "common/transfer/cert_usage.h"
#include "common/transfer/oftp2_values.h"
#include "platform/ansi_string.h"
#include "platform/pki/certificate.h"
#include "platform/stream.h"
#include "security/oftp2/receipt_crypto.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qx5 {

/// The certificates behind one OFTP 2 session: it makes and opens the challenges of secure authentication, and
/// signs and checks receipts (RFC 5024, 5.3.16 and 6.6). One session's thread uses it.
///
/// `LastError` is 0, one of the numbers below or a CMS result; `LastErrorText` the detail for the session's message.
class TOdetteAuthentication {
public:
    static constexpr int kOwnCertError = -1;     ///< own certificate missing or unusable, or signing failed
    static constexpr int kPartnerCertError = -2; ///< partner certificate missing or unusable
    static constexpr int kDecryptError = -3;
    static constexpr int kWrongResponse = -4;

    /// The largest signature that a receipt carries: with the longest NERP's other fields (some 1200 bytes) it must
    /// fit the line's buffer of 11024 bytes.
    static constexpr std::size_t kMaxReceiptSignature = 9800;

    /// Reads the partner's record. Throws when the partner does not exist.
    explicit TOdetteAuthentication(std::string_view keyCode);

    /// Whether the partner is to prove itself by secure authentication.
    bool DemandsAuthentication() const { return demandsAuthentication_; }
    /// Suite 0 counts as suite 1.
    void SetCiphersuite(TOFTP2CipherSuite suite);
    /// Whose receipt is signed next: the partner decides under which own ID.
    void SetEERPKeyCode(std::string keyCode) { eerpKeyCode_ = std::move(keyCode); }

    /// True when the partner demands no authentication, or has a usable certificate for it.
    bool AuthentAvailable();

    /// A challenge for the partner, encrypted; the plain bytes are kept for `VerifyResponse`.
    std::optional<Bytes> MakeChallenge();
    /// The partner's challenge, decrypted with an own certificate, cut to `maxLength`.
    std::optional<Bytes> AnswerChallenge(BytesView envelope, std::size_t maxLength);
    bool VerifyResponse(BytesView response);

    /// A signature over a receipt's signed content (`oftp2::ReceiptSignedContent`).
    std::optional<Bytes> SignReceipt(BytesView content);
    /// Checks the receipt of `originator` against that originator's own certificates only, and keeps the verdict.
    bool VerifyReceipt(AnsiView originator, BytesView content, BytesView signature);
    /// The verdict on the last receipt, which is then forgotten.
    oftp2::TEERPSignatureResult GetSignatureValid();

    /// Checks a signed file from `input` with the certificates of the partners with the originator's ID, or else
    /// of `keyCode`, and writes its content to `output`.
    bool VerifySignature(AnsiView originator, std::string_view keyCode, Sink& output, Stream& input);

    int LastError() const { return lastError_; }
    const std::string& LastErrorText() const { return lastErrorText_; }

private:
    bool Fail(int error, std::string text);
    std::optional<Certificate> FindPartnerCert(const std::string& keyCode);
    CertificateList PartnerCertificates(AnsiView odetteId, TCertUsage usage, std::string_view fallbackKeyCode) const;

    std::string keyCode_;
    AnsiString partnerSFID_;
    int ownSSIDIdx_ = 0;
    bool demandsAuthentication_ = false;
    TOFTP2CipherSuite suite_ = TOFTP2CipherSuite::ocs3DES_SHA1;
    std::string eerpKeyCode_;
    std::optional<Certificate> partnerCert_;
    Bytes challenge_;
    std::map<AnsiString, CertificateList> originators_; ///< the receipt certificates of each, once looked up
    oftp2::TEERPSignatureResult sigValid_ = oftp2::TEERPSignatureResult::NoSignature;
    int lastError_ = 0;
    std::string lastErrorText_;
};

/// The key codes of the partners whose SFID is `odetteId`, whatever blanks surround either.
std::vector<std::string> GetKeyCodesBySFID(AnsiView odetteId);
/// The index of the own ID under which the partner receives files from us; 0 when there is no such partner.
int GetMandantIdx(std::string_view keyCode);

} // namespace qx5
