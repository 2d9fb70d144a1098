/*
 * Runs the whole program as a separate process and exchanges AS2 messages with it, with openssl,
 * curl and small Python servers as the partner. `AS2Root` prepares the data root inside the test
 * process: settings, one partner and its certificates. The partner is changed while the program is
 * stopped, and `core.Restart()` comes between such a change and the start; to edit the partner
 * again, a test first calls `Reopen`. Results are read from the partner's folders, the HTTP
 * answer, the log and the files that the servers leave in `work`.
 */
#include "as2/as2_settings.h"
#include "as2/lines/as2_handler.h"
#include "as2/partners/as2_partner_db.h"
#include "channels/handler_registry.h"
#include "common/startup/odette_init.h"
#include "e2e/support/instance.h"
#include "filterengine/register.h"
#include "jobs/register.h"
#include "partners/register.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/system/process.h"
#include "security/certdb/cert_reference.h"
#include "security/certdb/cert_usage.h"
#include "security/support/security_fixture.h"
#include "support/locations.h"
#include "support/shell.h"
#include "support/wait.h"

#include <unistd.h>

namespace qx5::test {
namespace {

// A fixed port is enough, because listeners are bound to an address that belongs to the test
// process.
constexpr int kPort = 4443;

/// A data root with an AS2 partner "PARTNER", whose certificate for everything is also ours.
struct AS2Root {
    AS2Root(const std::function<void(AS2PartnerDB&)>& change = {});
    /// Opens the root again after the program has worked on it, as the program does.
    void Reopen();

