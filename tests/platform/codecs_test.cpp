/*
 * Checks the coders, digests, ciphers and compressors against the openssl and gzip programs,
 * published test values or their own reverse. Files pass to the programs through a temporary
 * folder, in which the shell commands run. Damaged or ill-formed input must be refused: by an
 * empty result from the text decoders, by an exception from the ciphers and the inflater.
 */
#include "platform/compression.h"
#include "platform/crypto.h"
#include "platform/encoding.h"
#include "platform/guid.h"
#include "support/files.h"
#include "support/shell.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

Bytes Inflated(const Bytes& data) {
    MemoryStream input(data);
    return InflateSource(input).ReadAll();
}

TEST(Encoding, Base64AndHex) {
    for (const auto& [plain, coded] : {std::pair{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foobar", "Zm9vYmFy"}}) {
        EXPECT_EQ(ToBase64(plain), coded);
        EXPECT_EQ(FromBase64(coded), plain);
    }
    // A line break inside the text is skipped, and the padding may be missing.
    EXPECT_EQ(FromBase64("Zm9v\r\nYg"), "foob");
    // Refused are a character outside the alphabet, a lone fifth character that holds six bits and
    // so no whole byte, an odd number of hex digits, a sign and a letter past f.
    EXPECT_FALSE(FromBase64("Zm9v*") || FromBase64("Zm9vY") || FromHex("1") || FromHex("-1") || FromHex("0g"));
    EXPECT_EQ(FromHex("fF41"), "\xFF\x41");
    MemoryStream data(Noise(100));
    const auto lines = EncodeBase64Lines(data);
    // 100 bytes make 34 groups of 4 characters, 136 in all; a first line of 76 leaves 60.
    EXPECT_EQ(lines.at(1).size(), 60u);
    EXPECT_EQ(DecodeBase64Lines(lines), data.Data());
    EXPECT_EQ(PercentDecode("%41%4%zz%20"), "A%4%zz ");
}

TEST(Encoding, Guids) {
    const Guid guid = Guid::New();
    EXPECT_THAT(guid.ToString(), testing::MatchesRegex(R"(\{.{8}-.{4}-4.{3}-[89AB].{3}-.{12}\})"));
    EXPECT_EQ(Guid::Parse(guid.ToString()), guid);
    EXPECT_FALSE(guid.IsEmpty() || Guid::Parse("{1234}"));
}

TEST(Crypto, AgreesWithOpenSslTool) {
    const TempDir dir;
    // 300,001 leaves one byte over after 18,750 cipher blocks of 16, so the padding is tested too.
    const Path file = Spit(dir / "plain", Noise(300'001));
    for (const auto& [algorithm, name] : {std::pair{HashAlgorithm::Md5, "md5"},
                                          {HashAlgorithm::Sha1, "sha1"},
                                          {HashAlgorithm::Sha256, "sha256"},
                                          {HashAlgorithm::Sha3_512, "sha3-512"}})
        EXPECT_EQ(HashFile(algorithm, file),
                  ShellOutput("openssl dgst -binary -" + std::string(name) + " plain", dir.Get()));

    const Bytes key = RandomBytes(32);
    const Bytes iv = RandomBytes(16);
    const Bytes cipher =
        ShellOutput("openssl enc -aes-256-cbc -in plain -K " + ToHex(key) + " -iv " + ToHex(iv), dir.Get());
    // EXPECT_TRUE, unlike EXPECT_EQ, does not print 300 KB of binary data when it fails.
    EXPECT_TRUE(Aes256CbcEncrypt(key, iv, Slurp(file)) == cipher);
    EXPECT_TRUE(Aes256CbcDecrypt(key, iv, cipher) == Slurp(file));
    EXPECT_THROW(Aes256CbcDecrypt(key, iv, cipher.substr(1)), ECryptoError);
    EXPECT_THROW(Aes256CbcEncrypt("short", iv, "x"), ECryptoError);
    // RFC 6070
    EXPECT_EQ(ToLowerHex(Pbkdf2(HashAlgorithm::Sha1, "password", "salt", 2, 20)),
              "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957");
    EXPECT_EQ(ToLowerHex(Pbkdf2(HashAlgorithm::Sha1, "passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt",
                                4096, 25)),
              "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038");
    // A password longer than the digest's block, and a key of two blocks, as stored password hashes have.
    const std::string longPassword(100, 'p');
    EXPECT_EQ(ToLowerHex(Pbkdf2(HashAlgorithm::Sha1, longPassword, "NaCl", 10, 32)),
              ShellOutput("openssl kdf -keylen 32 -kdfopt digest:SHA1 -kdfopt pass:" + longPassword +
                              " -kdfopt salt:NaCl -kdfopt iter:10 PBKDF2 | tr -d ':\\n' | tr A-F a-f",
                          dir.Get()));
}

TEST(Compression, AgreesWithGzip) {
    const TempDir dir;
    MemoryStream plain(Noise(200'000) + Bytes(3'000'000, 'a'));
    MemoryStream packed;
    const SystemTime time = std::chrono::system_clock::from_time_t(1'600'000'000);
    ZCompressStreamGEx(plain, packed, CompressionFormat::Gzip, {"inner.txt", "note", time});
    Spit(dir / "x.gz", packed.Data());
    // With -N gzip takes name and time from the header, so both were written where another program
    // finds them.
    EXPECT_EQ(ShellOutput("gzip -dN x.gz && stat -c %Y inner.txt", dir.Get()), "1600000000\n");
    EXPECT_TRUE(Slurp(dir / "inner.txt") == plain.Data());

    MemoryStream twoMembers(ShellOutput("gzip -c inner.txt; printf end | gzip; printf '   '", dir.Get()));
    InflateSource reader(twoMembers);
    // The reader goes on into the second member and passes over the spaces after it, while the
    // header it reports stays that of the first.
    EXPECT_TRUE(reader.ReadAll() == plain.Data() + "end");
    EXPECT_EQ(reader.Header().fileName, "inner.txt");
    EXPECT_EQ(reader.Header().modified, time);
}

TEST(Compression, DamageIsAnError) {
    MemoryStream plain(Noise(1000));
    for (const auto format : {CompressionFormat::Gzip, CompressionFormat::Zlib}) {
        MemoryStream packed;
        ZCompressStreamGEx(plain, packed, format);
        Bytes data = packed.Data();
        EXPECT_EQ(Inflated(data), plain.Data());
        // The missing byte belongs to the trailer, so the content is complete and still refused.
        EXPECT_THROW(Inflated(data.substr(0, data.size() - 1)), ECompressionError);
        // Noise hardly shrinks, so byte 500 lies within the packed data of about 1000.
        data[500] ^= 1;
        EXPECT_THROW(Inflated(data), ECompressionError);
    }
    EXPECT_THROW(Inflated(""), ECompressionError);
}

} // namespace
} // namespace qx5::test
