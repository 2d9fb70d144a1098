/*
 * Tests signing and verifying of CMS signed data, and the check of authenticated data. Our
 * messages go to the openssl program and its messages come to our verifier; forged ones are
 * assembled from BER parts. Verify uses the fixture's one verifier and keeps the content it
 * delivered, so signer certificates, signing time and content belong to the latest call. That
 * verifier knows Alice and Carol by their certificates without private keys.
 */
#include "platform/clock.h"
#include "platform/format.h"
#include "platform/pki/key_operations.h"
#include "security/cms/cms_syntax.h"
#include "security/cms/message_signer.h"
#include "security/cms/message_verifier.h"
#include "security/cms/signed_attributes.h"
#include "security/support/ber_builder.h"
#include "security/support/test_pki.h"
#include "support/shell.h"

#include <gtest/gtest.h>

namespace qx5::test {
namespace {

using enum CmsResult;
using enum HashAlgorithm;

// Swaps only the tag byte and leaves length and content alone, so the input must not be empty and
// must have a tag of one byte.
Bytes Implicit(int number, Bytes encoded) {
    encoded[0] = static_cast<char>(ber::Wrapper(number));
    return encoded;
}

Bytes Encapsulated(BytesView content) {
    return Seq(ber::ObjectId(cms::kData) + Tagged(0, Octets(content)));
}

class SignedData : public testing::Test {
protected:
    static Bytes Signed(const Identity& signer, const Bytes& content, const SignOptions& options = {}) {
        MemoryStream input(content), output;
        // Signing takes the private key from the certificate, so the signer must be passed with
        // it.
        EXPECT_EQ(TMessageSigner(signer.cert, options).Sign(input, output), Ok);
        return output.Data();
    }

    CmsResult Verify(const Bytes& message) {
        MemoryStream input(message), output;
        const CmsResult result = verifier.Verify(input, &output);
        content = output.Data();
        return result;
    }

    Bytes Openssl(const std::string& arguments, const Bytes& input) {
        // Openssl reports its verdict on the error stream, which is dropped here so that the
        // output is the content alone.
        return ShellOutput(
            Format("openssl cms -binary -in %s %s 2>/dev/null", Spit(pki.Dir() / "in", input), arguments));
    }

    Bytes OpensslSigned(const Identity& signer, const std::string& options, const Bytes& input) {
        return Openssl(Format("-sign -outform DER -signer %s -inkey %s %s", signer.certFile, signer.keyFile, options),
                       input);
    }

    // The digest id changes only the algorithm that is announced; the hashes stay SHA-256. A test
    // can thus name an unknown digest in an otherwise sound entry.
    static Bytes SignerInfo(const Identity& signer, BytesView text, std::string_view digestId = cms::DigestId(Sha256)) {
        const Bytes attributes = cms::SignedAttributes::Make(Hash(Sha256, text), SystemNow()).encoded;
        // The signature covers the attributes with their original tag, while the message carries
        // them under tag 0. Hashing the retagged bytes would give a signature that does not
        // verify.
        return Seq(ber::SmallInteger(1) + CertIdentifier::Encode(signer.cert) + cms::EncodeAlgorithm(digestId) +
                   Implicit(0, attributes) + cms::EncodeRsaAlgorithm() +
                   Octets(SignDigest(*signer.cert.Key(), Sha256, Hash(Sha256, attributes))));
    }