    // The order of the members counts: `own` is made by `pki`, and both folders are derived from
    // the root of `core`.
    CoreServices core;
    TestPki pki;
    const Identity own = pki.SelfSigned({.name = "localhost", .rsa = true});
    const Path inDir = core.Root() / "In" / "Partner";
    const Path outDir = core.Root() / "Out" / "Partner";
    std::string keyCode;
};

void AS2Root::Reopen() {
    // Ends the higher floors as well, so each has to be registered anew below before the AS2
    // module can start.
    core.Restart();
    RegisterFilterEngine(core.GetServices());
    StartSecurity(core.GetServices());
    RegisterPartners(core.GetServices());
    RegisterJobs(core.GetServices());
    core.GetServices().Add<L3HandlerRegistry>();
    RegisterAS2(core.GetServices());
    EXPECT_TRUE(OdetteInit().InitModule("AS2"));
}

AS2Root::AS2Root(const std::function<void(AS2PartnerDB&)>& change) {
    // Also serves the first start: the partner and certificate databases below need the services
    // it registers.
    Reopen();
    Settings().Set(kAS2OwnId, std::string("QX5"));
    Settings().Set(kAS2ServerEnabled, true);
    Settings().Set(kAS2ServerPort, kPort);
    {
        AS2PartnerDB partner(DBMode::Write);
        partner.GetNewSet();
        keyCode = partner.GetKeyCode();
        partner.SetName("Partner");
        partner.SetAS2Identifier("PARTNER");
        partner.SetDirIncoming(inDir.native());
        partner.SetDirOutgoing(outDir.native());
        partner.SetSigAlgMsg(3);
        partner.SetEncryptionAlgorithm(28679);
        partner.SetNoDomain(true);
        // Comes after the defaults and before the save, so a test can override any of them.
        if (change)
            change(partner);
        partner.SaveCurrentSet();
    }
    using enum TCertUsage;
    const TCertUsageSet usages{cuOFTP2_TLS, cuOFTP2_FileEncrytion, cuOFTP2_FileSigning, cuAS2_MDNSigning};
    // One key pair plays both sides. Our store holds the certificate with its key, to decrypt and
    // sign; the partner's holds it without, to encrypt and verify.
    CertDB().AddCertificate(own.cert, TCertDBStore::csOwn);
    CertDB().SetOwnCertItem(cert_item::kAs2, 0,
                            {.refs = {TCertReference::CreateFromCert(own.cert, TCertDBStore::csOwn, usages)}});
    CertDB().AddCertificate(own.cert.WithoutKey(), TCertDBStore::csPartner);
    CertDB().SetPartnerCertItem(
        cert_item::kAs2, keyCode,
        {.refs = {TCertReference::CreateFromCert(own.cert.WithoutKey(), TCertDBStore::csPartner, usages)}});
}

TEST(ProgramAS2, AMessageFromOpensslArrivesAndOpensslVerifiesTheMdn) {
    AS2Root root;
    const Identity& own = root.own;
    const Path& inDir = root.inDir;
    // Leaves just the core services in this process while the program works on the same root.
    root.core.Restart();

    const TempDir work;
    const std::string payload = "UNB+UNOA:3+PARTNER+QX5'" + Noise(20'000);
    Spit(work / "entity.eml",
         "Content-Type: application/edifact\r\nContent-Disposition: attachment; filename=\"order.edi\"\r\n\r\n" +
             payload);
    const auto openssl = [&](const std::string& arguments) {
        return ShellOutput("openssl " + arguments + " 2>&1", work.Get());
    };
    // Signed first, then encrypted, so the signature travels inside the envelope. The output of
    // openssl is not looked at here; a failure would show in the checks of the answer below.
    openssl(Format("cms -sign -binary -crlfeol -md sha256 -in entity.eml -signer %s -inkey %s -out signed.eml",
                   own.certFile, own.keyFile));
    openssl(Format("cms -encrypt -binary -aes256 -in signed.eml -outform DER -out body.p7m %s", own.certFile));

    Instance qx5(root.core.Root());
    ASSERT_TRUE(qx5.Start()) << qx5.Output();
    // The program may not listen yet, so curl repeats a refused connection up to 20 times. `-k`
    // accepts the self-signed certificate, and `%%` leaves one percent sign for curl after
    // `Format`.
    const std::string status = ShellOutput(
        Format("curl -sk --retry 20 --retry-connrefused --retry-delay 1 -o answer.body -D head.txt -w %%{http_code} "
               "--data-binary @body.p7m -H 'AS2-From: PARTNER' -H 'AS2-To: QX5' -H 'Message-ID: <e2e@partner>' "
               "-H 'Content-Type: application/pkcs7-mime; smime-type=enveloped-data' "
               "-H 'Disposition-Notification-To: partner@example.com' "
               "-H 'Disposition-Notification-Options: signed-receipt-protocol=required, pkcs7-signature; "
               "signed-receipt-micalg=required, sha-256' https://%s:%d/as2",
               qx5.Address(), kPort),
        work.Get());
    EXPECT_EQ(status, "200") << qx5.Output();
    EXPECT_EQ(Slurp(inDir / "order.edi"), payload);

    const std::string head = Slurp(work / "head.txt");
    const std::size_t type = head.find("Content-Type: ");
    ASSERT_NE(type, std::string::npos) << head;
    // openssl reads a MIME entity, but curl has split the answer into head and body. The
    // Content-Type line with its boundary is put back in front; without it openssl could not find
    // the parts.
    Spit(work / "mdn.eml",
         head.substr(type, head.find("\r\n", type) - type) + "\r\n\r\n" + Slurp(work / "answer.body"));
    // The certificate is self-signed and so its own authority; `-purpose any` skips the check of
    // its intended use.
    openssl(Format("cms -verify -purpose any -in mdn.eml -CAfile %s -out report.txt", own.certFile));
    // The MIC covers the entity as it was before signing, its headers included. A match shows that
    // the receipt speaks of this very content.
    const std::string mic = ShellOutput("openssl dgst -sha256 -binary entity.eml | base64 -w0", work.Get());
    EXPECT_NE(Slurp(work / "report.txt").find("Received-Content-MIC: " + mic + ", sha-256"), std::string::npos);
    EXPECT_EQ(qx5.Stop(), 0) << qx5.Output();
}

/// A plain HTTP server that keeps each request it gets, head and body, as a file in "posts".
constexpr std::string_view kRecordingServer = R"(import http.server, os, sys
os.makedirs("posts", exist_ok=True)
class Keep(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        name = "posts/%d" % len(os.listdir("posts"))
        with open(name + ".tmp", "wb") as stream:
            stream.write(self.path.encode() + b"\n" + bytes(self.headers) + body)
        os.replace(name + ".tmp", name + ".post")
        self.send_response(200)
        self.send_header("Content-Length", "0")
        self.end_headers()
    def log_message(self, *args):
        pass
server = http.server.HTTPServer((sys.argv[1], 0), Keep)
with open("port.tmp", "w") as stream:
    stream.write(str(server.server_port))
os.replace("port.tmp", "port")
server.handle_request()
server.handle_request()
)";

TEST(ProgramAS2, ARefusedMessageGetsItsMdnInTheAnswerAndNeverWhereItsSenderSays) {
    AS2Root root([](AS2PartnerDB& partner) {
        partner.SetSignedMsgs(true);
        // Names the host of the recording server below, without its port.
        partner.SetRemoteURL(Format("http://%s/as2", LoopbackAddress()));
    });
    root.core.Restart();
    const TempDir work;
    Spit(work / "server.py", kRecordingServer);
    // The server asks for port 0, gets a free one and writes it to "port". That file is renamed
    // into place, so it is complete once it exists.
    Process recorder({"/usr/bin/python3", "server.py", LoopbackAddress()}, {.workingFolder = work.Get()});
    ASSERT_TRUE(WaitUntil([&] { return FileExists(work / "port"); }));
    // Both messages ask for their MDN at this address. Its host is the one in the partner's
    // settings, so the host gives no reason to hold an MDN back.
    const std::string inside = Format("http://%s:%s/internal-admin", LoopbackAddress(), Slurp(work / "port"));

    const std::string entity =
        "Content-Type: application/edifact\r\nContent-Disposition: attachment; filename=\"order.edi\"\r\n\r\n" +
        Noise(2'000);
    Spit(work / "entity.eml", entity);
    ShellOutput(Format("openssl cms -sign -binary -crlfeol -md sha256 -in entity.eml -signer %s -inkey %s "
                       "-out signed.eml 2>&1 && openssl cms -encrypt -binary -aes256 -in signed.eml -outform DER "
                       "-out body.p7m %s 2>&1",
                       root.own.certFile, root.own.keyFile, root.own.certFile),
                work.Get());
    Instance qx5(root.core.Root());
    ASSERT_TRUE(qx5.Start()) << qx5.Output();
    // `Receipt-Delivery-Option` asks for an asynchronous MDN, sent to `inside` in a connection of
    // its own, instead of one in the answer.
    const auto post = [&](const std::string& file, const std::string& type, const std::string& messageId) {
        return ShellOutput(
            Format("curl -sk --retry 20 --retry-connrefused --retry-delay 1 -o answer.body -w %%{http_code} "
                   "--data-binary @%s -H 'AS2-From: PARTNER' -H 'AS2-To: QX5' -H 'Message-ID: %s' "
                   "-H 'Content-Type: %s' -H 'Disposition-Notification-To: partner@example.com' "
                   "-H 'Receipt-Delivery-Option: %s' https://%s:%d/as2",
                   file, messageId, type, inside, qx5.Address(), kPort),
            work.Get());
    };
    // Anybody can post unsigned in the partner's name, and name any address for the MDN.
    EXPECT_EQ(post("entity.eml", "application/edifact", "<refused@partner>"), "200") << qx5.Output();
    // The refusal is reported in the answer itself, with status 200, since the HTTP transfer did
    // succeed.
    EXPECT_NE(Slurp(work / "answer.body").find("insufficient-message-security"), std::string::npos)
        << Slurp(work / "answer.body");
    EXPECT_FALSE(FileExists(root.inDir / "order.edi"));

    // The partner's own signed message gets its MDN where it asked.
    EXPECT_EQ(post("body.p7m", "application/pkcs7-mime; smime-type=enveloped-data", "<accepted@partner>"), "200")
        << qx5.Output();
    // This MDN travels apart from the answer and can come later, hence the wait.
    ASSERT_TRUE(WaitUntil([&] { return FileExists(work / "posts" / "0.post"); })) << qx5.Output();
    // The server numbers its files from 0, so an earlier post for the refused message would have
    // taken this name.
    EXPECT_NE(Slurp(work / "posts" / "0.post").find("<accepted@partner>"), std::string::npos);
    // Skips the entity's headers; 4 is the length of the "\r\n\r\n" that ends them.
    EXPECT_EQ(Slurp(root.inDir / "order.edi"), entity.substr(entity.find("\r\n\r\n") + 4));
    EXPECT_EQ(qx5.Stop(), 0) << qx5.Output();
    // Checked after the stop, when the program can send nothing more.
    EXPECT_FALSE(FileExists(work / "posts" / "1.post")) << Slurp(work / "posts" / "1.post");
    // The server ends after two requests and got one, so it would wait for ever.
    recorder.Kill();
}

TEST(ProgramAS2, AnAsynchronousMdnGoesOnlyToAHostThatThePartnersSettingsName) {
    // The partner is set up without certificates: anybody may post in its name.
    const std::string elsewhere = Format("127.253.%d.%d", getpid() >> 8 & 255, getpid() & 255);
    AS2Root root([](AS2PartnerDB& partner) { partner.SetRemoteURL(Format("https://%s/as2", LoopbackAddress())); });
    root.core.Restart();
    const TempDir work;
    Spit(work / "server.py", kRecordingServer);
    Process recorder({"/usr/bin/python3", "server.py", elsewhere}, {.workingFolder = work.Get()});
    ASSERT_TRUE(WaitUntil([&] { return FileExists(work / "port"); }));
    const std::string foreign = Format("http://%s:%s/collect", elsewhere, Slurp(work / "port"));
    Spit(work / "entity.eml",
         "Content-Type: application/edifact\r\nContent-Disposition: attachment; filename=\"order.edi\"\r\n\r\n" +
             Noise(2'000));
    Instance qx5(root.core.Root());
    const auto post = [&](const std::string& messageId) {
        return ShellOutput(
            Format("curl -sk --retry 20 --retry-connrefused --retry-delay 1 -o answer.body -w %%{http_code} "
                   "--data-binary @entity.eml -H 'AS2-From: PARTNER' -H 'AS2-To: QX5' -H 'Message-ID: %s' "
                   "-H 'Content-Type: application/edifact' -H 'Disposition-Notification-To: partner@example.com' "
                   "-H 'Receipt-Delivery-Option: %s' https://%s:%d/as2",
                   messageId, foreign, qx5.Address(), kPort),
            work.Get());
    };
    ASSERT_TRUE(qx5.Start()) << qx5.Output();
    EXPECT_EQ(post("<anonymous@partner>"), "200") << qx5.Output();
    // The foreign host is passed over, and the sender still has its receipt.
    EXPECT_NE(Slurp(work / "answer.body").find("<anonymous@partner>"), std::string::npos)
        << "the MDN is in the answer: " << Slurp(work / "answer.body");
    EXPECT_NE(Slurp(root.core.Root() / "Log/QX-Protocol.txt").find("is no address of partner \"Partner\""),
              std::string::npos);
    EXPECT_EQ(qx5.Stop(), 0) << qx5.Output();

    // Once the partner's settings name that host, the MDN goes there.
    root.Reopen();
    {
        // Works because `Reopen` has registered the partner services again. The block closes the
        // database before the restart.
        AS2PartnerDB partner(DBMode::Write);
        ASSERT_TRUE(partner.SetPartner(root.keyCode));
        // Has no port while `foreign` does, so the host decides.
        partner.SetMdnHosts({"http://" + elsewhere});
        partner.SaveCurrentSet();
    }
    root.core.Restart();
    ASSERT_TRUE(qx5.Start()) << qx5.Output();
    EXPECT_EQ(post("<named@partner>"), "200") << qx5.Output();
    // The MDN goes to the named host now, so the answer stays empty.
    EXPECT_EQ(Slurp(work / "answer.body"), "");
    ASSERT_TRUE(WaitUntil([&] { return FileExists(work / "posts" / "0.post"); })) << qx5.Output();
    EXPECT_NE(Slurp(work / "posts" / "0.post").find("<named@partner>"), std::string::npos)
        << "the first MDN never went there";
    EXPECT_EQ(qx5.Stop(), 0) << qx5.Output();
    recorder.Kill();
}

Path DropFolder(const AS2Root& root) {
    return root.core.Root() / "Drop";
}

/// Has the program send whatever lands in the drop folder to the partner. Its job thus comes about while the
/// program runs: one written into the job list ahead of a start would wait, as a job left from before it, if the
/// start took longer than planned.
void SendDroppedFiles(AS2Root& root) {
    // The rule's `$DATA$\Drop` and this folder must be the same place.
    ForceDirectories(DropFolder(root));
    root.core.PutFile("$PREF$\\autorules.xml", Format(R"(<automation version="1.2"><rules><rule active="true">
        <source type="file"><directory>$DATA$\Drop</directory><filemask>*</filemask></source>
        <target type="outbound"><partner>%s</partner></target></rule></rules></automation>)",
                                                      root.keyCode));
}

TEST(ProgramAS2, AJobGoesToThePartnerWhereOpensslOpensIt) {
    const TempDir work;
    // The script runs in `work` and leaves its files there, "port" and "request.body" among them.
    std::filesystem::copy_file(SourceDir() / "tests/as2/support/as2_partner.py", work / "partner.py");
    AS2Root root([](AS2PartnerDB& partner) {
        partner.SetSignedMsgs(true);
        partner.SetEncryptMsgs(true);
        partner.SetMDNRequestMode(TMDNRequestMode::mrmSyncronous);
    });
    // The `&` lets the shell return at once while the server runs on.
    Shell(Format("/usr/bin/python3 partner.py %s port %s %s positive >/dev/null 2>&1 &", LoopbackAddress(),
                 root.own.certFile, root.own.keyFile),
          work.Get());
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(work / "port"); }));
    {
        // The port is known only now, so the address is added in a second step.
        AS2PartnerDB partner(DBMode::Write);
        ASSERT_TRUE(partner.SetPartner(root.keyCode));
        partner.SetRemoteURL(Format("https://%s:%s/as2", LoopbackAddress(), Slurp(work / "port")));
        partner.SaveCurrentSet();
    }
    const std::string payload = "UNB+UNOA:3+QX5+PARTNER'" + Noise(20'000);
    SendDroppedFiles(root);
    root.core.Restart();

    // What a kill while the partner's flags were written leaves: the start removes it.
    const Path leftOver = Spit(root.outDir / ".qx5-left.tmp", "");
    // Makes the file an hour old, as if from an earlier run.
    std::filesystem::last_write_time(leftOver, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    Instance qx5(root.core.Root());
    ASSERT_TRUE(qx5.Start()) << qx5.Output();
    // Needs no wait: the cleaning is done by the time `Start` returns.
    EXPECT_FALSE(FileExists(leftOver));
    Spit(DropFolder(root) / "order.edi", payload);
    // A file in "backup" has been sent and its MDN has come; "Original" keeps the content as it
    // was handed over.
    ASSERT_TRUE(WaitUntil([&] { return FileExists(root.outDir / "backup" / "order.edi"); }))
        << qx5.Output() << Slurp(root.core.Root() / "Log" / "QX-Protocol.txt");
    EXPECT_EQ(Slurp(root.outDir / "Original" / "order.edi"), payload);
    ShellOutput(Format("openssl cms -decrypt -binary -inform DER -in request.body -recip %s -inkey %s "
                       "-out signed.eml 2>&1",
                       root.own.certFile, root.own.keyFile),
                work.Get());
    // The payload must stand byte for byte between the blank line that ends its headers and the
    // next boundary.
    EXPECT_NE(Slurp(work / "signed.eml").find("\r\n\r\n" + payload + "\r\n--"), std::string::npos);
    EXPECT_EQ(qx5.Stop(), 0) << qx5.Output();
}

/// Hands `name` to the drop folder.
void Drop(const AS2Root& root, const std::string& name) {
    Spit(DropFolder(root) / name, "UNB+UNOA:3+QX5+PARTNER'" + Noise(5'000));
}

TEST(ProgramAS2, AnAsynchronousMdnClosesItsEntryBeforeTheAnswerAndAfterARestart) {
    const TempDir work;
    std::filesystem::copy_file(SourceDir() / "tests/as2/support/as2_partner.py", work / "partner.py");
    AS2Root root([](AS2PartnerDB& partner) {
        partner.SetSignedMsgs(true);
        partner.SetMDNRequestMode(TMDNRequestMode::mrmAsynchronous);
    });
    // Made well before it is started, as its address is needed for `mdnUrl`, which has to be in
    // the settings by then.
    Instance qx5(root.core.Root());
    const std::string mdnUrl = Format("https://%s:%d/as2", qx5.Address(), kPort);
    Settings().Set(kAS2MdnUrl, mdnUrl);
    const auto partnerFor = [&](const std::string& mode) {
        // The file of an earlier server would end the wait below at once and give the wrong port.
        std::filesystem::remove(work / "port");
        Shell(Format("/usr/bin/python3 partner.py %s port %s %s %s >/dev/null 2>&1 &", LoopbackAddress(),
                     root.own.certFile, root.own.keyFile, mode),
              work.Get());
        ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(work / "port"); }));
        AS2PartnerDB partner(DBMode::Write);
        ASSERT_TRUE(partner.SetPartner(root.keyCode));
        partner.SetRemoteURL(Format("https://%s:%s/as2", LoopbackAddress(), Slurp(work / "port")));
        partner.SaveCurrentSet();
    };
    // A file waits in "sent" until its MDN has come, then moves to "backup".
    const auto closed = [&](const std::string& name) {
        return FileExists(root.outDir / "backup" / name) && !FileExists(root.outDir / "sent" / name);
    };
    SendDroppedFiles(root);

    // The partner delivers its MDN while our post still waits for the answer.
    partnerFor("early");
    root.core.Restart();
    ASSERT_TRUE(qx5.Start()) << qx5.Output();
    Drop(root, "early.edi");
    ASSERT_TRUE(WaitUntil([&] { return closed("early.edi"); })) << qx5.Output();
    // The file can exist before its content does, so both are awaited.
    ASSERT_TRUE(WaitUntil([&] { return FileExists(work / "mdn.status") && !Slurp(work / "mdn.status").empty(); }));
    // This is the program's answer to the partner's MDN: it was accepted although the post it
    // belongs to was still open.
    EXPECT_EQ(Slurp(work / "mdn.status"), "200");
    EXPECT_EQ(qx5.Stop(), 0) << qx5.Output();

    // The MDN comes after the program has been restarted.
    root.Reopen();
    partnerFor("late");
    root.core.Restart();
    ASSERT_TRUE(qx5.Start()) << qx5.Output();
    Drop(root, "late.edi");
    ASSERT_TRUE(WaitUntil([&] { return FileExists(root.outDir / "Original" / "late.edi"); })) << qx5.Output();
    // The message is out but no MDN has come, so the entry stays open.
    EXPECT_TRUE(FileExists(root.outDir / "sent" / "late.edi"));
    EXPECT_EQ(qx5.Stop(), 0) << qx5.Output();
    // The open entry has to come back from disk, as the MDN arrives at a new process.
    ASSERT_TRUE(qx5.Start()) << qx5.Output();
    // The test itself delivers the MDN, which the late server left as "mdn.body"; the boundary
    // "bb" must be the one used in it.
    const std::string status = ShellOutput(
        Format("curl -sk --retry 20 --retry-connrefused --retry-delay 1 -o /dev/null -w %%{http_code} "
               "--data-binary @mdn.body -H 'AS2-From: PARTNER' -H 'AS2-To: QX5' -H 'Message-ID: <late@partner>' "
               "-H 'Content-Type: multipart/report; report-type=disposition-notification; boundary=\"bb\"' %s",
               mdnUrl),
        work.Get());
    EXPECT_EQ(status, "200") << qx5.Output();
    EXPECT_TRUE(WaitUntil([&] { return closed("late.edi"); })) << qx5.Output();
    EXPECT_EQ(qx5.Stop(), 0) << qx5.Output();
}

} // namespace
} // namespace qx5::test
