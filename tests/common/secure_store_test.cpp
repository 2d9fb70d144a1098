/*
 * Stores secrets and passwords, then checks the results with outside tools: openssl must decrypt
 * what `Encrypt` gave, and Python must compute the same password hash. Where a value or the key
 * has to come from disk instead of memory, a `Restart` stands in between.
 */
#include "common/secure/password_hash.h"
#include "common/secure/secure_storage.h"
#include "common/settings/general_settings.h"
#include "common/support/core_fixture.h"
#include "platform/encoding.h"
#include "support/shell.h"

namespace qx5 {
namespace {

using namespace testing;
using std::filesystem::perms;

constexpr Setting<std::string> kAdminPassword{"Secure|General|Admin"};

using SecureStoreTest = test::CoreTest;

TEST_F(SecureStoreTest, EncryptsWithAes256CbcAndKeepsBlanks) {
    const std::string secret = " päss word ";
    const std::string encrypted = SSM().Encrypt(secret);
    // Equal texts give different results, as a fresh IV leads each one.
    EXPECT_NE(encrypted, SSM().Encrypt(secret));
    Restart();
    EXPECT_EQ(SSM().Decrypt(encrypted), secret);
    // The 44 Base64 characters stand for a 16-byte IV and one 16-byte block. The first 30 hold
    // just 22 whole bytes, so the block is cut.
    EXPECT_THROW(SSM().Decrypt(encrypted.substr(0, 30)), Exception);

    const Bytes data = FromBase64(encrypted).value();
    test::Spit(Root() / "cipher", data.substr(16));
    // The key file holds the raw key bytes, which openssl takes as hex.
    EXPECT_EQ(test::ShellOutput(Format("openssl enc -d -aes-256-cbc -in cipher -iv %s -K %s", ToHex(data.substr(0, 16)),
                                       ToHex(test::Slurp(DirMan().Decode(kSecureKeyFile)))),
                                Root()),
              secret);
}

TEST_F(SecureStoreTest, FilesShowNothingAndAreOwnerOnly) {
    Settings().Set(kAdminPassword, "Łódź-secret");
    EXPECT_EQ(Settings().Get(kAdminPassword), "Łódź-secret");
    EXPECT_THAT(test::Slurp(DirMan().Decode(kSecureFile)), Not(AnyOf(HasSubstr("secret"), HasSubstr("Admin"))));
    for (const std::string_view file : {kSecureFile, kSecureKeyFile})
        EXPECT_EQ(status(DirMan().Decode(file)).permissions(), perms::owner_read | perms::owner_write) << file;
}

TEST_F(SecureStoreTest, DamagedKeyIsReportedAndNeverReplaced) {
    Settings().Set(kAdminPassword, "secret");
    Restart();
    const Path key = PutFile(kSecureKeyFile, "cut");
    EXPECT_EQ(Settings().Get(kAdminPassword), "");
    EXPECT_TRUE(Log().Contains("Odette.key"));
    // A new key would make everything encrypted under the old one unreadable, so the write fails
    // and the file stays as it is.
    EXPECT_THROW(Settings().Set(kAdminPassword, "other"), Exception);
    EXPECT_EQ(test::Slurp(key), "cut");
}

TEST(PasswordHash, IsSaltedPbkdf2) {
    const std::string hash = GenerateSecurePWHash("secret");
    EXPECT_THAT(hash, MatchesRegex("10000:[0-9A-F]{40}:[0-9A-F]{64}"));
    EXPECT_TRUE(TestSecurePWHash("secret", hash));
    EXPECT_FALSE(TestSecurePWHash("Secret", hash));
    EXPECT_FALSE(TestSecurePWHash("secret", "1:salt:"));
    EXPECT_THROW(TestSecurePWHash("secret", "secret"), Exception);

    // `substr(6, 40)` skips "10000:" and takes the salt. The 40 hex characters themselves are the
    // salt, not the 20 bytes they spell.
    const std::string key = test::ShellOutput(Format(
        "/usr/bin/python3 -c \"import hashlib; print(hashlib.pbkdf2_hmac('sha1', b'secret', b'%s', 10000, 32).hex().upper(), end='')\"",
        hash.substr(6, 40)));
    EXPECT_THAT(hash, EndsWith(":" + key));
}

} // namespace
} // namespace qx5
