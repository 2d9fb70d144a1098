#include "as2/message/mdn.h"

#include "as2/message/as2_algorithms.h"
#include "as2/mime/multipart.h"
#include "foundation/text.h"
#include "platform/encoding.h"
#include "platform/format.h"
#include "platform/text_match.h"
#include "security/cms/message_signer.h"
#include "security/cms/message_verifier.h"

#include <array>
#include <ctime>

namespace qx5 {
namespace {

constexpr std::array kDispositionWords{"authentication-failed",         "decryption-failed",
                                       "insufficient-message-security", "integrity-check-failed",
                                       "unexpected-processing-error",   "decompression-failed"};

const char* ModifierWord(TMdnModifier modifier) {
    switch (modifier) {
    case TMdnModifier::dmWarning: return "warning";
    case TMdnModifier::dmFailure: return "failure";
    default: return "error";
    }
}

std::string DispositionLine(const As2Mdn& mdn) {
    std::string line = "automatic-action/MDN-sent-automatically; processed";
    const auto first = std::ranges::find_if(
        mdn.errors, [](const MdnError& error) { return error.modifier != TMdnModifier::dmWarning; });
    const MdnError* shown = first != mdn.errors.end() ? &*first : mdn.errors.empty() ? nullptr : &mdn.errors.front();
    if (shown) {
        if (shown->modifier == TMdnModifier::dmFailure)
            line = "automatic-action/MDN-sent-automatically; failed";
        line += std::string("/") + ModifierWord(shown->modifier) + ": " + CheckedFieldValue(shown->summary);
    }
    return line;
}

std::string ReportText(const As2Mdn& mdn) {
    MimeHeader fields;
    fields.Set("Reporting-UA", mdn.reportingUA);
    if (!mdn.originalRecipient.empty())
        fields.Set("Original-Recipient", "rfc822; " + mdn.originalRecipient);
    fields.Set("Final-Recipient", "rfc822; " + mdn.finalRecipient);
    fields.Set("Original-Message-ID", mdn.originalMessageId);
    fields.Set("Disposition", DispositionLine(mdn));
    if (mdn.receivedMic)
        fields.Set("Received-Content-MIC", mdn.receivedMic->ToText());
    return fields.ToText();
}

/// The multipart/report entity, head included.
std::string ReportEntity(const As2Mdn& mdn) {
    const std::string boundary = NewBoundary();
    std::string text =
        "Content-Type: multipart/report; report-type=disposition-notification; boundary=\"" + boundary + "\"\r\n\r\n";
    const std::string human = ReplaceAll(ReplaceAll(mdn.humanText, "\r\n", "\n"), "\n", "\r\n");
    text += "--" + boundary +
            "\r\nContent-Type: text/plain; charset=us-ascii\r\nContent-Transfer-Encoding: 7bit\r\n\r\n" + human +
            "\r\n";
    text += "--" + boundary +
            "\r\nContent-Type: message/disposition-notification\r\n"
            "Content-Transfer-Encoding: 7bit\r\n\r\n" +
            ReportText(mdn) + "\r\n";
    text += "--" + boundary + "--\r\n";
    return text;
}

void SplitEntity(const std::string& entity, MimeHeader& header, std::string& body) {
    const std::size_t end = entity.find("\r\n\r\n");
    header = MimeHeader::Parse(entity.substr(0, end + 2));
    body = entity.substr(end + 4);
}

/// The parts of a small multipart body, each with its head.
std::vector<std::string> Parts(BytesView body, const std::string& boundary) {
    MemoryStream source{Bytes(body)};
    std::vector<std::unique_ptr<BoundedStringSink>> parts;
    SplitMultipart(source, boundary, [&](int) -> Sink* {
        parts.push_back(std::make_unique<BoundedStringSink>(kMaxMdnBytes));
        return parts.back().get();
    });
    std::vector<std::string> texts;
    for (const auto& part : parts)
        texts.push_back(part->Data());
    return texts;
}

std::pair<MimeHeader, std::string> EntityOf(const std::string& part) {
    MemoryStream source{part};
    MimeHeader header = MimeHeader::Read(source);
    return {std::move(header), source.ReadAll()};
}

std::string AfterSemicolon(const std::string& value) {
    const std::size_t semicolon = value.find(';');
    return Trim(semicolon == std::string::npos ? value : value.substr(semicolon + 1));
}

void ParseDisposition(const std::string& text, As2Mdn& mdn) {
    const std::size_t slash = text.find('/', text.find(';') == std::string::npos ? 0 : text.find(';'));
    if (slash == std::string::npos) {
        // "failed" may come without a modifier, and is a failure all the same.
        if (SameText(AfterSemicolon(text), "failed"))
            mdn.errors.push_back({TMdnModifier::dmFailure, "failed", 0, {}});
        return;
    }
    const std::size_t colon = text.find(':', slash);
    const std::string word = Trim(text.substr(slash + 1, colon == std::string::npos ? colon : colon - slash - 1));
    const std::string summary = colon == std::string::npos ? std::string() : Trim(text.substr(colon + 1));
    TMdnModifier modifier = TMdnModifier::dmError;
    if (SameText(word, "warning"))
        modifier = TMdnModifier::dmWarning;
    else if (SameText(word, "failure") || SameText(word, "failed"))
        modifier = TMdnModifier::dmFailure;
    mdn.errors.push_back({modifier, summary, MdnErrorCode(summary), {}});
}

void ParseReport(const MimeHeader& header, const std::string& body, As2Mdn& mdn) {
    const HeaderValue type = HeaderValue::Parse(header.Get("Content-Type"));
    if (type.value != "multipart/report")
        throw EMimeError(Format(Tr("An MDN of type \"%s\""), type.value));
    bool found = false;
    for (const std::string& part : Parts(body, type.Parameter("boundary"))) {
        auto [partHeader, partBody] = EntityOf(part);
        const std::string partType = HeaderValue::Parse(partHeader.Get("Content-Type")).value;
        if (partType == "message/disposition-notification") {
            const MimeHeader fields = MimeHeader::Parse(partBody);
            mdn.reportingUA = AfterSemicolon(fields.Get("Reporting-UA"));
            mdn.originalRecipient = AfterSemicolon(fields.Get("Original-Recipient"));
            mdn.finalRecipient = AfterSemicolon(fields.Get("Final-Recipient"));
            mdn.originalMessageId = fields.Get("Original-Message-ID");
            if (fields.Has("Received-Content-MIC"))
                mdn.receivedMic = As2Mic::Parse(fields.Get("Received-Content-MIC"));
            ParseDisposition(fields.Get("Disposition"), mdn);
            for (const auto& [name, value] : fields.Fields()) {
                if (SameText(name, "Failure") || SameText(name, "Error") || SameText(name, "Warning")) {
                    const TMdnModifier modifier = SameText(name, "Failure") ? TMdnModifier::dmFailure
                                                  : SameText(name, "Error") ? TMdnModifier::dmError
                                                                            : TMdnModifier::dmWarning;
                    mdn.errors.push_back({modifier, value, MdnErrorCode(value), {}});
                }
            }
            found = true;
        } else if (partType == "text/plain" && mdn.humanText.empty()) {
            mdn.humanText = partBody;
        }
    }
    if (!found)
        throw EMimeError(Tr("The MDN has no disposition notification"));
}

} // namespace

int MdnErrorCode(std::string_view summary) {
    for (std::size_t index = 0; index < kDispositionWords.size(); ++index) {
        if (SameText(summary, kDispositionWords[index]))
            return static_cast<int>(index) + 1;
    }
    return 0;
}

bool As2Mdn::IsNegative() const {
    return std::ranges::any_of(errors, [](const MdnError& error) { return error.modifier != TMdnModifier::dmWarning; });
}

BuiltMdn WriteMdn(const As2Mdn& mdn, const std::optional<Certificate>& signer, HashAlgorithm digest) {
    BuiltMdn built;
    std::string entity = ReportEntity(mdn);
    if (signer) {
        built.mic = {Hash(digest, entity), digest};
        MemoryStream content(entity);
        MemoryStream signature;
        TMessageSigner signing(*signer, {.digest = digest, .detached = true, .embed = {*signer}});
        if (signing.Sign(content, signature) != CmsResult::Ok)
            throw ECryptoError(Format(Tr("The MDN could not be signed: %s"), signing.ErrorInfo()));
        const std::string boundary = NewBoundary();
        MemoryStream signatureData(signature.Data());
        std::string lines;
        for (const std::string& line : EncodeBase64Lines(signatureData))
            lines += line + "\r\n";
        entity = Format("Content-Type: multipart/signed; protocol=\"application/pkcs7-signature\"; micalg=%s; "
                        "boundary=\"%s\"\r\n\r\n",
                        MicAlgName(digest), boundary) +
                 "--" + boundary + "\r\n" + entity + "\r\n--" + boundary +
                 "\r\nContent-Type: application/pkcs7-signature; name=smime.p7s\r\n"
                 "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=smime.p7s\r\n\r\n" +
                 lines + "--" + boundary + "--\r\n";
    }
    MimeHeader contentHeader;
    SplitEntity(entity, contentHeader, built.body);
    built.header.Set("Mime-Version", "1.0");
    built.header.Set("AS2-Version", "1.2");
    built.header.Set("AS2-From", QuoteParameter(mdn.as2From));
    built.header.Set("AS2-To", QuoteParameter(mdn.as2To));
    built.header.Set("Message-ID", mdn.messageId);
    built.header.Set("Date", MailDateNow());
    built.header.Set("Subject", mdn.subject.empty() ? "AS2 MDN" : mdn.subject);
    built.header.Set("Content-Type", contentHeader.Get("Content-Type"));
    return built;
}

MdnReadResult ReadMdn(const MimeHeader& header, BytesView body, const CertificateList& verifiers) {
    if (body.size() > kMaxMdnBytes)
        throw EMimeError(Tr("The MDN is too large"));
    MdnReadResult result;
    result.mdn.as2From = header.Get("AS2-From");
    result.mdn.as2To = header.Get("AS2-To");
    result.mdn.messageId = header.Get("Message-ID");
    result.mdn.subject = header.Get("Subject");
    const HeaderValue type = HeaderValue::Parse(header.Get("Content-Type"));
    if (type.value != "multipart/signed") {
        ParseReport(header, std::string(body), result.mdn);
        return result;
    }
    const std::vector<std::string> parts = Parts(body, type.Parameter("boundary"));
    if (parts.size() != 2)
        throw EMimeError(Tr("A signed MDN needs two parts"));
    result.isSigned = true;
    auto [signatureHeader, signatureBody] = EntityOf(parts[1]);
    MemoryStream signature;
    if (SameText(Trim(signatureHeader.Get("Content-Transfer-Encoding")), "base64")) {
        Base64DecodeSink decoder(signature);
        decoder.Write(signatureBody);
        decoder.Finish();
    } else {
        signature.Write(signatureBody);
    }
    signature.Seek(0);
    MemoryStream content(parts[0]);
    TMessageVerifier verifier(verifiers);
    result.signature = verifier.VerifyDetached(signature, content);
    result.signers = verifier.SignerCertificates();
    result.signerIds = verifier.SignerIds();
    auto [reportHeader, reportBody] = EntityOf(parts[0]);
    ParseReport(reportHeader, reportBody, result.mdn);
    return result;
}

MdnRequest ParseMdnRequest(const MimeHeader& header) {
    MdnRequest request;
    request.requested = header.Has("Disposition-Notification-To");
    request.asyncUrl = Trim(header.Get("Receipt-Delivery-Option"));
    // signed-receipt-protocol=optional, pkcs7-signature; signed-receipt-micalg=optional, sha-256, sha1
    for (const std::string& option : SplitStrings(header.Get("Disposition-Notification-Options"), ';')) {
        const std::size_t equals = option.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string name = Trim(option.substr(0, equals));
        std::vector<std::string> values = SplitStrings(option.substr(equals + 1), ',');
        for (std::string& value : values)
            value = Trim(value);
        if (values.empty())
            continue;
        const bool required = SameText(values.front(), "required");
        if (SameText(name, "signed-receipt-protocol")) {
            request.signedRequested = std::ranges::any_of(
                values, [](const std::string& value) { return SameText(value, "pkcs7-signature"); });
            request.signedRequired = request.signedRequested && required;
        } else if (SameText(name, "signed-receipt-micalg")) {
            request.micRequired = required;
            for (std::size_t index = 1; index < values.size() && !request.micAlgorithm; ++index)
                request.micAlgorithm = MicAlgOfName(values[index]);
        }
    }
    return request;
}

std::string MailDateNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    std::array<char, 64> text{};
    std::strftime(text.data(), text.size(), "%a, %d %b %Y %H:%M:%S +0000", &parts);
    return text.data();
}

} // namespace qx5
