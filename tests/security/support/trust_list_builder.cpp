/*
 * Puts together trust lists as XML text and has xmlsec1 sign them. Scheme and Providers give the
 * inner parts, List wraps them in the root element, and Signed adds a signature template before
 * wrapping and signing.
 */
#include "security/support/trust_list_builder.h"

#include "foundation/dates.h"
#include "platform/clock.h"
#include "platform/encoding.h"
#include "platform/format.h"
#include "support/shell.h"

namespace qx5::test::trust_list {

// The text goes in unchanged, so a test can also pass something that is no certificate.
std::string Providers(const std::string& base64) {
    return "<TrustServiceProviderList><TrustServiceProvider><TSPServices><TSPService><ServiceInformation>"
           "<ServiceDigitalIdentity><DigitalId><X509Certificate>" +
           base64 +
           "</X509Certificate></DigitalId>"
           "</ServiceDigitalIdentity></ServiceInformation></TSPService></TSPServices></TrustServiceProvider>"
           "</TrustServiceProviderList>";
}

std::string List(const std::string& contents) {
    return R"(<TrustServiceStatusList xmlns="http://uri.etsi.org/02231/v2#">)" + contents + "</TrustServiceStatusList>";
}

// A negative number of days gives a list whose next update is already overdue.
std::string Scheme(int nextUpdateInDays) {
    const auto time = [](int days) {
        return DateTimeToStrFmt("YYYY-MM-DDThh:mm:ssZ", DateTime::FromSystemUtc(SystemNow() + std::chrono::days(days)));
    };
    return Format(R"(<SchemeInformation Id="scheme"><ListIssueDateTime>%s</ListIssueDateTime>)"
                  "<NextUpdate><dateTime>%s</dateTime></NextUpdate></SchemeInformation>",
                  time(-30), time(nextUpdateInDays));
}

std::string Naming(const Identity& issuer) {
    return Providers(ToBase64(issuer.cert.ToDer()));
}

// The digest, signature value and certificate are left empty for xmlsec1 to fill in. An empty
// `uri` covers the whole document except the signature itself, and "#scheme" covers only the
// scheme information. The method is ECDSA, so `by` needs an EC key, which is what CertSpec gives
// unless rsa is set.
std::string Signed(const std::string& contents, const Identity& by, const std::string& uri) {
    const std::string signature = Format(R"(<Signature xmlns="http://www.w3.org/2000/09/xmldsig#"><SignedInfo>
        <CanonicalizationMethod Algorithm="http://www.w3.org/2001/10/xml-exc-c14n#"/>
        <SignatureMethod Algorithm="http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha256"/><Reference URI="%s">
        <Transforms><Transform Algorithm="http://www.w3.org/2000/09/xmldsig#enveloped-signature"/></Transforms>
        <DigestMethod Algorithm="http://www.w3.org/2001/04/xmlenc#sha256"/><DigestValue/></Reference></SignedInfo>
        <SignatureValue/><KeyInfo><X509Data/></KeyInfo></Signature>)",
                                         uri);
    // Without a DTD, xmlsec1 has to be told that Id is an identifier, or "#scheme" would not be
    // found.
    return ShellOutput(Format("xmlsec1 --sign --id-attr:Id SchemeInformation --privkey-pem %s,%s %s", by.keyFile,
                              by.certFile, Spit(by.folder / "list.xml", List(contents + signature))));
}

} // namespace qx5::test::trust_list
