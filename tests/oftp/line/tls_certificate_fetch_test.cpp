#include "oftp/line/tls_certificate_fetch.h"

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
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return LoopbackAddress() + ":" + std::to_string(ntohs(address.sin_port));
}

struct Outcome {
    std::mutex mutex;
    bool done = false;
    CertificateList chain;
    TErrorType type = TErrorType::etNoError;
    int code = 0;
};

void Fetch(const std::string& host, Outcome& outcome) {
    TTLSGetCertificate fetcher(host);
    fetcher.OnCertificateReceived = [&](const CertificateList& chain) {
        const std::lock_guard lock(outcome.mutex);
        outcome.chain = chain;
        outcome.done = true;
    };
    fetcher.OnError = [&](TErrorType type, int code) {
        const std::lock_guard lock(outcome.mutex);
        outcome.type = type;
        outcome.code = code;
        outcome.done = true;
    };
    ASSERT_TRUE(fetcher.Start());
    ASSERT_TRUE(WaitUntil([&] {
        const std::lock_guard lock(outcome.mutex);
        return outcome.done;
    }));
}

class CertificateFetch : public CoreTest {
protected:
    TestPki pki;
};

TEST_F(CertificateFetch, TakesTheWholeChainOfTheServerItsOwnCertificateFirst) {
    const Identity root = pki.Authority("Root");
    const Identity middle = pki.Issue(root, {.name = "Middle", .extensions = kAuthorityExtensions});
    const Identity server = pki.Issue(middle, {.name = "server.example"});
    const Path chain = Spit(pki.Dir() / "chain.pem", middle.cert.ToPem() + root.cert.ToPem());
    const std::string address = FreeAddress();
    std::thread peer([&] {
        Shell("sleep 3 | timeout 20 openssl s_server -quiet -naccept 1 -accept " + address + " -cert " +
              ShellQuote(server.certFile.native()) + " -key " + ShellQuote(server.keyFile.native()) + " -cert_chain " +
              ShellQuote(chain.native()) + " >/dev/null 2>&1");
    });
    ASSERT_TRUE(WaitUntil([&] { return Shell("ss -ltn | grep -q " + ShellQuote(address)).exitCode == 0; }));
    Outcome outcome;
    Fetch(address, outcome);
    peer.join();
    ASSERT_EQ(outcome.chain.size(), 3u) << static_cast<int>(outcome.type) << " " << outcome.code;
    EXPECT_EQ(outcome.chain[0], server.cert);
    EXPECT_EQ(outcome.chain[1], middle.cert);
    EXPECT_EQ(outcome.chain[2], root.cert);
}

TEST_F(CertificateFetch, ReportsAHostThatCannotBeReached) {
    Outcome outcome;
    Fetch(FreeAddress(), outcome);
    EXPECT_TRUE(outcome.chain.empty());
    EXPECT_EQ(outcome.type, TErrorType::etTCPIPError);
    EXPECT_NE(outcome.code, 0);
}

} // namespace
} // namespace qx5::test
