/*
 * Runs a TLS line over real loopback sockets, mostly against the `openssl` command-line tool,
 * first as the called side and then as the caller. Three threads meet here: the test's own, the
 * line's, which calls `Step`, and `peer`, which runs the openssl pipeline. `Step` records in `log`
 * what the line delivers, and the test waits on that log before it reads the line's outcome. A
 * line has to be ended with `EndLine`, and `peer` joined, before the next call replaces them.
 */
#include "common/events/odette_interface.h"
#include "common/settings/oftp_settings.h"
#include "common/settings/settings.h"
#include "common/trace/debug_manager.h"
#include "oftp/line/own_tls_certificate.h"
#include "oftp/line/tls_line.h"
#include "partners/register.h"
#include "partners/support/test_partner.h"
#include "security/certdb/cert_db.h"
#include "security/support/security_fixture.h"
#include "support/shell.h"
#include "support/wait.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace qx5::test {
namespace {

using enum TCertUsage;
using namespace std::string_view_literals;
using namespace testing;

// The header is 0x10 and a length of 0x17 = 23, which counts its own 4 bytes and the 19 of the
// text. The `sv` suffix keeps the two zero bytes; a view made from a plain pointer would stop
// after the first byte.
constexpr std::string_view kPlain = "\x10\x00\x00\x17IODETTE FTP READY \r"sv;

/// What a session sees of its line: whether it came up, each command, and the end.
struct LineLog {
    // `Step` holds it for its whole run on the line's thread. The tests reset the fields without
    // it only after `EndLine`.
    std::mutex mutex;
    bool connected = false;
    bool disconnected = false;
    std::vector<std::string> commands;
};

/// A listening socket on the test's loopback address.
class Listener {
public:
    Listener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {}, .sin_zero = {}};
        inet_pton(AF_INET, LoopbackAddress().c_str(), &address.sin_addr);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(fd_, 4), 0);
        socklen_t size = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }
    ~Listener() { ::close(fd_); }
    // Blocks until a client has connected, because the listening socket is a blocking one; only
    // the accepted socket is non-blocking. A client must therefore be under way before this is
    // called.
    TcpSocket Accept() const {
        return TcpSocket(FileDescriptor(::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)));
    }
    std::string Address() const { return LoopbackAddress() + ":" + std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

/// Our station with its TLS certificate, and the partner "Alpha" with one stored for it.
class TlsLine : public SecurityTest {
protected:
    // The member initializers have already made the certificates, `ca` first because it issues the
    // other two. The file ca.pem is what `s_client` later gets as its `-CAfile`.
    TlsLine() {
        RegisterPartners(GetServices());
        CertDB().SetOwnCert(own.cert, 0, {cuOFTP2_TLS});
        alpha = AddOFTPPartner("Alpha", [](TOFTPPartnerEdit& partner) { partner.SetL3Type(TL3Type::l3tTLS); }).keyCode;
        CertDB().AddPartnerCert(alpha, {cuOFTP2_TLS}, {}, std::nullopt, alphaId.cert);
        Spit(pki.Dir() / "ca.pem", ca.cert.ToPem());
    }
    // The line ends before the members that its thread uses through `Step` are destroyed. `peer`
    // has to be joined because destroying a joinable thread terminates the program.
    ~TlsLine() override {
        if (line)
            EndLine();
        if (peer.joinable())
            peer.join();
    }

    /// Frees the line once its thread has ended: until then that thread may step, and `Step` goes through `line`.
    void EndLine() {
        line->Release();
        EXPECT_TRUE(line->WaitForThreadEnd(std::chrono::seconds(10)));
        line.reset();
    }

    /// The session's step routine, reduced to what a line must deliver; the answer to a connection is an SSRM.
    void Step(bool outgoing) {
        const std::lock_guard lock(log.mutex);
        // A result that is neither the expected connect nor a disconnect leaves both flags false,
        // so the next step goes on with the same call.
        if (!log.connected && !log.disconnected) {
            const L3Output out = outgoing ? line->DialNumber(L3Input::none, "", line->PartnerNetwork())
                                          : line->WaitForCall(L3Input::none);
            log.connected = out == (outgoing ? L3Output::n_connect_conf : L3Output::n_connect_ind);
            log.disconnected = out == L3Output::n_disconnect_ind;
            if (log.connected && !outgoing) {
                PooledBlock block = line->GetMem();
                // 19 leaves out the literal's terminating zero. The block carries no header; with
                // its 4 bytes the message is the 23 bytes that the trace test looks for.
                std::memcpy(block->Room().data(), "IODETTE FTP READY \r", 19);
                line->SendDataBlock(std::move(block), 19);
            }
            return;
        }
        switch (line->WorkLoop()) {
        case L3Output::n_data_ind:
            if (PooledBlock block = line->GetData())
                log.commands.emplace_back(reinterpret_cast<const char*>(block->Data().data()), block->Data().size());
            break;
        case L3Output::n_disconnect_ind: log.disconnected = true; break;
        default: break;
        }
    }

    /// An accepted line for a client that `openssl s_client` plays with `arguments`; gives what the client printed.
    /// It sends `send`, and `later` a moment after, in records of their own.
    std::string Accept(const std::string& arguments, std::string_view send = "\x10\x00\x00\x07SSI"sv,
                       std::string_view later = {}) {
        Listener listener;
        std::string output;
        const Path input = Spit(pki.Dir() / "input", send);
        const Path rest = Spit(pki.Dir() / "rest", later);
        // Started before `AcceptedLine`, whose accept waits for this client. Capturing locals by
        // reference holds because the thread is joined before the function returns, and `output`
        // is read only after that join.
        peer = std::thread([&, address = listener.Address()] {
            output =
                Shell("(cat " + ShellQuote(input.native()) + "; sleep 0.5; cat " + ShellQuote(rest.native()) +
                      ") | timeout 30 openssl s_client -quiet -connect " + address + " " + arguments + " 2>/dev/null")
                    .output;
        });
        line = AcceptedLine(listener);
        EXPECT_TRUE(line->RegisterL3([this] { Step(false); }));
        // A refused client ends in a disconnect, an admitted one sends its first command; either
        // ends the wait.
        EXPECT_TRUE(WaitUntil([&] {
            const std::lock_guard lock(log.mutex);
            return log.disconnected || !log.commands.empty();
        }));
        // With `-quiet`, `s_client` stays connected after its input has ended, so the line hangs
        // up before the join. In the other order the join could last until `timeout` stops the
        // client after 30 seconds.
        line->DisconnectCall();
        peer.join();
        return output;
    }

    /// An accepted line on the next call, with the station's TLS certificate.
    std::unique_ptr<L3TLSLine> AcceptedLine(const Listener& listener) {
        CertificateList chain;
        std::optional<Certificate> certificate = ownTls.Get(chain);
        EXPECT_TRUE(certificate);
        return std::make_unique<L3TLSLine>(listener.Accept(), NetWorkParams{.ipAddress = LoopbackAddress()},
                                           NetWorkParams{}, std::move(*certificate), std::move(chain));
    }

    std::string Cert(const Identity& identity) const {
        return "-cert " + ShellQuote(identity.certFile.native()) + " -key " + ShellQuote(identity.keyFile.native());
    }

    const Identity ca = TrustedAuthority();
    const Identity own = pki.Issue(ca, {.name = "own.example"});
    const Identity alphaId = pki.Issue(ca, {.name = "alpha.example"});
    std::string alpha;
    OwnTlsCertificate ownTls;
    LineLog log;
    std::unique_ptr<L3TLSLine> line;
    std::thread peer;
};

// With `-verify_return_error` the client breaks off if the station's certificate does not verify
// against ca.pem, so receiving the READY text also proves that the certificate was accepted.
TEST_F(TlsLine, AnswersAClientWithTheReadyMessageAndTakesItsCommands) {
    const std::string output =
        Accept("-CAfile " + ShellQuote((pki.Dir() / "ca.pem").native()) + " -verify_return_error");
    EXPECT_NE(output.find("IODETTE FTP READY"), std::string::npos) << output;
    const std::lock_guard lock(log.mutex);
    EXPECT_EQ(log.commands, std::vector<std::string>{"SSI"});
    EXPECT_TRUE(line->AdmitsPartner(alpha)) << "no client certificate was asked for";
}

TEST_F(TlsLine, RefusesAVersionThatIsSwitchedOff) {
    Settings().Set(kTLS13, false);
    Accept("-tls1_3");
    const std::lock_guard lock(log.mutex);
    EXPECT_TRUE(log.commands.empty());
    EXPECT_EQ(line->Outcome().Fault(), LineFault::tls);
    EXPECT_EQ(line->Outcome().Tls().errorType, TErrorType::etSSLError);
}

TEST_F(TlsLine, TellsAClientThatOffersTooLittleWhatItOfferedAndWhatIsRequired) {
    Settings().Set(kTLS11, false);
    Settings().Set(kTLS12, false);
    Accept("-tls1_2");
    const std::lock_guard lock(log.mutex);
    EXPECT_TRUE(log.commands.empty());
    EXPECT_EQ(line->Outcome().Tls().errorStr,
              "Client reports TLS 1.2 as maximum supported version. Minimum required version for incoming connections "
              "is TLS 1.3. Connection aborted.");
}

TEST_F(TlsLine, DemandsAClientCertificateWhenSetAndTiesItToItsPartner) {
    std::vector<std::string> screen;
    const ModuleRegistration watch =
        OdetteInterface().RegisterModule({.OnWriteLn = [&](const std::string& text) { screen.push_back(text); }});
    const std::string requested = "TLS client authentication enabled. Certificate request sent to client.";
    Settings().Set(kTLSClientCert, true);
    Accept("");
    {
        const std::lock_guard lock(log.mutex);
        EXPECT_TRUE(log.commands.empty()) << "a client without a certificate";
        EXPECT_EQ(line->Outcome().Tls().errorStr,
                  "TLS client authentication failed. No certificate received from client.");
    }
    // The outcome had to be read before this, since `EndLine` destroys the line. `log.commands`
    // needs no clearing for the second call, because the refused one left it empty.
    EndLine();
    ProcessEvents();
    EXPECT_THAT(screen, ElementsAre(requested));
    screen.clear();
    log.connected = log.disconnected = false;
    Accept(Cert(alphaId));
    {
        const std::lock_guard lock(log.mutex);
        EXPECT_EQ(log.commands, std::vector<std::string>{"SSI"});
        EXPECT_TRUE(line->AdmitsPartner(alpha));
        EXPECT_FALSE(line->AdmitsPartner(AddOFTPPartner("Beta").keyCode));
    }
    ProcessEvents();
    EXPECT_THAT(screen, ElementsAre(requested, "Connection encrypted using TLS 1.3"));
}

// The bytes are a correctly framed message, only not encrypted. The line must report a TLS fault
// and not take them as a command.
TEST_F(TlsLine, SurvivesPlainTextOnItsPort) {
    Listener listener;
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {}, .sin_zero = {}};
    const auto [host, port] = SplitPartnerAddress(listener.Address());
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    // Succeeds before anyone accepts, because the kernel completes the connection into the listen
    // queue. That is why this test can do without a `peer` thread.
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    line = AcceptedLine(listener);
    ASSERT_TRUE(line->RegisterL3([this] { Step(false); }));
    const std::string plain(kPlain);
    ASSERT_EQ(::send(client, plain.data(), plain.size(), MSG_NOSIGNAL), ssize_t(plain.size()));
    // The client's socket stays open during the wait, so the disconnect cannot come from the
    // client closing it.
    EXPECT_TRUE(WaitUntil([&] {
        const std::lock_guard lock(log.mutex);
        return log.disconnected;
    }));
    ::close(client);
    const std::lock_guard lock(log.mutex);
    EXPECT_TRUE(log.commands.empty());
    EXPECT_EQ(line->Outcome().Fault(), LineFault::tls);
}

