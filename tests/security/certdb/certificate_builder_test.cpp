/*
 * Makes certificates, requests and keys with the library and lets the openssl program judge them.
 * A test writes its PEM text into the directory of its TestPki, runs openssl there and searches
 * the printed text. The last test goes the other way and reads files that openssl has converted.
 * One RSA key is shared by the tests that sign, while key generation in the background has a test
 * of its own.
 */
#include "platform/clock.h"
#include "platform/encoding.h"
#include "platform/pki/certificate_builder.h"
#include "platform/pki/certificate_files.h"
#include "security/support/test_pki.h"
#include "support/files.h"
#include "support/shell.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

/// As openssl writes fingerprints: "AB:CD:...".
std::string HexColons(BytesView bytes) {
    std::string hex = ToHex(bytes), result;
    // The bytes AB CD become "ABCD"; i = 0 adds "AB" and i = 2 adds ":CD". Empty input gives an
    // empty text.
    for (std::size_t i = 0; i < hex.size(); i += 2)
        result += (i ? ":" : "") + hex.substr(i, 2);
    return result;
}

/// Certificates and requests that we make, judged by the openssl program.
class CertificateBuilderTest : public ::testing::Test {
protected:
    static const PrivateKey& Key() {
        // Made on first use and kept for the whole run, since generating an RSA key for each test
        // would be slow. Tests must therefore not depend on a fresh key.
        static const PrivateKey key = GenerateRsaKey(2048);
        return key;
    }
    Path File(const std::string& name, std::string_view bytes) { return Spit(pki.Dir() / name, bytes); }
    // Runs in the directory that File writes to, so plain file names suffice. The error stream is
    // joined to the output because openssl prints some of its verdicts there.
    ShellResult Openssl(const std::string& arguments) {
        return Shell("openssl " + arguments + " 2>&1", pki.Dir().Get());
    }

    static SelfSignedSpec Spec() {
        SelfSignedSpec spec;
        // Covers the choices for a name's string type: plain ASCII becomes PrintableString, the
        // umlaut needs UTF8String, and the serial number is ASCII but asks for UTF8String
        // explicitly. ST and OU are left empty.
        spec.subject = {{"C", "DE"},
                        {"ST", ""},
                        {"L", "Köln"},
                        {"O", "Velmora Software"},
                        {"OU", ""},
                        {"CN", "qx5.example.com"},
                        {"serialNumber", "O0013000000QX5", NameStrings::Utf8}};
        // Starting a day in the past makes the certificate valid at once, even if clocks differ a
        // little.
        spec.notBefore = SystemNow() - 24h;
        spec.notAfter = SystemNow() + 24h * 365;
        // The kind of each name follows from its text alone: mail address, host name, IP address
        // and URI, in the order in which openssl must list them.
        spec.alternativeNames = {"edi@example.com", "qx5.example.com", "192.0.2.7", "oftp://O0013000000QX5"};
        return spec;
    }

    TestPki pki;
};

TEST_F(CertificateBuilderTest, ASelfSignedCertificatePassesOpensslWithItsNamesAndFingerprints) {
    const Certificate certificate = MakeSelfSigned(Spec(), Key());
    ASSERT_TRUE(certificate.Key());
    EXPECT_TRUE(certificate.IsSelfSigned());
    File("own.pem", certificate.ToPem());

    // A self-signed certificate is its own trust anchor, so the same file serves as authority and
    // as subject. The purpose check also needs fitting key usages.
    const ShellResult verify = Openssl("verify -CAfile own.pem -purpose sslserver own.pem");
    EXPECT_EQ(verify.exitCode, 0) << verify.output;

    const std::string text = Openssl("x509 -in own.pem -noout -text -nameopt multiline,show_type").output;
    EXPECT_THAT(text, HasSubstr("countryName               = PRINTABLESTRING:DE"));
    // The match stops before the umlaut, because openssl may print it escaped; the string type is
    // what counts here.
    EXPECT_THAT(text, HasSubstr("localityName              = UTF8STRING:K"));
    EXPECT_THAT(text, HasSubstr("organizationName          = PRINTABLESTRING:Velmora Software"));
    EXPECT_THAT(text, HasSubstr("serialNumber              = UTF8STRING:O0013000000QX5"));
    EXPECT_THAT(text, HasSubstr("Digital Signature, Key Encipherment, Data Encipherment"));
    EXPECT_THAT(text, HasSubstr("TLS Web Server Authentication, TLS Web Client Authentication"));
    EXPECT_THAT(text, HasSubstr("email:edi@example.com, DNS:qx5.example.com, IP Address:192.0.2.7, "
                                "URI:oftp://O0013000000QX5"));
    EXPECT_THAT(text, HasSubstr("sha256WithRSAEncryption"));

    const std::string sha1 = Openssl("x509 -in own.pem -noout -fingerprint -sha1").output;
    EXPECT_THAT(sha1, HasSubstr(HexColons(certificate.Sha1())));
    const std::string sha256 = Openssl("x509 -in own.pem -noout -fingerprint -sha256").output;
    // Openssl computes its fingerprint from the PEM file and this one comes from the DER bytes, so
    // both forms must hold the same certificate.
    EXPECT_THAT(sha256, HasSubstr(HexColons(Hash(HashAlgorithm::Sha256, certificate.ToDer()))));
}

