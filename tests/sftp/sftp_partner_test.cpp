/*
 * Checks what an SFTP partner record keeps on disk and how it reads it back. The tests write a
 * partner, open the table anew through Reopen() and compare, so that the values come from storage
 * and not from the object that set them. Some checks look at raw fields or at the bytes of the
 * table files, because the getters would hide how a value is stored. The last test reads key files
 * without a partner.
 */
#include "sftp/support/sftp_fixture.h"

#include "common/folders/dir_manager.h"
#include "common/secure/secure_storage.h"

namespace qx5::test {
namespace {

class SftpPartnerTest : public SftpTest {
protected:
    // Opens for writing, since some tests change the record they get and save it again. The caller
    // owns the table.
    static std::unique_ptr<TSFTPPartner> Reopen(const std::string& keyCode) {
        auto table = std::make_unique<TSFTPPartner>(DBMode::Write);
        EXPECT_TRUE(table->SetPartner(keyCode));
        return table;
    }
};

TEST_F(SftpPartnerTest, LongHostsGoToTheMemoAndComeBackWhole) {
    // The field itself holds 50 characters. A host of 51 goes to the memo, and the field then
    // holds only the marker, while GetServer() returns the full name in both cases.
    for (const std::size_t length : {50, 51}) {
        const std::string host(length, 'h');
        const auto partner = AddPartner("host" + std::to_string(length), [&](TSFTPPartner& p) { p.SetServer(host); });
        auto table = Reopen(partner.keyCode);
        EXPECT_EQ(table->GetServer(), host);
        EXPECT_EQ(table->GetStrField(table->Field("SERVER").GetIndex()) == "%%MEMO%%", length == 51);
    }
}

TEST_F(SftpPartnerTest, ModesAndSwitchesReadAsStored) {
    // The flags are written as a raw number, and the remaining members are the switches set and
    // the answers expected.
    struct Case {
        int flags;
        TSFTPPartnerMode mode;
        bool upload, download;
        bool canSend, canReceive;
    };
    // In client mode the upload and download switches decide what is possible. A server can send
    // and receive with both switches off. The combined mode with both off can still receive but
    // not send. The numbers 2 and 6 both read as pmServer.
    const Case cases[] = {
        {0, TSFTPPartnerMode::pmClient, true, false, true, false},
        {2, TSFTPPartnerMode::pmServer, false, false, true, true},
        {4, TSFTPPartnerMode::pmClientServer, false, false, false, true},
        {6, TSFTPPartnerMode::pmServer, false, false, true, true},
    };
    for (const Case& c : cases) {
        const auto partner = AddPartner("mode" + std::to_string(c.flags), [&](TSFTPPartner& p) {
            // Goes past the setter for the mode, so that combinations such as 6 can be tested as
            // they may stand in a table.
            p.SetIntField(p.Field("FLAGS").GetIndex(), c.flags);
            p.SetClientUpload(c.upload);
            p.SetClientDownload(c.download);
        });
        auto table = Reopen(partner.keyCode);
        EXPECT_EQ(table->GetSFTPPartnerMode(), c.mode) << c.flags;
        EXPECT_EQ(table->GetCanSendFiles(), c.canSend) << c.flags;
        EXPECT_EQ(table->GetCanReceiveFiles(), c.canReceive) << c.flags;
    }
    auto table = Reopen(AddPartner("bits").keyCode);
    EXPECT_EQ(table->GetRemotePattern(), "*");
    table->SetClientUpload(true);
    table->SetSFMode(TSendFileMode::sfmAddCounter);
    // The raw number is checked besides the getter, because tables already written depend on it: a
    // changed encoding would still pass a test that only sets and gets.
    EXPECT_EQ(table->GetIntField(table->Field("SFMODE").GetIndex()), 9);
    EXPECT_EQ(table->GetSFMode(), TSendFileMode::sfmAddCounter);
    table->SetReceivedMode(TReceivedFileMode::rfmNothing);
    EXPECT_EQ(table->GetIntField(table->Field("RFMODE").GetIndex()), 2);
}

TEST_F(SftpPartnerTest, SecretsAreStoredEncryptedAndReadBack) {
    const auto key = SshKey::Generate(SshKeyAlgorithm::EDDSA);
    const auto partner = AddPartner("secret", [&](TSFTPPartner& p) {
        p.SetUserName("remote-user-7");
        p.SetPassword("Pa55-w0rd-xyz");
        p.SetClientKey(&key);
        p.SetLocalUsername("edi01");
        p.SetServerPassword("local-Secret-99");
    });
    // Both files are searched, because long values are kept in the memo and not in the table.
    const std::string table = Slurp(DirMan().Decode(kSFTPPartnerTable));
    const std::string memo = Slurp(DirMan().Decode("$DBASE$\\SFTPPartner.dbt"));
    // Besides the secrets themselves, the label "Clientkey" must not be readable either.
    for (const std::string secret : {"remote-user-7", "Pa55-w0rd-xyz", "local-Secret-99", "Clientkey"}) {
        EXPECT_EQ(table.find(secret), std::string::npos) << secret;
        EXPECT_EQ(memo.find(secret), std::string::npos) << secret;
    }
    auto read = Reopen(partner.keyCode);
    EXPECT_EQ(read->GetUserName(), "remote-user-7");
    EXPECT_EQ(read->GetPassword(), "Pa55-w0rd-xyz");
    ASSERT_TRUE(read->GetClientKey());
    // Compares the key material, since the stored text need not equal the text that was set.
    EXPECT_TRUE(read->GetClientKey()->SamePublicKey(key));
    EXPECT_TRUE(read->ValidateServerPassword("local-Secret-99"));
    // Differs from the right password only in the case of one letter.
    EXPECT_FALSE(read->ValidateServerPassword("local-secret-99"));
    // A partner that never had a password must not be open to an empty one.
    EXPECT_FALSE(Reopen(AddPartner("nopassword").keyCode)->ValidateServerPassword(""));

    // An empty password is never stored as a hash, and never accepted.
    read->SetServerPassword("");
    read->SaveCurrentSet();
    read = Reopen(partner.keyCode);
    EXPECT_FALSE(read->HasServerPassword());
    EXPECT_FALSE(read->ValidateServerPassword(""));
}

TEST_F(SftpPartnerTest, ServerKeysMatchWhateverTheirTextForm) {
    // Both keys have the same algorithm and size, so the later refusal of the other one rests on
    // the key itself.
    const auto key = SshKey::Generate(SshKeyAlgorithm::ECDSA, 256);
    const auto other = SshKey::Generate(SshKeyAlgorithm::ECDSA, 256);
    auto table = Reopen(AddPartner("keys").keyCode);
    EXPECT_FALSE(table->ValidateServerKey(key));
    // ECDSA keys belong under number 2. Text that is no key is refused and leaves the slot empty.
    EXPECT_FALSE(table->SetSeverKey(2, {"no key at all"}));
    EXPECT_FALSE(table->HasServerKey(2));
    // A key under another algorithm's number is refused: it would replace that algorithm's key.
    EXPECT_FALSE(table->SetSeverKey(0, {key.ExportPublicLine()}));
    EXPECT_FALSE(table->HasServerKey(0) || table->HasServerKey(2));
    // Stored from the one-line form, checked against a key without a comment.
    ASSERT_TRUE(table->SetSeverKey(2, {key.ExportPublicLine() + " some comment"}));
    table->SaveCurrentSet();
    auto read = Reopen(table->GetKeyCode());
    EXPECT_TRUE(read->HasServerKey(2));
    EXPECT_FALSE(read->HasServerKey(0));
    // The one-line form was stored and the RFC 4716 form is checked, each with another comment.
    // Only the key inside counts.
    EXPECT_TRUE(read->ValidateServerKey(SshKey::ParsePublic(key.ExportPublicRfc4716("other comment"))));
    EXPECT_FALSE(read->ValidateServerKey(other));
    // No key is stored for this algorithm, and that means refusal, not acceptance of an unknown
    // key.
    EXPECT_FALSE(read->ValidateServerKey(SshKey::Generate(SshKeyAlgorithm::EDDSA)));
    // Whatever form was set, the key is stored in the RFC 4716 form.
    EXPECT_EQ(read->GetServerKey(2).front(), "---- BEGIN SSH2 PUBLIC KEY ----");
}

TEST_F(SftpPartnerTest, KeysReadFromPuttyAndOpenSshFiles) {
    TempDir folder;
    for (const std::string type : {"rsa", "ecdsa", "ed25519"}) {
        const Path ppk = folder / (type + ".ppk");
        ShellOutput("puttygen -q -t " + type + " --new-passphrase /dev/null -o " + ShellQuote(ppk.string()));
        const std::string openSshPublic = ShellOutput("puttygen " + ShellQuote(ppk.string()) + " -O public-openssh");
        const SshKey key = SshKey::ParsePrivate(Slurp(ppk));
        EXPECT_TRUE(key.IsPrivate()) << type;
        // The public half that puttygen exports serves as an independent check that the private
        // file was read correctly.
        EXPECT_TRUE(key.SamePublicKey(SshKey::ParsePublic(openSshPublic))) << type;
        // A key must also survive our own export, which is the way back from the stored form.
        EXPECT_TRUE(SshKey::ParsePrivate(key.ExportPrivate()).SamePublicKey(key)) << type;
    }
    // The header announces encryption and no key data follows, so parsing has to throw instead of
    // returning a key that cannot be used.
    EXPECT_THROW(SshKey::ParsePrivate("PuTTY-User-Key-File-3: ssh-ed25519\nEncryption: aes256-cbc\n"), ESshError);
}

} // namespace
} // namespace qx5::test