TEST_F(TlsLine, TracesIntoItsOwnTraceOnlyWhenItsSwitchIsOnAndNeverThePassword) {
    const std::string ssid = "X5O0013000000ACME          SECRETPW02048BYYN015N            \r";
    // 0x41 = 65 is the 4 header bytes plus the 61 of `ssid`. The explicit length 4 keeps the zero
    // bytes in the string.
    const std::string framed = std::string("\x10\0\0\x41", 4) + ssid;
    const Path tlsTrace = Root() / "Log/DebugTLS.txt";

    DebugManager().OptionsChange(ReadSessionOptions());
    Accept("-tls1_3", framed);
    EndLine();
    EXPECT_FALSE(exists(tlsTrace)) << "switched off";

    Settings().Set(kTLSDebug, true);
    DebugManager().OptionsChange(ReadSessionOptions());
    log.connected = log.disconnected = false;
    log.commands.clear();
    // The password is cut in two records, as a peer may send it.
    Accept("-tls1_3", framed.substr(0, 33), framed.substr(33));
    {
        const std::lock_guard lock(log.mutex);
        // The first record held 33 bytes, 4 of header and 29 of payload. The password starts at
        // payload offset 27, so the cut falls between "SE" and "CRETPW", and the line must still
        // deliver one whole command.
        EXPECT_EQ(log.commands, std::vector<std::string>{ssid});
    }
    EndLine();
    const std::string trace = Slurp(tlsTrace);
    // The sizes follow from the data: 4 and 29 are the first record, 61 is the whole payload and
    // 23 the READY message with its header. The last pattern looks for two pieces of the password,
    // SEC across the cut and TPW after it, both as text and as hex bytes.
    EXPECT_THAT(trace, AllOf(ContainsRegex("TLS > Open, TLSv1.3, Ciphersuite = TLS_"),
                             HasSubstr("Maximum supported TLS version reported by client: TLS 1.3"),
                             HasSubstr("Received encrypted ("), HasSubstr("Sent encrypted ("),
                             HasSubstr("Received decrypted (4 bytes)"), HasSubstr("Received decrypted (29 bytes)"),
                             HasSubstr("Received decrypted (61 bytes)"), HasSubstr("Sent decrypted (23 bytes)"),
                             HasSubstr("n_connect_ind"), HasSubstr("X5O0013000000ACM"),
                             Not(ContainsRegex("SEC|TPW|53 45 43|54 50 57"))));
    EXPECT_FALSE(exists(Root() / "Log/DebugTCPIP.txt")) << "the TCP/IP trace is not the TLS line's";
}

