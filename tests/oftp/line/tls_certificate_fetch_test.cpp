/*
 * Fetches certificate chains from real servers on the loopback address: openssl for plain TLS, a
 * Python script for FTPS. A fetcher reports on its own thread to an Outcome, which the test's
 * thread waits for; results are compared once the fetcher has gone out of scope. Two further tests
 * cover failures, one with a prelude that throws and one with a port that has no listener. Servers
 * run in a thread of their own, and the test waits until the port is listening before it fetches.
 */
#include "oftp/line/tls_certificate_fetch.h"

#include "oftp/line/ftp_certificate_fetch.h"
#include "oftp/line/server_chain.h"
#include "platform/error.h"

#include "common/support/core_fixture.h"
#include "security/support/test_pki.h"
#include "support/files.h"
#include "support/shell.h"
#include "support/wait.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace qx5::test {
namespace {

/// A port of the loopback address that nobody listens on, for the moment.
std::string FreeAddress() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {}, .sin_zero = {}};
    inet_pton(AF_INET, LoopbackAddress().c_str(), &address.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // Binding to port 0 lets the kernel choose one, and getsockname writes the choice back into
    // `address`. It is in network byte order, hence the ntohs below. The socket is closed before
    // the return so that a server can bind the same port.
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return LoopbackAddress() + ":" + std::to_string(ntohs(address.sin_port));
}

/// How a fetch ended, as its listener heard it on the fetcher's thread.
class Outcome final : public CertificateFetchListener {
public:
    void CertificateReceived(const CertificateList& received) override {
        const std::lock_guard lock(mutex_);
        chain = received;
        // Counted under the same lock that guards the result, so a waiter that sees a call also
        // sees its chain.
        ++calls_;
    }
    void FetchFailed(TErrorType failure, int number) override {
        const std::lock_guard lock(mutex_);
        type = failure;
        code = number;
        ++calls_;
    }

    /// Starts the fetcher and waits until it has told its outcome, exactly once.
    template <typename Fetcher>
    void Await(Fetcher& fetcher) {
        // A failed ASSERT leaves only this function; the caller goes on to its own expectations.
        ASSERT_TRUE(fetcher.Start());
        ASSERT_TRUE(WaitUntil([&] {
            const std::lock_guard lock(mutex_);
            return calls_ > 0;
        }));
    }
    /// Once the fetcher is gone: how often it was told.
    int Calls() {
        const std::lock_guard lock(mutex_);
        return calls_;
    }

    // The tests read these three without the lock, so they do it only after the fetch has ended.
    CertificateList chain;
    TErrorType type = TErrorType::etNoError;
    int code = 0;

private:
    std::mutex mutex_;
    int calls_ = 0;
};

void Fetch(const std::string& host, Outcome& outcome) {
    {
        // The inner scope destroys the fetcher before the calls are counted; counted earlier, a
        // second report could be missed.
        TTLSGetCertificate fetcher(host, outcome);
        outcome.Await(fetcher);
    }
    EXPECT_EQ(outcome.Calls(), 1);
}

/// An FTPS server of explicit TLS that greets, answers the first `refusals` AUTH commands with 504 and then turns
/// to TLS; it never gets a login.
constexpr std::string_view kFtpsServer = R"(
import socket, ssl, sys
host, port, cert, key, refusals = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], int(sys.argv[5])
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind((host, port))
server.listen(1)
server.settimeout(20)
client, _ = server.accept()
client.settimeout(20)
client.sendall(b"220-Welcome\r\n220 Ready\r\n")
def command():
    line = b""
    while not line.endswith(b"\n"):
        part = client.recv(1)
        if not part:
            sys.exit(0)
        line += part
    return line
for _ in range(refusals):
    command()
    client.sendall(b"504 Not that\r\n")
command()
client.sendall(b"234 Go ahead\r\n")
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
try:
    context.wrap_socket(client, server_side=True)
except (ssl.SSLError, OSError):
    pass
)";

class CertificateFetch : public CoreTest {
protected:
    TestPki pki;
};

TEST_F(CertificateFetch, TakesTheWholeChainOfTheServerItsOwnCertificateFirst) {
    const Identity root = pki.Authority("Root");
    const Identity middle = pki.Issue(root, {.name = "Middle", .extensions = kAuthorityExtensions});
    const Identity server = pki.Issue(middle, {.name = "server.example"});
    // Holds only the certificates above the server's own, which openssl gets separately through
    // -cert. The expected chain is therefore server, middle, root.
    const Path chain = Spit(pki.Dir() / "chain.pem", middle.cert.ToPem() + root.cert.ToPem());
    const std::string address = FreeAddress();
    std::thread peer([&] {
        // The sleep keeps the server's standard input open for three seconds. With -naccept 1 it
        // serves one connection, and the timeout ends it after twenty seconds at the latest, so
        // the join below returns.
        Shell("sleep 3 | timeout 20 openssl s_server -quiet -naccept 1 -accept " + address + " -cert " +
              ShellQuote(server.certFile.native()) + " -key " + ShellQuote(server.keyFile.native()) + " -cert_chain " +
              ShellQuote(chain.native()) + " >/dev/null 2>&1");
    });
    // Looks the port up in the list of listening sockets instead of connecting, since a trial
    // connection would use up the only one that the server accepts.
    ASSERT_TRUE(WaitUntil([&] { return Shell("ss -ltn | grep -q " + ShellQuote(address)).exitCode == 0; }));
    Outcome outcome;
    Fetch(address, outcome);
    peer.join();
    ASSERT_EQ(outcome.chain.size(), 3u) << static_cast<int>(outcome.type) << " " << outcome.code;
    EXPECT_EQ(outcome.chain[0], server.cert);
    EXPECT_EQ(outcome.chain[1], middle.cert);
    EXPECT_EQ(outcome.chain[2], root.cert);
}

