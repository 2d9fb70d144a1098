/*
 * Plays our side of the OFTP2 authentication and of signed receipts against the openssl program,
 * which takes the partner's part. In one direction the code encrypts or signs and openssl decrypts
 * or verifies; in the other, openssl makes the data and the session has to judge it. A session is
 * opened for one partner's key code and keeps the current challenge, the last error and the last
 * signature verdict between calls.
 */
#include "oftp/security/odette_authentication.h"

#include "partners/oftp_partner_edit.h"
#include "partners/register.h"
#include "partners/support/test_partner.h"
#include "security/certdb/cert_db.h"
#include "security/support/security_fixture.h"
#include "support/files.h"
#include "support/shell.h"

namespace qx5::test {
namespace {

using enum TCertUsage;
using oftp2::TEERPSignatureResult;

/// Ourselves and two partners, each with an RSA certificate for authentication and receipts.
class OdetteAuthentication : public SecurityTest {
protected:
    OdetteAuthentication() {
        RegisterPartners(GetServices());
        CertDB().SetOwnCert(own.cert, 0, {cuOFTP2_Authentication, cuOFTP2_EERPSigning});
        // The order fixes the indexes: keyCodes[0] is Alpha and keyCodes[1] is Beta. With the
        // cipher suite set here, the challenge is expected to be encrypted with aes-256-cbc.
        for (const auto& [name, identity] : {std::pair{"Alpha", &alpha}, std::pair{"Beta", &beta}}) {
            const std::string keyCode = AddOFTPPartner(name, [](TOFTPPartnerEdit& partner) {
                                            partner.SetFlagsField(PartnerFlag::OdetteAuthentication, '1');
                                            partner.SetFlagsField(PartnerFlag::CipherSuite, '4');
                                        }).keyCode;
            CertDB().AddPartnerCert(keyCode, {cuOFTP2_Authentication, cuOFTP2_EERPSigning}, {}, std::nullopt,
                                    identity->cert);
            keyCodes.push_back(keyCode);
        }
    }

    Identity Make(const std::string& name) { return pki.Issue(ca, {.name = name, .rsa = true}); }

    /// What the openssl program makes of `input` with `arguments`.
    std::string Cms(const std::string& arguments, BytesView input) {
        const Path in = Spit(pki.Dir() / "cms.in", input);
        const ShellResult result = Shell("openssl cms " + arguments + " -in " + ShellQuote(in.native()));
        return result.exitCode == 0 ? result.output : "failed";
    }
    // The options with which openssl decrypts as this identity, in contrast to Signer below, which
    // makes it sign.
    static std::string Pem(const Identity& identity) {
        return " -recip " + ShellQuote(identity.certFile.native()) + " -inkey " + ShellQuote(identity.keyFile.native());
    }
    static std::string Signer(const Identity& identity) {
        return " -signer " + ShellQuote(identity.certFile.native()) + " -inkey " +
               ShellQuote(identity.keyFile.native());
    }