/// An outgoing line against `openssl s_server`, which presents `server`.
class TlsLineOut : public TlsLine {
protected:
    void Call(const Identity& server, bool validateDomain = false) {
        if (line) { // the next call in the same test
            EndLine();
            // `-naccept 1` lets the old server end after its one connection. Without the join,
            // assigning a new thread to `peer` below would terminate the program.
            peer.join();
            const std::lock_guard lock(log.mutex);
            log.connected = log.disconnected = false;
            log.commands.clear();
        }
        const std::string address = Listener().Address(); // a free port, given up again for the server
        const auto [host, port] = SplitPartnerAddress(address);
        const Path input = Spit(pki.Dir() / "server_input", "\x10\x00\x00\x17IODETTE FTP READY \r"sv);
        // Captures by value, unlike `Accept`, because this thread goes on after `Call` has
        // returned.
        peer = std::thread([this, server, host, port, input] {
            Shell("(cat " + ShellQuote(input.native()) +
                  "; sleep 2) | timeout 20 openssl s_server -quiet -naccept 1 -accept " + host + ":" +
                  std::to_string(port) + " " + Cert(server) + " >/dev/null 2>&1");
        });
        // Looks in the socket table and does not try a connection, which would use up the only one
        // that `-naccept 1` allows.
        ASSERT_TRUE(WaitUntil([&] { return Shell("ss -ltn | grep -q " + ShellQuote(address)).exitCode == 0; }));
        // The host check is off by default, because the server is called by its loopback address
        // while the certificates are issued for names such as alpha.example.
        NetWorkParams partner{
            .ipAddress = address, .maxTLSOutbound = TTLSVersion::tvTLS13, .noDomainValidation = !validateDomain};
        line = std::make_unique<L3TLSLine>(NetWorkParams{}, 0, partner, ownTls);
        // Set before the step routine is registered, since the first step already dials and the
        // server's certificate is judged for this partner.
        line->SetKnownPartner({.keyCode = alpha});
        ASSERT_TRUE(line->RegisterL3Active([this] { Step(true); }));
        ASSERT_TRUE(WaitUntil([&] {
            const std::lock_guard lock(log.mutex);
            return log.disconnected || !log.commands.empty();
        }));
    }
};

