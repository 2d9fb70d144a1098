/*
 * Makes and opens the challenges of secure authentication, and signs and checks receipts, all in
 * memory. Each operation runs a CMS class from a `MemoryStream` into a `BoundedSink`, then turns
 * the code, the error text and a possible overflow into one outcome. The output is taken from the
 * sink only after success. `ReceiptSignedContent` builds the bytes that both `SignReceipt` and
 * `VerifyReceipt` expect as content, so a change to its layout breaks the agreement with the
 * partner.
 */
#include "security/oftp2/receipt_crypto.h"

#include "platform/crypto.h"
#include "platform/format.h"
#include "security/cms/message_decryptor.h"
#include "security/cms/message_encryptor.h"
#include "security/cms/message_signer.h"
#include "security/cms/message_verifier.h"

namespace qx5::oftp2 {
namespace {

/// Collects what is written to it, but only up to a limit, past which it throws.
class BoundedSink final : public Sink {
public:
    explicit BoundedSink(std::size_t limit) : limit_(limit) {}

    void Write(BytesView data) override {
        // `data_` never outgrows the limit, so the subtraction cannot wrap, as a sum of sizes
        // might. With a limit of 20 and 15 bytes held, a piece of 6 is refused whole. The flag
        // outlives the exception, which the CMS classes turn into a mere result code.
        if (data.size() > limit_ - data_.size()) {
            overflowed_ = true;
            throw std::length_error("the result exceeds its limit");
        }
        data_.append(data);
    }

    bool Overflowed() const { return overflowed_; }
    Bytes Take() { return std::move(data_); }

private:
    std::size_t limit_;
    Bytes data_;
    bool overflowed_ = false;
};

// Cuts a long field and fills a short one with blanks: "ABC" at width 8 gets five. Since the cut
// comes first, the count of blanks cannot wrap.
void AppendPadded(Bytes& out, AnsiView field, std::size_t width) {
    const std::string_view bytes = AsBytes(field.substr(0, width));
    out.append(bytes);
    out.append(width - bytes.size(), ' ');
}

} // namespace

Bytes ReceiptSignedContent(const ReceiptFields& fields) {
    Bytes content;
    AppendPadded(content, fields.datasetName, 26);
    AppendPadded(content, fields.date, 8);
    AppendPadded(content, fields.time, 6);
    // The remainder keeps the counter to four digits: 10007 becomes "0007". The counter must not
    // be negative, as a sign would take up a place.
    const std::string counter = std::to_string(fields.timeCounter % 10000);
    content.append(4 - counter.size(), '0').append(counter);
    AppendPadded(content, fields.destination, 25);
    AppendPadded(content, fields.originator, 25);
    // An absent creator adds nothing at all, not 25 blanks.
    if (fields.creator)
        AppendPadded(content, *fields.creator, 25);
    // The hash goes in as raw bytes, without padding or a length.
    content.append(fields.fileHash);
    return content;
}

CmsOutcome<Challenge> MakeChallenge(const Certificate& partner, TOFTP2CipherSuite suite) {
    CmsOutcome<Challenge> outcome;
    outcome.value.plain = RandomBytes(kChallengeLength);
    MemoryStream input(outcome.value.plain);
    BoundedSink output(kMaxChallengeEnvelope);
    TMessageEncryptor encryptor({partner.WithoutKey()}, {.cipher = OFTP2CipherToSBCrypt(suite), .useUndefSize = false});
    outcome.result = encryptor.Encrypt(input, output);
    outcome.errorInfo = encryptor.ErrorInfo();
    // An envelope beyond the limit cannot be sent, so this counts as a failure whatever the
    // encryptor reported.
    if (output.Overflowed())
        outcome.result = CmsResult::EncryptionFailed;
    if (outcome.Ok())
        outcome.value.envelope = output.Take();
    return outcome;
}

CmsOutcome<OpenedChallenge> OpenChallenge(const CertificateList& own, BytesView envelope) {
    CmsOutcome<OpenedChallenge> outcome;
    MemoryStream input{Bytes(envelope)};
    // A challenge is small; whatever decrypts to more than its envelope is no challenge.
    BoundedSink output(std::max(envelope.size(), kChallengeLength));
    TMessageDecryptor decryptor(own);
    outcome.result = decryptor.Decrypt(input, output);
    outcome.errorInfo = decryptor.ErrorInfo();
    // Filled in after a failure too, so that the caller can tell for whom the challenge was meant.
    outcome.value.recipients = decryptor.RecipientIds();
    if (outcome.Ok())
        outcome.value.plain = output.Take();
    return outcome;
}

CmsOutcome<Bytes> SignReceipt(const Certificate& own, TOFTP2CipherSuite suite, BytesView content, std::size_t maxSize) {
    CmsOutcome<Bytes> outcome;
    MemoryStream input{Bytes(content)};
    BoundedSink output(maxSize);
    TMessageSigner signer(own, {.digest = OFTP2CipherToSBHash(suite), .useUndefSize = false});
    outcome.result = signer.Sign(input, output);
    outcome.errorInfo = signer.ErrorInfo();
    // Replaces the sink's general text with one that names the limit.
    if (output.Overflowed()) {
        outcome.result = CmsResult::SigningFailed;
        outcome.errorInfo = Format("the signature does not fit into %u bytes", static_cast<unsigned>(maxSize));
    }
    if (outcome.Ok())
        outcome.value = output.Take();
    return outcome;
}

ReceiptVerdict VerifyReceipt(const CertificateList& signers, BytesView signature, BytesView content) {
    ReceiptVerdict verdict;
    MemoryStream input{Bytes(signature)};
    // The enclosed content may be as long as the receipt it repeats, and not longer.
    BoundedSink enclosed(content.size());
    TMessageVerifier verifier(signers);
    verdict.result = verifier.Verify(input, &enclosed);
    verdict.errorInfo = verifier.ErrorInfo();
    // Must come before the check of the result: an overflow also makes the verification fail, and
    // would otherwise be reported as `SignatureError`. With 100 bytes expected, 101 enclosed ones
    // end here. A good signature over other bytes of at most that length is caught by the
    // comparison below; `result` is then `Ok`, so callers must go by `verdict`.
    if (enclosed.Overflowed())
        verdict.verdict = TEERPSignatureResult::SignatureWrongContents;
    else if (verdict.result != CmsResult::Ok)
        verdict.verdict = TEERPSignatureResult::SignatureError;
    else if (enclosed.Take() != content)
        verdict.verdict = TEERPSignatureResult::SignatureWrongContents;
    else
        verdict.verdict = TEERPSignatureResult::SignatureValid;
    return verdict;
}

} // namespace qx5::oftp2
