/*
 * Posts files to an AS2 server written in Python that runs as its own process, and judges our side
 * by what it books, where the file ends up and what the partner recorded. The fixture first lays
 * the scripts in a temporary folder and switches on signing, encryption and a synchronous MDN.
 * `StartPartner` must run before `Send`, since it gives the partner record its URL, and its mode
 * word selects how the partner answers. Python and openssl then open the recorded request, so our
 * own reader is not used to check our own writer.
 */
#include "as2/as2_settings.h"
#include "as2/support/as2_fixture.h"
#include "common/folders/dir_manager.h"
#include "platform/file_names.h"
#include "platform/format.h"
#include "security/certdb/cert_reference.h"
#include "security/certdb/cert_usage.h"
#include "support/locations.h"
#include "support/shell.h"
#include "support/wait.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using testing::AllOf;
using testing::ContainsRegex;
using testing::HasSubstr;

/// Splits a multipart/signed entity into its first part and the DER signature, with Python's own MIME reader.
constexpr const char* kSplitSigned = R"(import email, sys
message = email.message_from_binary_file(open(sys.argv[1], 'rb'))
raw = open(sys.argv[1], 'rb').read()
boundary = message.get_boundary().encode()
first = raw.split(b'--' + boundary + b'\r\n', 1)[1].split(b'\r\n--' + boundary, 1)[0]
open('part0', 'wb').write(first)
open('signature.der', 'wb').write(message.get_payload(1).get_payload(decode=True))
)";

class AS2Client : public AS2Test {
protected:
    AS2Client() {
        std::filesystem::copy_file(SourceDir() / "tests/as2/support/as2_partner.py", work / "partner.py");
        Spit(work / "split.py", kSplitSigned);
        ChangePartner([](AS2PartnerDB& partner) {
            partner.SetSignedMsgs(true);
            partner.SetEncryptMsgs(true);
            partner.SetMDNRequestMode(TMDNRequestMode::mrmSyncronous);
        });
    }

    /// Starts the partner's server and points the partner record at it.
    void StartPartner(const std::string& mode) {
        // The trailing `&` leaves the server running in the background, so the call returns before
        // the server is ready.
        Shell(Format("/usr/bin/python3 partner.py %s port %s %s %s >/dev/null 2>&1 &", LoopbackAddress(), own.certFile,
                     own.keyFile, mode),
              work.Get());
        // The server announces itself by writing its port to this file; posting earlier could meet
        // a closed port.
        ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(work / "port"); }));
        const std::string port = Slurp(work / "port");
        ChangePartner(
            [&](AS2PartnerDB& partner) { partner.SetRemoteURL(Format("https://%s:%s/as2", LoopbackAddress(), port)); });
    }

    // The working directory of all commands here, which is why they and the partner use bare names
    // such as `port` or `request.body`.
    TempDir work;
    const std::string payload = "UNB+UNOA:3+A+B'" + Noise(50'000);
};

TEST_F(AS2Client, OpensslOpensWhatWePostAndAPositiveMdnSettlesTheFile) {
    // Must be on before the send: the trace file read at the end is written while the connection
    // runs.
    Settings().Set(kAS2DebugEnabled, true);
    StartPartner("positive");
    EXPECT_TRUE(Send("order.edi", payload, 1));
    ASSERT_EQ(eerps.size(), 1u);
    EXPECT_EQ(lastJob->GetFileList().GetFileLine(0).TransferState(), TFileTransferState::ftsSendSuccess);

    // The post is encrypted for the certificate the partner runs with, so that certificate's key
    // opens it.
    ShellOutput(Format("openssl cms -decrypt -binary -inform DER -in request.body -recip %s -inkey %s "
                       "-out signed.eml 2>&1",
                       own.certFile, own.keyFile),
                work.Get());
    ShellOutput("/usr/bin/python3 split.py signed.eml", work.Get());
    // The certificate serves as its own trust root through `-CAfile`, and `-purpose any` keeps
    // openssl from rejecting it for its key usage.
    ShellOutput(Format("openssl cms -verify -purpose any -binary -inform DER -in signature.der -content part0 "
                       "-CAfile %s -out /dev/null 2>&1",
                       own.certFile),
                work.Get());
    // The empty line ends the MIME head; the payload must follow it byte for byte, with no
    // transfer encoding and no changed line ends.
    EXPECT_TRUE(Slurp(work / "part0").ends_with("\r\n\r\n" + payload));
    const std::string head = Slurp(work / "request.head");
    EXPECT_NE(head.find("AS2-To: \"QX5 TEST\""), std::string::npos) << head;
    EXPECT_NE(head.find("Disposition-Notification-To:"), std::string::npos);
    // The trace shows what went out, and what we offered for TLS.
    EXPECT_THAT(Slurp(DirMan().Decode("$LOG$\\DebugAS2.txt")),
                AllOf(ContainsRegex("Sending request headers:\r\n.*> AS2-To: \"QX5 TEST\"\r\n"),
                      ContainsRegex("Client enabled cipher suites:\r\n +> TLS_AES_256_GCM_SHA384\r\n")));
}

TEST_F(AS2Client, ANegativeMdnBooksAnErrorWithoutTheAdvertising) {
    StartPartner("negative");
    EXPECT_TRUE(Send("order.edi", payload, 1)) << "the post itself succeeded";
    ASSERT_EQ(nerps.size(), 1u);
    // Compared as a whole, so any further text of the partner's answer that slipped into the
    // reason would fail here.
    EXPECT_EQ(nerps[0].reasonText, "Your message: Not for us (Error: decryption-failed)");
    EXPECT_EQ(lastJob->GetFileList().GetFileLine(0).TransferState(), TFileTransferState::ftsError);
    EXPECT_TRUE(std::filesystem::exists(outDir / kErrorFolder / "order.edi"));
}

// A receipt that names an unknown message must book neither success nor error; the file stays in
// `sent` for the right one.
TEST_F(AS2Client, AnMdnForAnotherMessageLeavesTheFileWaiting) {
    StartPartner("wrongid");
    EXPECT_TRUE(Send("order.edi", payload, 1));
    EXPECT_TRUE(eerps.empty() && nerps.empty());
    EXPECT_EQ(lastJob->GetFileList().GetFileLine(0).TransferState(), TFileTransferState::ftsEERPOutstanding);
    EXPECT_TRUE(std::filesystem::exists(outDir / "sent" / "order.edi"));
}

TEST_F(AS2Client, AServerCertificateOfAnotherPartnerIsRefused) {
    // The partner's server shows the TLS certificate of another partner of ours.
    const Identity stranger = pki.SelfSigned({.name = "localhost", .rsa = true});
    // The certificate is stored as a partner's, so the refusal cannot come from its being unknown,
    // only from its belonging to a different partner.
    CertDB().AddCertificate(stranger.cert.WithoutKey(), TCertDBStore::csPartner);
    CertDB().SetPartnerCertItem(cert_item::kAs2, "AS2OTHER0001",
                                {.refs = {TCertReference::CreateFromCert(
                                     stranger.cert.WithoutKey(), TCertDBStore::csPartner, {TCertUsage::cuOFTP2_TLS})}});
    // `StartPartner` hands these two paths to the server, so they must be swapped before it is
    // called.
    own.certFile = stranger.certFile;
    own.keyFile = stranger.keyFile;
    StartPartner("positive");
    EXPECT_FALSE(Send("order.edi", payload, 1));
    EXPECT_TRUE(eerps.empty());
    EXPECT_TRUE(std::filesystem::exists(outDir / "order.edi"));
}

} // namespace
} // namespace qx5::test