TEST_F(TlsLineOut, ConnectsToAPartnerThatPresentsItsStoredCertificate) {
    Call(alphaId);
    const std::lock_guard lock(log.mutex);
    EXPECT_TRUE(log.connected);
    EXPECT_EQ(log.commands, std::vector<std::string>{"IODETTE FTP READY \r"});
}

// The certificate comes from the trusted authority, but it has another name and is not stored for
// Alpha, so a good issuer alone is not enough.
TEST_F(TlsLineOut, RefusesAServerWhoseCertificateIsNoneOfThePartners) {
    Call(pki.Issue(ca, {.name = "stranger.example"}));
    const std::lock_guard lock(log.mutex);
    EXPECT_FALSE(log.connected);
    EXPECT_TRUE(log.commands.empty());
    EXPECT_EQ(line->Outcome().Tls().errorNum, tls_cert_error::kUnknownCertificate);
}

// A certificate with the issuer and name of the stored one may connect although it is not stored.
// It enters the store only with `PartnerAuthenticated`, where it takes the place of the old one.
TEST_F(TlsLineOut, LearnsARenewedCertificateOfThePartnerAndRefusesWhatItCannotTrust) {
    const Identity renewed = pki.Issue(ca, {.name = "alpha.example"});
    Call(renewed);
    {
        const std::lock_guard lock(log.mutex);
        EXPECT_TRUE(log.connected) << line->Outcome().Tls().errorNum;
    }
    EXPECT_FALSE(CertDB().IsCertificatePresent(renewed.cert, TCertDBStore::csPartner)) << "not logged in yet";
    line->PartnerAuthenticated(alpha);
    EXPECT_TRUE(CertDB().IsCertificatePresent(renewed.cert, TCertDBStore::csPartner)) << "learnt";
    EXPECT_FALSE(CertDB().GetPartnerCertItem("oftp2", alpha, false)->FindCert(alphaId.cert)) << "replaced";

    // Valid from 30 days ago until yesterday. It is stored for Alpha next, so the refusal must
    // come from its dates and not from its being unknown.
    const Identity expired = pki.Issue(ca, {.name = "alpha.example", .fromDay = -30, .toDay = -1});
    CertDB().AddPartnerCert(alpha, {cuOFTP2_TLS}, {}, std::nullopt, expired.cert);
    const Identity beta = pki.Issue(ca, {.name = "beta.example"});
    CertDB().AddPartnerCert(AddOFTPPartner("Beta").keyCode, {cuOFTP2_TLS}, {}, std::nullopt, beta.cert);
    const Identity stranger = pki.SelfSigned({"alpha.example"});
    struct Case {
        std::string name;
        const Identity& server;
        bool validateDomain;
        int error;
    };
    // The last row uses the certificate learnt above and differs by the host check: alpha.example
    // is not the loopback address that was called.
    const Case cases[] = {
        {"expired", expired, false, tls_cert_error::kExpired},
        {"another partner's", beta, false, tls_cert_error::kUnknownCertificate},
        {"unknown", stranger, false, tls_cert_error::kUnknownCertificate},
        {"for another host than the one called", renewed, true, tls_cert_error::kIdentityMismatch},
    };
    for (const Case& refused : cases) {
        Call(refused.server, refused.validateDomain);
        const std::lock_guard lock(log.mutex);
        EXPECT_FALSE(log.connected) << refused.name;
        EXPECT_TRUE(log.commands.empty()) << refused.name;
        EXPECT_EQ(line->Outcome().Tls().errorNum, refused.error) << refused.name;
    }
    EXPECT_FALSE(CertDB().IsCertificatePresent(stranger.cert, TCertDBStore::csPartner));
}

} // namespace
} // namespace qx5::test
