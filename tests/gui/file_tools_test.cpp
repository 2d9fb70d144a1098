/*
 * Runs the decrypt and verify tools on files made by the openssl command line and compares the
 * results byte for byte with the plain text. The fixture's Run turns the tool's callback into a
 * plain return value, where nullopt means success and a string is the error. Results lie in the
 * target folder under the input's full name plus a suffix for the tool, such as
 * orders.p7m.decrypted. The last test looks only at the text of the filter graph.
 */
#include "gui/tools/file_tools.h"
#include "platform/files.h"
#include "platform/format.h"
#include "security/certdb/cert_usage.h"
#include "security/support/security_fixture.h"
#include "support/shell.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

class FileToolsTest : public SecurityTest {
protected:
    // The callback writes into locals of this call, so the wait has to come before the return.
    // `error` starts as nullopt, which is also the value for success; the separate flag tells a
    // run that succeeded from one that never reported.
    std::optional<std::string> Run(FileTool tool, const std::vector<Path>& files, const Path& target,
                                   const std::string& hashes = {}) {
        bool finished = false;
        std::optional<std::string> error;
        EXPECT_TRUE(RunFileTool(tool, files, target, hashes, [&](std::optional<std::string> result) {
            error = std::move(result);
            finished = true;
        }));
        EXPECT_TRUE(RunUntil([&] { return finished; }));
        return error;
    }
};

TEST_F(FileToolsTest, FilesThatOpensslEncryptedComeBackAsTheyWere) {
    const Identity own = pki.Issue(TrustedAuthority(), {.name = "Own", .rsa = true});
    CertDB().SetOwnCert(own.cert, 0, kOftp2Usages);
    const Path plain = Spit(Root() / "orders.edi", "UNB+UNOA:3+SENDER+RECEIVER'\nUNH+1+ORDERS'\n");
    const Path sealed = Root() / "orders.p7m";
    ShellOutput(Format("openssl cms -encrypt -binary -aes256 -outform DER -in %s -out %s %s", plain.string(),
                       sealed.string(), own.certFile.string()));
    const Path out = Root() / "out";
    ForceDirectories(out);
    EXPECT_EQ(Run(FileTool::decrypt, {sealed}, out), std::nullopt);
    EXPECT_EQ(Slurp(out / "orders.p7m.decrypted"), Slurp(plain));

    // Several files go through one run; a second run never overwrites the first one's results.
    EXPECT_EQ(Run(FileTool::decrypt, {sealed, sealed}, out), std::nullopt);
    EXPECT_EQ(Slurp(out / "orders.p7m.decrypted"), Slurp(plain));
}

TEST_F(FileToolsTest, AFileThatOpensslSignedComesBackAsTheOriginal) {
    const Identity partner = pki.Issue(TrustedAuthority(), {.name = "Werk", .rsa = true});
    CertDB().AddPartnerCert("O0013PARTNER", {TCertUsage::cuOFTP2_FileSigning}, {}, std::nullopt, partner.cert);
    // These hashes name the signers that the verify run below accepts. Run defaults to an empty
    // list, hence the check that the lookup found something.
    const std::string hashes =
        CertDB().GetAllPartnerCertSHA1Hashes("O0013PARTNER", TCertUsage::cuOFTP2_FileSigning, DateTime());
    ASSERT_FALSE(hashes.empty());
    const Path plain = Spit(Root() / "invoice.edi", "UNB+UNOA:3+SENDER+RECEIVER'\nUNH+1+INVOIC'\n");
    const Path signedFile = Root() / "invoice.p7s";
    ShellOutput(Format("openssl cms -sign -binary -nodetach -outform DER -in %s -out %s -signer %s -inkey %s",
                       plain.string(), signedFile.string(), partner.certFile.string(), partner.keyFile.string()));
    const Path out = Root() / "out";
    ForceDirectories(out);
    EXPECT_EQ(Run(FileTool::verify, {signedFile}, out, hashes), std::nullopt);
    EXPECT_EQ(Slurp(out / "invoice.p7s.verified"), Slurp(plain));

    // A signature by someone else is refused, and nothing is left as verified.
    const Identity stranger = pki.Issue(TrustedAuthority(), {.name = "Fremd", .rsa = true});
    // The stranger's certificate comes from the same authority as the partner's, so the issuer
    // cannot be what causes the refusal; its hash is missing from `hashes`.
    const Path forged = Root() / "forged.p7s";
    ShellOutput(Format("openssl cms -sign -binary -nodetach -outform DER -in %s -out %s -signer %s -inkey %s",
                       plain.string(), forged.string(), stranger.certFile.string(), stranger.keyFile.string()));
    EXPECT_NE(Run(FileTool::verify, {forged}, out, hashes), std::nullopt);
    EXPECT_FALSE(FileExists(out / "forged.p7s.verified"));
}

TEST(FileToolGraphTest, AFolderCannotChangeTheGraph) {
    // The folder name closes the quoted string and the block, then opens a filter of its own.
    EXPECT_THROW(FileToolGraph(FileTool::decrypt, Path("/tmp/evil\" }\nX : TFilter_PADeleteFile {"), 1), Exception);
    const std::string graph = FileToolGraph(FileTool::decompress, Path("/tmp/out"), 3);
    EXPECT_THAT(graph, ::testing::HasSubstr("TFilter_ForEachFile"));
    EXPECT_THAT(graph, ::testing::HasSubstr("/tmp/out/*.unzipped"));
}

} // namespace
} // namespace qx5::test