    // Must stay above the identities: members are initialised in the order of declaration, and
    // Make reads this authority to issue their certificates.
    const Identity ca = TrustedAuthority();
    const Identity own = Make("Own"), alpha = Make("Alpha"), beta = Make("Beta");
    std::vector<std::string> keyCodes;
};

TEST_F(OdetteAuthentication, ChallengesThePartnerAndAnswersItsChallenge) {
    TOdetteAuthentication session(keyCodes[0]);
    ASSERT_TRUE(session.DemandsAuthentication());
    ASSERT_TRUE(session.AuthentAvailable());

    const std::optional<Bytes> envelope = session.MakeChallenge();
    ASSERT_TRUE(envelope) << session.LastErrorText();
    EXPECT_THAT(Cms("-cmsout -print -inform DER", *envelope), testing::HasSubstr("aes-256-cbc"));
    // Only Alpha's private key opens the envelope. The bytes inside are exactly the answer that
    // proves the partner's identity.
    const std::string answer = Cms("-decrypt -binary -inform DER" + Pem(alpha), *envelope);
    ASSERT_EQ(answer.size(), oftp2::kChallengeLength);
    // An answer that lacks its first byte is rejected but does not use up the challenge, since the
    // complete answer is accepted right after it.
    EXPECT_FALSE(session.VerifyResponse(answer.substr(1)));
    EXPECT_EQ(session.LastError(), TOdetteAuthentication::kWrongResponse);
    EXPECT_TRUE(session.VerifyResponse(answer));
    EXPECT_NE(session.MakeChallenge(), envelope) << "each challenge is new";

    const std::string theirs = Noise(oftp2::kChallengeLength, 7);
    // Now the roles are reversed: the partner encrypts for our certificate, and AnswerChallenge
    // has to return the plain bytes.
    const std::string forUs =
        Cms("-encrypt -binary -outform DER -aes256 -recip " + ShellQuote(own.certFile.native()), theirs);
    EXPECT_EQ(session.AnswerChallenge(forUs, 20), theirs);
    // Beta's certificate is known here, but only as a partner's, without the private key. The
    // envelope therefore cannot be opened, and the error text names the recipient it was meant
    // for.
    const std::string forBeta =
        Cms("-encrypt -binary -outform DER -recip " + ShellQuote(beta.certFile.native()), theirs);
    EXPECT_FALSE(session.AnswerChallenge(forBeta, 20));
    // LastError is a plain number shared by two sets of codes, the constants of the class and the
    // values of CmsResult, hence the cast.
    EXPECT_EQ(session.LastError(), static_cast<int>(CmsResult::NoCertificate));
    EXPECT_THAT(session.LastErrorText(), testing::HasSubstr("Beta"));
}

TEST_F(OdetteAuthentication, NeedsACertificateOnlyFromAPartnerThatMustProveItself) {
    const std::string plain = AddOFTPPartner("Plain").keyCode;
    // This partner has no certificate either, but since none is demanded, authentication does not
    // count as unavailable.
    TOdetteAuthentication relaxed(plain);
    EXPECT_FALSE(relaxed.DemandsAuthentication());
    EXPECT_TRUE(relaxed.AuthentAvailable());

    const std::string strict = AddOFTPPartner("Strict", [](TOFTPPartnerEdit& partner) {
                                   partner.SetFlagsField(PartnerFlag::OdetteAuthentication, '1');
                               }).keyCode;
    TOdetteAuthentication session(strict);
    EXPECT_FALSE(session.AuthentAvailable());
    EXPECT_FALSE(session.MakeChallenge());
    EXPECT_EQ(session.LastError(), TOdetteAuthentication::kPartnerCertError);
    EXPECT_EQ(session.LastErrorText(), "No partner certificate available.");
}

TEST_F(OdetteAuthentication, SignsReceiptsThatOpensslVerifies) {
    const Bytes content = oftp2::ReceiptSignedContent({.datasetName = "ORDERS",
                                                       .date = "20261228",
                                                       .time = "180000",
                                                       .timeCounter = 12,
                                                       .destination = "O0013OWN",
                                                       .originator = "O0013ALPHA",
                                                       .fileHash = Bytes(32, '\x5a')});
    // The fields have fixed widths and are joined without separators, 126 bytes in all. The time
    // starts at 26 + 8 = 34 and takes ten digits: "180000" followed by the counter 12 padded to
    // "0012". A field of another width would shift all that follow and change what is signed.
    ASSERT_EQ(content.size(), 26 + 8 + 10 + 25 + 25 + 32u);
    EXPECT_EQ(content.substr(34, 10), "1800000012");

    TOdetteAuthentication session(keyCodes[0]);
    for (const auto suite : {TOFTP2CipherSuite::ocs3DES_SHA1, TOFTP2CipherSuite::ocsAES_SHA512}) {
        session.SetCiphersuite(suite);
        const std::optional<Bytes> signature = session.SignReceipt(content);
        ASSERT_TRUE(signature) << session.LastErrorText();
        // On success openssl prints the content carried in the signature, so equality proves that
        // the receipt fields are embedded unchanged. The option -noverify skips only the check of
        // the signer's certificate, not that of the signature.
        EXPECT_EQ(
            Cms("-verify -binary -inform DER -noverify -certfile " + ShellQuote(own.certFile.native()), *signature),
            content);
        EXPECT_THAT(Cms("-cmsout -print -inform DER", *signature),
                    testing::HasSubstr(suite == TOFTP2CipherSuite::ocsAES_SHA512 ? "sha512" : "sha1"));
    }
    // The 126 bytes of content and the signature together do not fit into 200, and the result is
    // an error instead of a shortened signature.
    const auto tooLong = oftp2::SignReceipt(own.cert, TOFTP2CipherSuite::ocs3DES_SHA1, content, 200);
    EXPECT_EQ(tooLong.result, CmsResult::SigningFailed);
}

TEST_F(OdetteAuthentication, AcceptsAReceiptOnlyFromItsOriginatorAndWithTheSameContent) {
    const Bytes content = "ORDERS 20261228 the receipt's fields";
    const std::string byAlpha = Cms("-sign -nodetach -binary -outform DER -md sha256" + Signer(alpha), content);
    const std::string byBeta = Cms("-sign -nodetach -binary -outform DER -md sha256" + Signer(beta), content);
    const AnsiString alphaId = "O0013ALPHA", betaId = "O0013BETA";

    TOdetteAuthentication session(keyCodes[0]);
    struct Case {
        AnsiView originator;
        // The literal "garbage" creates a temporary string. Brace initialisation of this plain
        // struct extends its life to that of the table; with a constructor in Case the reference
        // would dangle.
        const std::string& signature;
        Bytes expected;
        TEERPSignatureResult verdict;
    };
    // The order of the rows matters, as one session serves them all: the second row makes Beta's
    // certificate known before the third offers Beta's signature under Alpha's ID. The originator
    // decides whose certificate counts, not the partner the session was opened for. The altered
    // contents differ in one letter at equal length, or are cut to the first word, and both must
    // be told apart from a bad signature.
    const Case cases[] = {
        {alphaId, byAlpha, content, TEERPSignatureResult::SignatureValid},
        {betaId, byBeta, content, TEERPSignatureResult::SignatureValid},
        // Beta's key must not pass for Alpha, though both are known to the session by now.
        {alphaId, byBeta, content, TEERPSignatureResult::SignatureError},
        {alphaId, byAlpha, "ORDERS 20261228 the receipt's fieldz", TEERPSignatureResult::SignatureWrongContents},
        {alphaId, byAlpha, "ORDERS", TEERPSignatureResult::SignatureWrongContents},
        {alphaId, "garbage", content, TEERPSignatureResult::SignatureError},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(session.VerifyReceipt(c.originator, c.expected, c.signature),
                  c.verdict == TEERPSignatureResult::SignatureValid);
        EXPECT_EQ(session.GetSignatureValid(), c.verdict) << c.originator << " " << c.expected;
        // Reading the verdict resets it, so a second call gives NoSignature. Code that needs the
        // verdict more than once has to keep the first result.
        EXPECT_EQ(session.GetSignatureValid(), TEERPSignatureResult::NoSignature);
    }
    // The signature is genuine, but no partner has this originator ID, so there is no certificate
    // to verify it with.
    EXPECT_FALSE(session.VerifyReceipt("O0013NOBODY", content, byAlpha));
    EXPECT_EQ(session.LastErrorText(), "No (valid) partner certificates found. O0013NOBODY");
}

} // namespace
} // namespace qx5::test
