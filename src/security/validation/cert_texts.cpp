/*
 * Turns certificates, fingerprints and distinguished names into text for logs and display, and
 * reads such text back.
 */
#include "security/validation/cert_texts.h"

#include "common/oplog/sys_watch.h"
#include "foundation/dates.h"
#include "platform/encoding.h"

namespace qx5 {

std::string CertToString(const std::optional<Certificate>& certificate, bool alwaysDetailed) {
    if (!certificate)
        return TrCommon("No certificate");
    const std::string name = certificate->Subject().DisplayName();
    const std::string validFrom = DateToStr(DateTime::FromSystem(certificate->NotBefore()));
    if (!alwaysDetailed && SysWatch().MLevel() == 0)
        return Format(TrCommon("\"%s\" (valid from: %s)"), name, validFrom);
    const std::string serial = HexDump(certificate->SerialNumber());
    // A self-signed certificate is its own issuer, so naming the issuer would only repeat the
    // subject.
    if (certificate->IsSelfSigned())
        return Format(TrCommon("\"%s\" (valid from: %s, self singed, SN: \"%s\")"), name, validFrom, serial);
    return Format(TrCommon("\"%s\" (valid from: %s, issuer: \"%s\", SN: \"%s\")"), name, validFrom,
                  certificate->Issuer().DisplayName(), serial);
}

std::string HexDump(BytesView bytes) {
    std::string text;
    // The blank precedes each byte but the first: three bytes 0, 15 and 255 give "00 0F FF", and
    // no bytes give an empty text.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        text.append(i > 0 ? " " : "").append(ToHex(bytes.substr(i, 1)));
    return text;
}

std::string Sha1Text(const Certificate& certificate) {
    return ToLowerHex(certificate.Sha1());
}

std::optional<Bytes> ParseSha1(std::string_view text) {
    // Forty digits make the 20 bytes of a SHA-1, so 39 or 42 characters give none, whatever they
    // are.
    return text.size() == 40 ? FromHex(text) : std::nullopt;
}

std::string CommonNameFromRDNString(std::string_view text) {
    return DistinguishedName::Parse(text).DisplayName();
}

bool RDNStringContainsCNOnly(std::string_view text) {
    const DistinguishedName name = DistinguishedName::Parse(text);
    // The size is tested first, as `front` must not be called on an empty list.
    return name.Attributes().size() == 1 && name.Attributes().front().type == "CN";
}

} // namespace qx5
