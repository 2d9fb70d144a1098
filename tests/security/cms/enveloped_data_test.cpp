/*
 * Tests encryption and decryption of CMS enveloped data for one RSA recipient, Bob. Messages pass
 * between our code and the openssl program in both directions, across ciphers, encodings and
 * sizes. Others are assembled from BER parts, so that a single part can be varied or spoilt and
 * the result code checked. Decrypt leaves its output in the fixture, where tests compare it after
 * the call.
 */
#include "platform/format.h"
#include "platform/pki/key_operations.h"
#include "security/cms/cms_syntax.h"
#include "security/cms/message_decryptor.h"
#include "security/cms/message_encryptor.h"
#include "security/support/ber_builder.h"
#include "security/support/test_pki.h"
#include "support/shell.h"

#include <gtest/gtest.h>

namespace qx5::test {
namespace {

using enum CmsResult;

class EnvelopedData : public testing::Test {
protected:
    Bytes Encrypted(const Bytes& plain, const EncryptOptions& options = {}) {
        MemoryStream input(plain), output;
        // Encrypting needs only the public key, so the certificate goes in without the private
        // one.
        EXPECT_EQ(TMessageEncryptor({bob.cert.WithoutKey()}, options).Encrypt(input, output), Ok);
        return output.Data();
    }

    CmsResult Decrypt(const Bytes& message) {
        MemoryStream input(message), output;
        const CmsResult result = TMessageDecryptor({bob.cert}).Decrypt(input, output);
        // The output is kept on failure too, so that tests can check what a rejected message has
        // let through.
        decrypted = output.Data();
        return result;
    }

    Bytes Openssl(const std::string& arguments, const Bytes& input) {
        // Each call overwrites the same input file. The binary switch keeps openssl from changing
        // line ends.
        return ShellOutput(Format("openssl cms -binary -in %s %s", Spit(pki.Dir() / "in", input), arguments));
    }

    // Names Bob by his certificate and carries the content key as given, so a test can pass a
    // damaged or oversized one.
    Bytes Recipient(const Bytes& encryptedKey) const {
        return Seq(ber::SmallInteger(0) + CertIdentifier::Encode(bob.cert) + cms::EncodeRsaAlgorithm() +
                   Octets(encryptedKey));
    }