    // Must stay ahead of alice and carol, which are made from it, as they must stay ahead of the
    // verifier.
    TestPki pki;
    const Identity alice = pki.SelfSigned({.name = "Alice", .rsa = true});
    const Identity carol = pki.SelfSigned({"Carol"});
    TMessageVerifier verifier{{carol.cert.WithoutKey(), alice.cert.WithoutKey()}};
    const Bytes data = Noise(300'001);
    Bytes content;
};

TEST_F(SignedData, OpensslAcceptsOurs) {
    // The signer is self-signed, so its own certificate serves both as signer and as trusted
    // authority.
    const auto check = [](const Identity& signer) {
        return Format("-verify -inform DER -certfile %s -CAfile %s -purpose any", signer.certFile, signer.certFile);
    };
    for (const HashAlgorithm digest : {Sha1, Sha256, Sha512, Sha3_512})
        for (const bool streamed : {true, false})
            EXPECT_TRUE(Openssl(check(alice), Signed(alice, data, {digest, streamed})) == data)
                << int(digest) << streamed;
    EXPECT_EQ(Openssl(check(alice), Signed(alice, "")), "");
    EXPECT_EQ(Openssl(check(carol), Signed(carol, "curve", {Sha256})), "curve");
    // A detached message lacks the content, so openssl gets it from a file. It finds the signer
    // among the embedded certificates, and the chain is not checked.
    EXPECT_EQ(Openssl(Format("-verify -inform DER -noverify -content %s", Spit(pki.Dir() / "apart", "apart")),
                      Signed(alice, "apart", {.detached = true, .embed = {alice.cert}})),
              "apart");
}

TEST_F(SignedData, WeAcceptOpenssls) {
    // "-keyid -nocerts" names the signer by key identifier and sends no certificate, so the
    // verifier must find its own. With "-noattr" the signature covers the content directly.
    for (const char* options : {"-md sha1", "-md sha256", "-md sha512", "-md sha3-512", "-keyid -nocerts", "-noattr"})
        for (const char* form : {" -nodetach", " -nodetach -stream"}) {
            ASSERT_EQ(Verify(OpensslSigned(alice, std::string(options) + form, data)), Ok) << options << form;
            EXPECT_TRUE(content == data) << options << form;
            EXPECT_EQ(verifier.SignerCertificates(), CertificateList{alice.cert});
        }
    EXPECT_EQ(Verify(OpensslSigned(alice, "-nodetach -keyopt rsa_padding_mode:pss", data)), Ok);
    ASSERT_EQ(Verify(OpensslSigned(carol, "-nodetach", data)), Ok);
    // The signing time comes from the message verified just before; the ten minutes leave room for
    // the run itself.
    EXPECT_LT(std::chrono::abs(SystemNow() - verifier.SigningTime().value()), std::chrono::minutes(10));
}

TEST_F(SignedData, ADetachedSignatureCoversExactlyItsContent) {
    // One byte more is enough to change the digest. Openssl leaves the content out here because
    // "-nodetach" is missing.
    for (const auto& [text, expected] : {std::pair{"apart", Ok}, {"apart.", InvalidDigest}}) {
        MemoryStream signature(OpensslSigned(alice, "", "apart")), apart(text);
        EXPECT_EQ(verifier.VerifyDetached(signature, apart), expected);
    }
}

TEST_F(SignedData, AnEmbeddedCertificateCountsOnlyWhenAskedFor) {
    // Bears the same name as the known Alice but has a key of its own, so a match by name alone
    // would show.
    const Identity stranger = pki.SelfSigned({"Alice"});
    MemoryStream message(Signed(stranger, "text", {.embed = {alice.cert, stranger.cert}}));
    // Verify makes a stream of its own from the bytes, so the position of this one stays at the
    // start for the second check.
    EXPECT_EQ(Verify(message.Data()), NoCertificate);

    // Knows no certificates beforehand and has to pick the signer's from the two embedded ones
    // with equal names.
    TMessageVerifier open({}, {.useEmbeddedCertificates = true});
    ASSERT_EQ(open.Verify(message, nullptr), Ok);
    EXPECT_EQ(open.SignerCertificates(), CertificateList{stranger.cert});
}

TEST_F(SignedData, EachFormAndForgeryHasItsCode) {
    const Bytes sha256 = cms::EncodeAlgorithm(cms::DigestId(Sha256));
    const auto message = [&](const Bytes& encapsulated, const Bytes& signers, const Bytes& digests) {
        return ContentInfo(cms::kSignedData, Seq(ber::SmallInteger(1) + Set(digests) + encapsulated + Set(signers)));
    };
    const Bytes text = Encapsulated("text");
    const Bytes good = SignerInfo(alice, "text");
    // The signature is the last part of the entry, so flipping one bit of the last byte spoils it
    // and leaves the structure intact.
    Bytes garbled = good;
    garbled.back() ^= 1;

    // The announced digests are no condition for success. Missing content is judged like emptied
    // content, and a changed content type counts against the digest. One unknown signer is enough
    // to fail a message that also has a good one.
    const std::tuple<const char*, Bytes, CmsResult> cases[] = {
        {"sound", message(text, good, sha256), Ok},
        {"digest not announced", message(text, good, ""), Ok},
        {"changed content", message(Encapsulated("test"), good, sha256), InvalidDigest},
        {"emptied content", message(Encapsulated(""), good, sha256), InvalidDigest},
        {"removed content", message(Seq(ber::ObjectId(cms::kData)), good, sha256), InvalidDigest},
        {"changed type", message(Seq(ber::ObjectId("1.2.3") + Tagged(0, Octets("text"))), good, sha256), InvalidDigest},
        {"changed signature", message(text, garbled, sha256), InvalidSignature},
        {"no signer", message(text, "", sha256), NoSignedData},
        {"a stranger as well", message(text, good + SignerInfo(pki.SelfSigned({"Eve"}), "text"), sha256),
         NoCertificate},
        {"unknown digest", message(text, SignerInfo(alice, "text", "1.2.3"), sha256), UnsupportedAlgorithm},
        {"chunks where none belong", message(text + Indefinite(0x24, Octets("x")), good, sha256), InvalidFormat},
        {"enveloped", ContentInfo(cms::kEnvelopedData, Seq("")), NoSignedData},
        {"empty", "", InvalidFormat},
    };
    for (const auto& [name, encoded, expected] : cases) {
        EXPECT_EQ(Verify(encoded), expected) << name;
        MemoryStream input(encoded);
        // Leaving out the output must not change the verdict.
        EXPECT_EQ(verifier.Verify(input, nullptr), expected) << name << ", without output";
    }

    const Bytes whole = Signed(alice, "text");
    // Whatever the cut hits, the answer is InvalidFormat and not some later code; size 0 agrees
    // with the "empty" case.
    for (std::size_t size = 0; size < whole.size(); ++size)
        EXPECT_EQ(Verify(whole.substr(0, size)), InvalidFormat) << size;
}

TEST_F(SignedData, AuthenticatedDataIsCheckedWithTheRecipientsKey) {
    // The key for the MAC travels encrypted for Alice, so checking needs her private key, unlike
    // checking a signature.
    const Bytes key = Noise(32);
    const Bytes start = ber::SmallInteger(0) +
                        Set(Seq(ber::SmallInteger(0) + CertIdentifier::Encode(alice.cert) + cms::EncodeRsaAlgorithm() +
                                Octets(EncryptKey(alice.cert, key)))) +
                        cms::EncodeAlgorithm("1.2.840.113549.2.9");
    const Bytes attributes = cms::SignedAttributes::Make(Hash(Sha256, "text"), SystemNow()).encoded;
    // The MAC is computed over "text" whatever is passed, so passing "test" yields a message with
    // altered content.
    const auto plain = [&](BytesView text) {
        return ContentInfo(cms::kAuthenticatedData,
                           Seq(start + Encapsulated(text) + Octets(Hmac(Sha256, key, "text"))));
    };
    // With attributes, the MAC covers them and they in turn hold the digest of the content.
    // Altered content therefore shows as InvalidDigest, and a MAC over anything else as
    // InvalidMac.
    const auto withAttributes = [&](BytesView text, BytesView covered) {
        return ContentInfo(cms::kAuthenticatedData,
                           Seq(start + Implicit(1, cms::EncodeAlgorithm(cms::DigestId(Sha256))) + Encapsulated(text) +
                               Implicit(2, attributes) + Octets(Hmac(Sha256, key, covered))));
    };

    // The verifier has Alice's certificate without its key, so it counts as having none that fits.
    // The next line replaces it for the rest of the test.
    EXPECT_EQ(Verify(plain("text")), NoCertificate);
    verifier = TMessageVerifier({alice.cert});
    EXPECT_EQ(Verify(plain("test")), InvalidMac);
    EXPECT_EQ(Verify(plain("text")), Ok);
    // Dropping the first two bytes takes tag and length off the attributes; the MAC has to cover
    // them as well.
    EXPECT_EQ(Verify(withAttributes("text", attributes.substr(2))), InvalidMac);
    EXPECT_EQ(Verify(withAttributes("test", attributes)), InvalidDigest);
    EXPECT_EQ(Verify(withAttributes("text", attributes)), Ok);
    EXPECT_EQ(content, "text");
}

} // namespace
} // namespace qx5::test
