/*
 * Runs the program on a prepared data root and calls its TLS port 6619 from outside. The fixture's
 * in-process services put settings, partners and certificates into that root, and Start() then
 * restarts them and launches the program there, so whatever a test configures has to come before
 * Start(). The callers are openssl, Python scripts or a Peer, judged by their output or session
 * report. Each test ends by stopping the program and expecting exit code 0.
 */
#include "common/settings/oftp_settings.h"
#include "common/settings/own_station_info.h"
#include "e2e/support/instance.h"
#include "e2e/support/oftp_peer.h"
#include "filterengine/register.h"
#include "jobs/register.h"
#include "partners/register.h"
#include "partners/support/test_partner.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/scope_exit.h"
#include "security/certdb/cert_db.h"
#include "security/support/security_fixture.h"
#include "support/locations.h"
#include "support/shell.h"
#include "support/wait.h"

#include <gmock/gmock.h>
#include <unistd.h>

namespace qx5::test {
namespace {

using namespace std::chrono_literals;

/// A data root whose station has a TLS certificate, and the program on it.
class OftpTlsTest : public ::testing::Test {
protected:
    OftpTlsTest() {
        RegisterFilterEngine(core_.GetServices());
        RegisterPartners(core_.GetServices());
        RegisterJobs(core_.GetServices());
        StartSecurity(core_.GetServices());
        TOwnStationInfo::ChangeOwnOdetteID("0013", "QX5E2E", "");
        CertDB().AddCertificate(ca_.cert, TCertDBStore::csUserCA);
        CertDB().SetOwnCert(pki_.Issue(ca_, {.name = "qx5.example"}).cert, 0, {TCertUsage::cuOFTP2_TLS});
        Spit(pki_.Dir() / "ca.pem", ca_.cert.ToPem());
    }

    void Start() {
        core_.Restart();
        ASSERT_TRUE(qx5_.Start()) << qx5_.Output();
        const std::string port = qx5_.Address() + ":6619";
        ASSERT_TRUE(WaitUntil([&] { return Shell("ss -ltn | grep -q " + ShellQuote(port)).exitCode == 0; }))
            << qx5_.Output();
    }
    /// What `openssl s_client` with `arguments` prints of the program's answer, and how it ended.
    ShellResult Client(const std::string& arguments) {
        // The sleep keeps the client's input open for two seconds, time for the program's message
        // to arrive. -quiet alone would make the client ignore the end of its input, so
        // -no_ign_eof lets it finish there, and the timeout bounds a hanging handshake.
        // Diagnostics are dropped, so the output holds just what the program sent.
        return Shell("sleep 2 | timeout 20 openssl s_client -quiet -no_ign_eof -connect " + qx5_.Address() +
                     ":6619 -CAfile " + ShellQuote((pki_.Dir() / "ca.pem").native()) + " -verify_return_error " +
                     arguments + " 2>/dev/null");
    }

