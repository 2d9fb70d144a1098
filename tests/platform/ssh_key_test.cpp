/*
 * Runs the real ssh-keygen and puttygen through the shell to make key files in a temporary folder,
 * loads them with SshKey and compares the result with the public key that the same tools print.
 * Keys are compared by their public half, and exported keys are loaded once more. Refusals are
 * checked by error code, which ErrorOf takes out of the exception.
 */
#include "platform/ssh/ssh_key.h"
#include "support/files.h"
#include "support/shell.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

// Gives 0 when the action returns normally, so a key that is taken where a refusal was expected
// shows up as a wrong code. Only ESshError is turned into a code here.
int ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const ESshError& error) {
        return error.Code();
    }
    return 0;
}

/// Private key files as OpenSSH's and PuTTY's own tools write them, with and without pass phrase; each must open with
/// its phrase only, give the public key that the tool gives, and export a key that loads without any phrase.
TEST(SshPrivateKeys, OpenWithTheirPassPhraseInEveryFormTheToolsWrite) {
    TempDir folder;
    struct Case {
        std::string name;
        std::string make; ///< writes "%s" with the pass phrase "%p"
        std::string passphrase;
    };
    const std::vector<Case> cases{
        {"openssh-ed25519", "ssh-keygen -q -t ed25519 -N %p -f %s", "Feld 7 / Halle 3"},
        {"openssh-ecdsa", "ssh-keygen -q -t ecdsa -b 384 -N %p -f %s", "ecdsa phrase"},
        {"pem-rsa", "ssh-keygen -q -t rsa -b 2048 -m PEM -N %p -f %s", "pem phrase"},
        {"openssh-plain", "ssh-keygen -q -t ed25519 -N '' -f %s", ""},
        {"ppk3-ed25519", "puttygen -q -t ed25519 --new-passphrase %P -o %s", "Argon2 guarded"},
        {"ppk3-rsa", "puttygen -q -t rsa -b 2048 --new-passphrase %P -o %s", "ppk rsa"},
        {"ppk2-ecdsa", "puttygen -q -t ecdsa -b 256 --ppk-param version=2 --new-passphrase %P -o %s", "old kind"},
        {"ppk2-plain", "puttygen -q -t ed25519 --ppk-param version=2 --new-passphrase /dev/null -o %s", ""},
        {"ppk3-plain", "puttygen -q -t ed25519 --new-passphrase /dev/null -o %s", ""},
    };
    for (const Case& c : cases) {
        const Path file = folder / c.name;
        // Written for the unprotected keys too, then holding just an empty line, because the
        // puttygen call further down names it as the old pass phrase in every ppk case.
        const Path phraseFile = Spit(folder / (c.name + ".phrase"), c.passphrase + "\n");
        std::string command = c.make;
        // Replaces the first occurrence only and leaves a command without the mark as it is, so
        // all three marks can be tried on each command. Later marks are looked for in text already
        // filled in, so a phrase must not contain "%P" or "%s".
        const auto put = [&](std::string_view mark, const std::string& value) {
            if (const auto at = command.find(mark); at != std::string::npos)
                command.replace(at, mark.size(), value);
        };
        // "%p" becomes the phrase itself, as ssh-keygen takes it, and "%P" the path of the file
        // that holds it, as puttygen takes it.
        put("%p", ShellQuote(c.passphrase));
        put("%P", ShellQuote(phraseFile.native()));
        put("%s", ShellQuote(file.native()));
        ShellOutput(command);
        const std::string text = Slurp(file);
        // The tools' own view of the public key, one OpenSSH line.
        const std::string publicLine =
            c.name.starts_with("ppk")
                ? ShellOutput("puttygen " + ShellQuote(file.native()) + " --old-passphrase " +
                              ShellQuote(phraseFile.native()) + " -O public-openssh")
                : ShellOutput("ssh-keygen -y -P " + ShellQuote(c.passphrase) + " -f " + ShellQuote(file.native()));
        const SshKey expected = SshKey::ParsePublic(publicLine);

        // A key without a phrase has none to miss or get wrong. For the others, a missing phrase
        // and a wrong one must give different codes.
        if (!c.passphrase.empty()) {
            EXPECT_EQ(ErrorOf([&] { SshKey::ParsePrivate(text); }), ssh_error::kNeedsPassphrase) << c.name;
            EXPECT_EQ(ErrorOf([&] { SshKey::ParsePrivate(text, "not the phrase"); }), ssh_error::kWrongPassphrase)
                << c.name;
        }
        const SshKey key = SshKey::ParsePrivate(text, c.passphrase);
        EXPECT_TRUE(key.IsPrivate()) << c.name;
        EXPECT_TRUE(key.SamePublicKey(expected)) << c.name;
        // No phrase is passed here, which shows that the export is unprotected even if the file
        // read was not.
        const SshKey again = SshKey::ParsePrivate(key.ExportPrivate());
        EXPECT_TRUE(again.IsPrivate() && again.SamePublicKey(expected)) << c.name;
    }
}

// The library cannot write such a key again, and a stored key must load without its phrase: refused, not half taken.
TEST(SshPrivateKeys, AProtectedOpenSshRsaKeyIsRefusedWhileItsPuttyFileIsTaken) {
    TempDir folder;
    const Path file = folder / "rsa";
    ShellOutput("ssh-keygen -q -t rsa -b 2048 -N secret -f " + ShellQuote(file.native()));
    EXPECT_EQ(ErrorOf([&] { SshKey::ParsePrivate(Slurp(file), "secret"); }), ssh_error::kBadKey);
    const Path phrase = Spit(folder / "phrase", "secret\n");
    // puttygen converts the very key that was refused above, so the rsa.pub that ssh-keygen wrote
    // beside it still is the public key to expect.
    ShellOutput("puttygen " + ShellQuote(file.native()) + " --old-passphrase " + ShellQuote(phrase.native()) +
                " --new-passphrase " + ShellQuote(phrase.native()) + " -o " +
                ShellQuote((folder / "rsa.ppk").native()));
    const SshKey key = SshKey::ParsePrivate(Slurp(folder / "rsa.ppk"), "secret");
    EXPECT_TRUE(
        SshKey::ParsePrivate(key.ExportPrivate()).SamePublicKey(SshKey::ParsePublic(Slurp(folder / "rsa.pub"))));
}

TEST(SshPrivateKeys, AnAlteredPuttyFileIsRefused) {
    TempDir folder;
    const Path file = folder / "key.ppk";
    ShellOutput("puttygen -q -t ed25519 --new-passphrase /dev/null -o " + ShellQuote(file.native()));
    std::string text = Slurp(file);
    const auto comment = text.find("Comment: ");
    // Must stop the test: npos + 9 would wrap round to 8, and the letter would go in at a wrong
    // place.
    ASSERT_NE(comment, std::string::npos);
    text.insert(comment + 9, "x"); // the MAC covers the comment
    EXPECT_EQ(ErrorOf([&] { SshKey::ParsePrivate(text); }), ssh_error::kBadKey);
}

} // namespace
} // namespace qx5::test