    // Must stay ahead of bob, whose initializer uses it; members are initialized in the order of
    // declaration.
    TestPki pki;
    const Identity bob = pki.SelfSigned({.name = "Bob", .rsa = true});
    // One byte more than a multiple of 16, so the last cipher block is mostly padding.
    const Bytes data = Noise(300'001);
    Bytes decrypted;
};

TEST_F(EnvelopedData, OpensslOpensOurs) {
    using enum CipherAlgorithm;
    for (const CipherAlgorithm cipher : {TripleDes, Aes128, Aes256, Camellia256})
        for (const bool streamed : {true, false})
            for (const Bytes& plain : {data, Bytes(), Bytes(32, 'x')})
                EXPECT_TRUE(Openssl(Format("-decrypt -inform DER -recip %s -inkey %s", bob.certFile, bob.keyFile),
                                    Encrypted(plain, {cipher, streamed})) == plain)
                    << CipherName(cipher) << " " << streamed << " " << plain.size();
}

TEST_F(EnvelopedData, WeOpenOpenssls) {
    // The options vary length encoding, recipient identifier, key padding and cipher. RC2 needs
    // the legacy provider, and once a provider is named the default one must be named too.
    for (const char* options :
         {"-des3", "-des3 -stream", "-aes256", "-aes256 -stream", "-aes128 -keyid", "-aes192", "-camellia256",
          "-aes256 -keyopt rsa_padding_mode:oaep -keyopt rsa_oaep_md:sha256",
          "-rc2-40 -provider legacy -provider default", "-rc2-128 -provider legacy -provider default"}) {
        ASSERT_EQ(Decrypt(Openssl(Format("-encrypt -outform DER -recip %s %s", bob.certFile, options), data)), Ok)
            << options;
        EXPECT_TRUE(decrypted == data) << options;
    }
}

TEST_F(EnvelopedData, NamesTheCertificateThatOpenedItOrElseTheRecipients) {
    const Certificate other = pki.SelfSigned({"Other"}).cert;
    MemoryStream input(Encrypted("x")), output;
    // Bob's certificate comes second, so the decryptor must look past one that does not fit.
    TMessageDecryptor both({other, bob.cert});
    ASSERT_EQ(both.Decrypt(input, output), Ok);
    EXPECT_EQ(both.UsedCertificate(), bob.cert);

    input.Seek(0);
    TMessageDecryptor keyless({other, bob.cert.WithoutKey()});
    EXPECT_EQ(keyless.Decrypt(input, output), NoCertificate);
    // When no key fits, the recipients read so far still tell for whom the message was meant.
    EXPECT_TRUE(CertCorrespondsToIssuer(bob.cert, keyless.RecipientIds().at(0)));
    // The other certificate has no RSA key, and encryption refuses it as a recipient.
    EXPECT_EQ(TMessageEncryptor({other}).Encrypt(input, output), UnsupportedAlgorithm);
}

TEST_F(EnvelopedData, EachFormAndFaultHasItsCode) {
    const CipherKey key = CipherKey::Random(CipherAlgorithm::Aes256);
    // 17 bytes fill one block and start a second, giving 32 bytes of cipher text. The "padding"
    // case keeps only the first block, whose text ends in the letter r; as a padding length that
    // would be 114, more than a block holds.
    const Bytes cipherText = Aes256CbcEncrypt(key.key, key.iv, "seventeen letters");
    const Bytes version = ber::SmallInteger(0);
    const Bytes recipient = Recipient(EncryptKey(bob.cert, key.key));
    const Bytes aes = cms::EncodeAlgorithm(cms::CipherId(key.algorithm), Octets(key.iv));
    // Takes content before algorithm, though the algorithm comes first in the message.
    const auto info = [&](const Bytes& content, const Bytes& algorithm) {
        return Seq(ber::ObjectId(cms::kData) + algorithm + content);
    };
    const Bytes content = info(ber::Element(0x80, cipherText), aes);
    const auto message = [](const Bytes& parts) { return ContentInfo(cms::kEnvelopedData, Seq(parts)); };
    const Bytes start = version + Set(recipient);

    // The sound forms come first. The odd chunks of 5 and 27 bytes cut through a cipher block, and
    // "all options" adds the optional parts around the usual ones, with a recipient of another
    // kind ahead of Bob's. The rest spoil one part each.
    const std::tuple<const char*, Bytes, CmsResult> cases[] = {
        {"one chunk", message(start + info(Tagged(0, Octets(cipherText)), aes)), Ok},
        {"odd chunks",
         message(start + info(Indefinite(0xA0, Octets(cipherText.substr(0, 5)) + Octets(cipherText.substr(5))), aes)),
         Ok},
        {"all options",
         message(ber::SmallInteger(2) + Tagged(0, "") + Indefinite(0x31, Tagged(2, "") + recipient) + content +
                 Tagged(1, "")),
         Ok},
        {"empty", "", InvalidContentInfo},
        {"signed", ContentInfo(cms::kSignedData, Seq("")), UnknownDataType},
        {"no sequence", ContentInfo(cms::kEnvelopedData, Set("")), InvalidEnvelopedData},
        {"version 1", message(ber::SmallInteger(1) + Set(recipient) + content), InvalidEnvelopedDataVersion},
        {"no recipient set", message(version + recipient + content), InvalidRecipientInfos},
        {"huge key", message(version + Set(Recipient(Bytes(100'000, 'k'))) + content), InvalidRecipientInfos},
        {"empty content", message(start + info(Hex("8000"), aes)), InvalidEnvelopedDataContent},
        {"lying chunk", message(start + info(Tagged(0, Hex("0484 7FFFFFFF")), aes)), InvalidEnvelopedDataContent},
        {"stray element", message(start + content + Seq("")), InvalidEnvelopedData},
        {"damaged key", message(version + Set(Recipient(Bytes(256, '\xFF'))) + content), KeyDecryptionFailed},
        {"padding", message(start + info(ber::Element(0x80, cipherText.substr(0, 16)), aes)), ContentDecryptionFailed},
        {"unknown cipher", message(start + info(ber::Element(0x80, cipherText), cms::EncodeAlgorithm("1.2.3"))),
         ContentDecryptionFailed},
    };
    for (const auto& [name, encoded, expected] : cases) {
        EXPECT_EQ(Decrypt(encoded), expected) << name;
        // The full text must come out exactly when the result is Ok, so an error code may not
        // accompany a complete decryption.
        EXPECT_EQ(decrypted == "seventeen letters", expected == Ok) << name;
    }
}

TEST_F(EnvelopedData, NoCutMessagePasses) {
    const Bytes message = Encrypted("some text");
    // Covers each proper prefix, the empty one included; the whole message is left out because it
    // is sound.
    for (std::size_t size = 0; size < message.size(); ++size)
        EXPECT_NE(Decrypt(message.substr(0, size)), Ok) << size;
}

TEST_F(EnvelopedData, ProgressCanCancel) {
    MemoryStream input(Encrypted(data)), output;
    // The exception does not leave Decrypt. It turns into a result code, with its text in
    // ErrorInfo().
    TMessageDecryptor decryptor({bob.cert}, [](std::int64_t, std::int64_t) { throw Exception("cancelled"); });
    EXPECT_EQ(decryptor.Decrypt(input, output), ContentDecryptionFailed);
    EXPECT_EQ(decryptor.ErrorInfo(), "cancelled");
    // Less output than data shows that the work stopped midway instead of finishing first.
    EXPECT_LT(output.Size(), std::ssize(data));
}

} // namespace
} // namespace qx5::test
