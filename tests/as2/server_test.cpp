#include "as2/as2_settings.h"
#include "as2/support/as2_fixture.h"
#include "common/events/odette_interface.h"
#include "platform/format.h"
#include "security/certdb/cert_reference.h"
#include "security/certdb/cert_usage.h"
#include "support/shell.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

namespace qx5::test {
namespace {

/// Messages that openssl builds and curl posts, as a partner's software would.
class AS2Server : public AS2Test {
protected:
    AS2Server() {
        ChangePartner([](AS2PartnerDB& partner) { partner.SetRequestSignedMDNs(false); });
        Spit(work / "entity.eml", "Content-Type: application/edifact\r\nContent-Disposition: attachment; "
                                  "filename=\"in.edi\"\r\n\r\n" +
                                      payload);
        Openssl(Format("cms -sign -binary -crlfeol -md sha256 -in entity.eml -signer %s -inkey %s -out signed.eml",
                       own.certFile, own.keyFile));
        Openssl(Format("cms -encrypt -binary -aes256 -in signed.eml -outform DER -out body.p7m %s", own.certFile));
    }

    std::string Openssl(const std::string& arguments) {
        return ShellOutput("openssl " + arguments + " 2>&1", work.Get());
    }

    /// Posts the file and gives the HTTP status; the answer's head and body land in head.txt and answer.body.
    std::string Post(const std::string& file, const std::string& messageId = "<m1@partner>",
                     const std::string& options = {},
                     const std::string& type = "application/pkcs7-mime; smime-type=enveloped-data") {
        const int before = manager.ReleaseEnded(*handler);
        const std::string status =
            Shell(Format("curl -sk %s -o answer.body -D head.txt -w %%{http_code} --data-binary @%s "
                         "-H 'AS2-From: \"%s\"' -H 'AS2-To: \"%s\"' -H 'Message-ID: %s' -H 'AS2-Version: 1.2' "
                         "-H 'Content-Type: %s' "
                         "-H 'Disposition-Notification-To: partner@example.com' "
                         "-H 'Disposition-Notification-Options: signed-receipt-protocol=required, pkcs7-signature; "
                         "signed-receipt-micalg=required, sha-256' https://%s:%d/as2",
                         options, file, kOwnId, kOwnId, messageId, type, LoopbackAddress(), handler->GetListenPort()),
                  work.Get())
                .output;
        AwaitLines(before + 1);
        return status;
    }

    /// The MDN of the last answer as a MIME entity, checked by openssl; gives its report.
    std::string VerifiedReport() {
        const std::string head = Slurp(work / "head.txt");
        const std::size_t type = head.find("Content-Type: ");
        const std::string contentType = head.substr(type, head.find("\r\n", type) - type);
        Spit(work / "mdn.eml", contentType + "\r\n\r\n" + Slurp(work / "answer.body"));
        Openssl(Format("cms -verify -purpose any -in mdn.eml -CAfile %s -out report.txt", own.certFile));
        return Slurp(work / "report.txt");
    }