    // The order of these members matters: ca_ is made by pki_, and qx5_ takes its root from core_.
    // Destruction runs backwards, so qx5_ goes before the services whose root it uses.
    CoreServices core_;
    TestPki pki_;
    const Identity ca_ = pki_.Authority("Test CA");
    Instance qx5_{core_.Root()};
};

TEST_F(OftpTlsTest, AnswersATlsClientWithTheReadyMessage) {
    Start();
    const ShellResult answer = Client("");
    EXPECT_THAT(answer.output, testing::HasSubstr("IODETTE FTP READY")) << qx5_.Output();
    EXPECT_EQ(qx5_.Stop(), 0);
}

TEST_F(OftpTlsTest, RefusesAVersionThatIsSwitchedOffAndPlainText) {
    Settings().Set(kTLS13, false);
    Start();
    EXPECT_THAT(Client("-tls1_3").output, testing::Not(testing::HasSubstr("IODETTE")));
    EXPECT_THAT(Client("-tls1_2").output, testing::HasSubstr("IODETTE FTP READY"));
    // A correctly framed ready message, but without TLS: the length byte 0x17 is 23, the four
    // header bytes plus 19 bytes of text. What is refused is therefore the missing handshake, not
    // a malformed message.
    const std::string script = "import socket,sys\n"
                               "s = socket.create_connection((sys.argv[1], 6619))\n"
                               "s.sendall(b'\\x10\\x00\\x00\\x17IODETTE FTP READY \\r')\n"
                               "s.settimeout(10)\n"
                               "print(s.recv(100))\n";
    const ShellResult plain =
        Shell("/usr/bin/python3 -c " + ShellQuote(script) + " " + ShellQuote(qx5_.Address()) + " 2>/dev/null");
    EXPECT_THAT(plain.output, testing::Not(testing::HasSubstr("IODETTE")));
    EXPECT_THAT(Client("").output, testing::HasSubstr("IODETTE FTP READY")) << "the listener still answers";
    EXPECT_EQ(qx5_.Stop(), 0);
}

TEST_F(OftpTlsTest, KeepsThePartnersCertificateAgainstCallersThatHaveNotLoggedIn) {
    Settings().Set(kTLSClientCert, true);
    const TestPartner partner =
        AddOFTPPartner("Peer", [](TOFTPPartnerEdit& record) { record.SetL3Type(TL3Type::l3tTLS); });
    const Identity real = pki_.Issue(ca_, {.name = "peer.example"});
    CertDB().AddPartnerCert(partner.keyCode, {TCertUsage::cuOFTP2_TLS}, {}, std::nullopt, real.cert);
    // Another trusted issuer by the same name, which signs a leaf with the partner's names.
    const Identity second = pki_.Authority("Test CA");
    // With both authorities in the store, the forged certificate has a trusted issuer and the
    // expected names. Its refusal has to come from the comparison with the partner's stored
    // certificate, not from a broken chain.
    CertDB().AddCertificate(second.cert, TCertDBStore::csUserCA);
    const Identity forged = pki_.Issue(second, {.name = "peer.example"});
    const Identity renewed = pki_.Issue(ca_, {.name = "peer.example"});
    Start();

    TempDir scratch;
    const Peer peer(scratch.Get() / "peer", "O0013QX5E2E");
    // The ESID that the program ended the session with, 0 when it went well, or "refused" for a failed handshake.
    auto call = [&](const Identity& presented, const char* password) {
        // Without this, a call that writes no report would be judged by the one before it.
        std::filesystem::remove(peer.Report());
        peer.Call(qx5_.Address(),
                  {"--tls", presented.certFile, presented.keyFile, pki_.Dir() / "ca.pem", "--password", password},
                  "6619");
        return peer.Query("r.get('esid_received', r.get('esid_sent', 'refused'))");
    };
    EXPECT_NE(call(forged, "WRONG"), "0");
    EXPECT_NE(call(forged, "SECRET"), "0") << "a certificate of another issuer renews nothing";
    EXPECT_EQ(call(real, "SECRET"), "0") << qx5_.Output();
    // The calls build on each other, so their order is part of the test. Here the renewed
    // certificate passes the handshake and the session ends at the password with 4; the next call
    // shows that the stored certificate is still the old one.
    EXPECT_EQ(call(renewed, "WRONG"), "4");
    EXPECT_EQ(call(real, "SECRET"), "0") << "a caller that did not log in changed nothing";
    EXPECT_EQ(call(renewed, "SECRET"), "0") << "a renewal is learnt once the partner has logged in";
    EXPECT_NE(call(real, "SECRET"), "0") << "and replaces the old certificate";
    EXPECT_EQ(qx5_.Stop(), 0);
}

TEST_F(OftpTlsTest, AHundredAddressesWhoNeverLogInCannotKeepAPartnerOut) {
    AddOFTPPartner("Peer", [](TOFTPPartnerEdit& record) { record.SetL3Type(TL3Type::l3tTLS); });
    const Identity presented = pki_.Issue(ca_, {.name = "peer.example"});
    Start();
    TempDir scratch;
    // Ten from each of a hundred addresses that never begin their handshake: each of 64 holds a place before the
    // login, and the others are closed at once.
    std::string hundred;
    for (int i = 1; i <= 100; ++i)
        hundred += Format("%s127.252.%d.%d", i > 1 ? "," : "", getpid() & 255, i);
    Process callers(CommandLine{"/usr/bin/python3", (SourceDir() / "tests/e2e/support/idle_callers.py").native(),
                                qx5_.Address(), "6619", hundred, "1000", scratch.Get().native()});
    // A failed step must not leave them holding the run's output.
    bool ended = false;
    // Declared after callers, so it runs before that object is destroyed when an ASSERT leaves the
    // test early. The flag prevents a second kill after the normal end.
    const ScopeExit endCallers([&] {
        if (!ended) {
            callers.Kill();
            callers.Wait();
        }
    });
    ASSERT_TRUE(WaitUntil([&] { return FileExists(scratch.Get() / "ready"); }, 60s));
    // Of 1000 connections 64 can hold a place, which leaves 936 to be closed; 900 allows some
    // slack. The partner calls only after this, while the waiting callers are still connected.
    ASSERT_TRUE(WaitUntil([&] { return std::stoi(Slurp(scratch.Get() / "refused")) >= 900; }, 60s))
        << Slurp(scratch.Get() / "refused");
    const Peer peer(scratch.Get() / "peer", "O0013QX5E2E");
    EXPECT_EQ(peer.Call(qx5_.Address(),
                        {"--tls", presented.certFile, presented.keyFile, pki_.Dir() / "ca.pem", "--password", "SECRET"},
                        "6619"),
              0)
        << qx5_.Output();
    EXPECT_EQ(peer.Query("r.get('esid_received', r.get('esid_sent'))"), "0")
        << "the partner took the place of a caller who waited";
    callers.Kill();
    callers.Wait();
    ended = true;
    EXPECT_EQ(qx5_.Stop(), 0);
}

} // namespace
} // namespace qx5::test