TEST_F(CertificateBuilderTest, SerialNumbersArePositiveAndMinimal) {
    // The numbers differ from call to call, so a single draw could miss a wrong leading byte that
    // 200 draws are likely to show.
    for (int i = 0; i < 200; ++i) {
        const Bytes serial = NewSerialNumber();
        ASSERT_FALSE(serial.empty());
        // In DER the top bit of the first byte is the sign, so it has to be clear for a positive
        // number.
        EXPECT_EQ(static_cast<unsigned char>(serial[0]) & 0x80, 0);
        // A longer number may not begin with a zero byte. This is stricter than DER, which allows
        // 00 before a byte such as 9F. A number of one byte is exempt.
        if (serial.size() > 1) {
            EXPECT_NE(serial[0], '\0');
        }
    }
    const Certificate certificate = MakeSelfSigned(Spec(), Key());
    File("serial.pem", certificate.ToPem());
    // openssl asn1parse reports a negative INTEGER with a minus sign.
    EXPECT_THAT(Openssl("x509 -in serial.pem -noout -serial").output, Not(HasSubstr("-")));
}

TEST_F(CertificateBuilderTest, ARequestVerifiesAndAsksForItsAlternativeNames) {
    RequestSpec spec;
    spec.subject = {{"CN", "qx5.example.com"},           {"O", "Velmora Software"},         {"C", "DE"}, {"L", "Köln"},
                    {"emailAddress", "edi@example.com"}, {"serialNumber", "O0013000000QX5"}};
    // The empty entry must vanish: in the text expected below, the URI follows the host name
    // directly.
    spec.alternativeNames = {"edi@example.com", "qx5.example.com", "", "oftp://O0013000000QX5"};
    const CertificateRequest request = MakeRequest(spec, Key());
    ASSERT_TRUE(request.Key());
    File("request.csr", request.ToPem());

    // A request is signed with its own key, so openssl needs no further file to check the
    // signature.
    const ShellResult verify = Openssl("req -in request.csr -noout -verify -text -nameopt multiline,show_type");
    ASSERT_EQ(verify.exitCode, 0) << verify.output;
    EXPECT_THAT(verify.output, HasSubstr("verify OK"));
    EXPECT_THAT(verify.output, HasSubstr("commonName                = UTF8STRING:qx5.example.com"));
    EXPECT_THAT(verify.output, HasSubstr("countryName               = PRINTABLESTRING:DE"));
    EXPECT_THAT(verify.output, HasSubstr("email:edi@example.com, DNS:qx5.example.com, URI:oftp://O0013000000QX5"));
    EXPECT_EQ(request.Subject().CommonName(), "qx5.example.com");

    // Without alternative names the request must leave the extension out altogether, not carry an
    // empty one.
    RequestSpec bare;
    bare.subject = {{"CN", "bare"}};
    File("bare.csr", MakeRequest(bare, Key()).ToPem());
    EXPECT_THAT(Openssl("req -in bare.csr -noout -text").output, Not(HasSubstr("Alternative Name")));
}

TEST_F(CertificateBuilderTest, KeyGenerationRunsAsideAndCanBeCancelled) {
    // The second argument limits the time. Done() only reports, so the test polls it and yields;
    // Result() then returns the key or throws.
    KeyGeneration quick(1024, 60s);
    while (!quick.Done())
        std::this_thread::yield();
    EXPECT_NO_THROW(quick.Result());

    // A key of this size takes long enough that Cancel() arrives while the work is still going on.
    KeyGeneration cancelled(16384, 60s);
    cancelled.Cancel();
    while (!cancelled.Done())
        std::this_thread::yield();
    EXPECT_THROW(cancelled.Result(), EKeyGenerationCancelled);

    // A limit of zero is over at once, and running out of time ends in the same exception as a
    // cancellation.
    KeyGeneration late(16384, 0s);
    while (!late.Done())
        std::this_thread::yield();
    EXPECT_THROW(late.Result(), EKeyGenerationCancelled);
}

/// Files of every kind that openssl writes, the old PKCS #12 kind included, come in with their key.
TEST_F(CertificateBuilderTest, CertificateFilesOfEveryKindAreRead) {
    const Certificate certificate = MakeSelfSigned(Spec(), Key());
    File("c.pem", certificate.ToPem());
    // Openssl gets the key unencrypted, so that the export needs only the password of the new
    // file.
    File("k.pem", Key().ToClearPem());
    ASSERT_EQ(Openssl("x509 -in c.pem -outform DER -out c.der").exitCode, 0);
    ASSERT_EQ(Openssl("pkcs12 -export -in c.pem -inkey k.pem -passout pass:geheim -out new.p12").exitCode, 0);
    // The legacy switch selects the old ciphers of PKCS #12, which the reader has to support
    // besides the current ones.
    ASSERT_EQ(Openssl("pkcs12 -export -legacy -in c.pem -inkey k.pem -passout pass:geheim -out old.p12").exitCode, 0);

    struct Case {
        const char* file;
        const char* password;
        bool withKey;
    };
    // The PEM and DER files hold only the certificate, so no key may appear; both PKCS #12 files
    // must deliver it.
    for (const Case& c : {Case{"c.pem", "", false}, Case{"c.der", "", false}, Case{"new.p12", "geheim", true},
                          Case{"old.p12", "geheim", true}}) {
        SCOPED_TRACE(c.file);
        const CertificateList read = ReadCertificates(Slurp(pki.Dir() / c.file), c.password);
        ASSERT_EQ(read.size(), 1u);
        // Equality ignores the private key: the original has one, and the certificates read from
        // c.pem and c.der still compare equal.
        EXPECT_EQ(read[0], certificate);
        EXPECT_EQ(read[0].Key().has_value(), c.withKey);
    }
    // A wrong password must raise an error and not pass for a file without certificates.
    EXPECT_THROW(ReadCertificates(Slurp(pki.Dir() / "old.p12"), "falsch"), EPkiError);
}

} // namespace
} // namespace qx5::test