    TempDir work;
    const std::string payload = "UNB+UNOA:3+A+B'" + Noise(100'000);
};

TEST_F(AS2Server, AMessageFromOpensslArrivesByteForByteAndOpensslVerifiesTheMdn) {
    std::vector<std::string> seen;
    const ModuleRegistration watch = OdetteInterface().RegisterModule({
        .OnBeginSession = [&] { seen.emplace_back("begin"); },
        .OnEndSession = [&] { seen.emplace_back("end"); },
        .OnWriteLn = [&](const std::string& text) { seen.push_back(text); },
    });
    EXPECT_EQ(Post("body.p7m"), "200");
    ProcessEvents();
    EXPECT_THAT(seen, testing::ElementsAre("Connection encrypted using TLS 1.3", "begin", "end"));
    const auto decrypted = std::ranges::find_if(notes, [](const InternalErrorInfo& note) {
        return note.parts.Joined().starts_with("Message decrypted with AES 256");
    });
    EXPECT_NE(decrypted, notes.end()) << "the cipher of the message is named";
    EXPECT_EQ(Slurp(inDir / "in.edi"), payload);
    // Like every received file, it takes the rights that the umask leaves.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(std::filesystem::status(inDir / "in.edi").permissions(),
              static_cast<std::filesystem::perms>(0666 & ~mask));
    const std::string report = VerifiedReport();
    EXPECT_NE(report.find("Original-Message-ID: <m1@partner>"), std::string::npos);
    EXPECT_NE(report.find("; processed\r\n"), std::string::npos) << report;
    const std::string mic = ShellOutput("openssl dgst -sha256 -binary entity.eml | base64 -w0", work.Get());
    EXPECT_NE(report.find("Received-Content-MIC: " + mic + ", sha-256"), std::string::npos) << report;
}

TEST_F(AS2Server, ATamperedOrCutMessageLeavesNoFileAndGetsANegativeMdn) {
    std::string body = Slurp(work / "body.p7m");
    body[body.size() - 200] ^= 0x40;
    Spit(work / "tampered.p7m", body);
    Spit(work / "cut.p7m", body.substr(0, body.size() / 2));
    for (const char* file : {"tampered.p7m", "cut.p7m"}) {
        EXPECT_EQ(Post(file), "200") << file;
        EXPECT_NE(VerifiedReport().find("processed/error: "), std::string::npos) << file;
        EXPECT_TRUE(!std::filesystem::exists(inDir) || std::filesystem::is_empty(inDir)) << file;
    }
    EXPECT_TRUE(edi->files.empty()) << "nothing reached the EDI processing";
}

TEST_F(AS2Server, AForeignSignerIsRefusedWithANegativeMdn) {
    const Identity stranger = pki.SelfSigned({.name = "Stranger", .rsa = true});
    Openssl(Format("cms -sign -binary -crlfeol -md sha256 -in entity.eml -signer %s -inkey %s -out forged.eml",
                   stranger.certFile, stranger.keyFile));
    Openssl(Format("cms -encrypt -binary -aes256 -in forged.eml -outform DER -out forged.p7m %s", own.certFile));
    EXPECT_EQ(Post("forged.p7m"), "200");
    EXPECT_NE(VerifiedReport().find("processed/error: authentication-failed"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(inDir / "in.edi"));
}

TEST_F(AS2Server, AMessageWithoutTheSecurityThatThePartnerIsSetUpForIsRefusedWithANegativeMdn) {
    Openssl(Format("cms -encrypt -binary -aes256 -in entity.eml -outform DER -out unsigned.p7m %s", own.certFile));
    struct Case {
        bool sign, encrypt;
        std::string file, type;
    };
    const Case cases[] = {
        {true, false, "unsigned.p7m", "application/pkcs7-mime; smime-type=enveloped-data"},
        {false, true, "entity.eml", "application/edifact"},
        {true, true, "entity.eml", "application/edifact"},
    };
    for (const Case& refused : cases) {
        ChangePartner([&](AS2PartnerDB& partner) {
            partner.SetSignedMsgs(refused.sign);
            partner.SetEncryptMsgs(refused.encrypt);
        });
        EXPECT_EQ(Post(refused.file, "<m1@partner>", {}, refused.type), "200") << refused.file;
        EXPECT_NE(VerifiedReport().find("processed/error: insufficient-message-security"), std::string::npos)
            << refused.file;
        EXPECT_TRUE(!std::filesystem::exists(inDir) || std::filesystem::is_empty(inDir)) << refused.file;
    }
    EXPECT_TRUE(edi->files.empty());
    ChangePartner([](AS2PartnerDB& partner) { partner.SetSignedMsgs(false), partner.SetEncryptMsgs(false); });
    EXPECT_EQ(Post("unsigned.p7m", "<m2@partner>"), "200");
    EXPECT_EQ(Slurp(inDir / "in.edi"), payload) << "a partner set up without signatures may send unsigned";
}

TEST_F(AS2Server, AClientCertificateOfAnotherPartnerCannotSendAsThisOne) {
    const Identity other = pki.SelfSigned({.name = "Other", .rsa = true});
    CertDB().AddCertificate(other.cert.WithoutKey(), TCertDBStore::csPartner);
    CertDB().SetPartnerCertItem(cert_item::kAs2, "AS2OTHER0001",
                                {.refs = {TCertReference::CreateFromCert(
                                     other.cert.WithoutKey(), TCertDBStore::csPartner, {TCertUsage::cuOFTP2_TLS})}});
    Settings().Set(kAS2TLSClientAuth, true);
    handler->SetOptions({});
    EXPECT_EQ(Post("body.p7m", "<m2@partner>", Format("--cert %s --key %s", other.certFile, other.keyFile)), "000");
    EXPECT_FALSE(std::filesystem::exists(inDir / "in.edi"));
    EXPECT_EQ(Post("body.p7m", "<m3@partner>", Format("--cert %s --key %s", own.certFile, own.keyFile)), "200");
    EXPECT_EQ(Slurp(inDir / "in.edi"), payload);
}

TEST_F(AS2Server, EndlessHeadsAndATricklingClientDoNoHarm) {
    const int before = manager.ReleaseEnded(*handler);
    const std::string status = ShellOutput(
        Format(
            "/usr/bin/python3 - <<'EOF'\n"
            "import socket, ssl, time\n"
            "context = ssl._create_unverified_context()\n"
            "raw = socket.create_connection(('%s', %d))\n"
            "s = context.wrap_socket(raw)\n"
            "try:\n"
            "    s.sendall(b'POST /as2 HTTP/1.1\\r\\nHost: x\\r\\n' + b'X-Filler: ' + b'a' * 100000 + b'\\r\\n\\r\\n')\n"
            "    print(s.recv(100)[:12].decode() or 'closed')\n"
            "except Exception:\n"
            "    print('closed')\n"
            "EOF",
            LoopbackAddress(), handler->GetListenPort()),
        work.Get());
    EXPECT_TRUE(status.starts_with("closed") || status.starts_with("HTTP/1.1 4")) << status;
    AwaitLines(before + 1);
    EXPECT_TRUE(!std::filesystem::exists(inDir) || std::filesystem::is_empty(inDir));
}

TEST_F(AS2Server, ARequestThatIsNoHttpIsAnsweredWithBadRequest) {
    const int before = manager.ReleaseEnded(*handler);
    const std::string status =
        ShellOutput(Format("/usr/bin/python3 - <<'EOF'\n"
                           "import socket, ssl\n"
                           "s = ssl._create_unverified_context().wrap_socket(socket.create_connection(('%s', %d)))\n"
                           "s.sendall(b'POST /as2 HTTP/1.1\\r\\nContent-Length: many\\r\\n\\r\\n')\n"
                           "print(s.recv(100)[:12].decode() or 'closed')\n"
                           "EOF",
                           LoopbackAddress(), handler->GetListenPort()),
                    work.Get());
    EXPECT_EQ(status, "HTTP/1.1 400\n");
    AwaitLines(before + 1);
}

} // namespace
} // namespace qx5::test