TEST_F(CertificateFetch, AsksAnFtpsServerForTlsAndTakesItsChainWithoutLoggingIn) {
    const Identity root = pki.Authority("Root");
    const Identity server = pki.Issue(root, {.name = "ftp.example"});
    // Here the server's own certificate comes first in the file, as Python's load_cert_chain
    // expects; the key is passed as a separate file.
    const Path chain = Spit(pki.Dir() / "server.pem", server.cert.ToPem() + root.cert.ToPem());
    const Path script = Spit(pki.Dir() / "ftps.py", kFtpsServer);
    // 1: the server knows only "AUTH SSL"; 2: it knows neither.
    for (const int refusals : {0, 1, 2}) {
        // The script serves a single client and ends, so each round starts a new server on a new
        // port.
        const std::string address = FreeAddress();
        const auto [host, port] =
            std::pair(address.substr(0, address.find(':')), address.substr(address.find(':') + 1));
        std::thread peer([&] {
            Shell("timeout 20 /usr/bin/python3 " + ShellQuote(script.native()) + " " + host + " " + port + " " +
                  ShellQuote(chain.native()) + " " + ShellQuote(server.keyFile.native()) + " " +
                  std::to_string(refusals) + " >/dev/null 2>&1");
        });
        ASSERT_TRUE(WaitUntil([&] { return Shell("ss -ltn | grep -q " + ShellQuote(address)).exitCode == 0; }));
        Outcome outcome;
        {
            TFTPGetCertificate fetcher(host, std::stoi(port), outcome);
            outcome.Await(fetcher);
        }
        peer.join();
        EXPECT_EQ(outcome.Calls(), 1);
        // With 1, the first AUTH gets 504 and the second 234, so TLS starts. With 2, both are
        // refused: no chain arrives, and the failure carries a number other than 0. The script,
        // waiting for a third command, leaves when the connection closes.
        if (refusals == 2) {
            EXPECT_TRUE(outcome.chain.empty());
            EXPECT_EQ(outcome.type, TErrorType::etTCPIPError);
            EXPECT_NE(outcome.code, 0);
            continue;
        }
        ASSERT_EQ(outcome.chain.size(), 2u)
            << refusals << ": " << static_cast<int>(outcome.type) << " " << outcome.code;
        EXPECT_EQ(outcome.chain[0], server.cert);
        EXPECT_EQ(outcome.chain[1], root.cert);
    }
}

TEST_F(CertificateFetch, AFaultInTheFetchIsReportedAndTheFetchEndsAsFailed) {
    // A server that takes the connection and says nothing; the prelude fails before it would hear from it.
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {}, .sin_zero = {}};
    inet_pton(AF_INET, LoopbackAddress().c_str(), &address.sin_addr);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Listening is enough: the kernel completes a connection into the backlog, so connecting
    // succeeds although nobody calls accept.
    ASSERT_EQ(::listen(server, 1), 0);
    socklen_t size = sizeof address;
    ::getsockname(server, reinterpret_cast<sockaddr*>(&address), &size);
    const PlainPrelude failing = [](TcpSocket&, FetchDeadline, const std::stop_token&) -> int {
        throw EOSError("reading the greeting", EIO);
    };
    Outcome outcome;
    // Called directly on the test's thread, without a fetcher, so the outcome is complete on
    // return and needs no Await. The exception from the prelude must not come out here; it ends up
    // as a failed fetch and a log entry.
    FetchServerChain(LoopbackAddress(), ntohs(address.sin_port), {}, failing, outcome);
    ::close(server);
    EXPECT_EQ(outcome.Calls(), 1);
    EXPECT_TRUE(outcome.chain.empty());
    EXPECT_EQ(outcome.type, TErrorType::etTCPIPError);
    EXPECT_NE(outcome.code, 0);
    EXPECT_TRUE(Log().Contains("reading the greeting")) << testing::PrintToString(Log().Errors());
}

TEST_F(CertificateFetch, ReportsAHostThatCannotBeReached) {
    Outcome outcome;
    // The port was released just before, so the connection finds no listener.
    Fetch(FreeAddress(), outcome);
    EXPECT_TRUE(outcome.chain.empty());
    EXPECT_EQ(outcome.type, TErrorType::etTCPIPError);
    EXPECT_NE(outcome.code, 0);
}

} // namespace
} // namespace qx5::test
