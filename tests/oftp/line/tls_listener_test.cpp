#include "oftp/line/tls_listener.h"

#include "channels/channel_manager.h"
#include "oftp/support/session_fixture.h"
#include "security/certdb/cert_db.h"
#include "security/support/security_fixture.h"
#include "support/shell.h"
#include "support/wait.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qx5::test {
namespace {

using enum TListenState;

/// A port on which nothing listens now.
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {}, .sin_zero = {}};
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

class TlsListener : public SecurityTest {
protected:
    TlsListener() {
        TRegisterModule module;
        module.OnListenStateChange = [this](const ListenStateInfo& info) { told.push_back(info); };
        registration = OdetteInterface().RegisterModule(std::move(module));
    }

    bool Listens() const {
        return Shell("ss -ltnH 'sport = :" + std::to_string(port) + "' | grep -q LISTEN").exitCode == 0;
    }
    bool Becomes(TListenState state) {
        return WaitUntil([&] { return listener.ListenState() == state; });
    }
    /// The state that screens are told last, once it is `state`.
    std::optional<ListenStateInfo> Told(TListenState state) {
        if (!WaitUntil([&] {
                ProcessEvents();
                return !told.empty() && told.back().state == state;
            }))
            return std::nullopt;
        return told.back();
    }

    const Identity ca = TrustedAuthority();
    FakeManager manager;
    const int port = FreePort();
    TL3TLSMultiListen listener{manager, port};
    std::vector<ListenStateInfo> told;
    ModuleRegistration registration;
};

TEST_F(TlsListener, ListensOnlyWhileThereIsAnOwnCertificate) {
    listener.SetListenStateProperty(lsStopped); // as the manager leaves a wanted listener
    listener.StartListening();
    ASSERT_TRUE(Becomes(lsError)) << "no own certificate";
    EXPECT_FALSE(Listens());
    const std::optional<ListenStateInfo> missing = Told(lsError);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->errorCode, -1);
    EXPECT_EQ(missing->reasonText, "No own certificate specified for TLS authentication.");

    CertDB().SetOwnCert(pki.Issue(ca, {.name = "own.example"}).cert, 0, {TCertUsage::cuOFTP2_TLS});
    listener.SetOptions({});
    ASSERT_TRUE(Becomes(lsListening));
    EXPECT_TRUE(Listens());

    listener.StopListening();
    ASSERT_TRUE(Becomes(lsStopped));
    listener.StartListening();
    EXPECT_TRUE(Becomes(lsListening));
}

// A station that does not use TLS is told once, as a warning, and each start after is quiet; one that had a
// certificate and lost it is told again.
TEST_F(TlsListener, AStationWithoutACertificateIsToldOnceAsAWarning) {
    using ::testing::HasSubstr;
    const auto warnings = [&] { return std::ranges::count(Log().Warnings(), TlsWithoutCertificateWarning()); };
    for (int start = 0; start < 2; ++start) {
        TL3TLSMultiListen station{manager, FreePort()};
        station.SetListenStateProperty(lsStopped);
        station.StartListening();
        ASSERT_TRUE(WaitUntil([&] { return station.ListenState() == lsError; }));
        EXPECT_EQ(warnings(), 1) << "start " << start;
    }
    EXPECT_TRUE(Log().Errors().empty());
    EXPECT_THAT(TlsWithoutCertificateWarning(), HasSubstr("No own certificate specified for TLS authentication."));

    CertDB().SetOwnCert(pki.Issue(ca, {.name = "own.example"}).cert, 0, {TCertUsage::cuOFTP2_TLS});
    listener.SetListenStateProperty(lsStopped);
    listener.StartListening();
    ASSERT_TRUE(Becomes(lsListening));
    CertDB().SetOwnCertItem(cert_item::kOftp2Tls, 0, {});
    listener.SetOptions({});
    ASSERT_TRUE(Becomes(lsError));
    EXPECT_EQ(warnings(), 2);
}

// Whoever holds the channel lock may end a listener; one that has just accepted a call and waits for the lock to hand
// it over gives the call up instead of keeping the stop waiting forever.
TEST_F(TlsListener, EndsUnderTheChannelLockWhileACallWaitsToBeHandedOver) {
    if (!FindService<ChannelLock>())
        GetServices().Add<ChannelLock>();
    CertDB().SetOwnCert(pki.Issue(ca, {.name = "own.example"}).cert, 0, {TCertUsage::cuOFTP2_TLS});
    const int otherPort = FreePort();
    std::optional<TL3TLSMultiListen> ending(std::in_place, manager, otherPort);
    ending->SetListenStateProperty(lsStopped);
    ending->StartListening();
    ASSERT_TRUE(WaitUntil([&] { return ending->ListenState() == lsListening; }));

    const std::lock_guard lock(ChannelProtect());
    const int caller = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(otherPort), .sin_addr = {}, .sin_zero = {}};
    ::inet_pton(AF_INET, LoopbackAddress().c_str(), &address.sin_addr);
    ASSERT_EQ(::connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The accept queue is empty once the listener has taken the call; it then waits for the lock.
    const std::string queued = "ss -ltnH 'sport = :" + std::to_string(otherPort) + "' | awk '{print $2}'";
    ASSERT_TRUE(WaitUntil([&] { return ShellOutput(queued).starts_with("0"); }));
    ending.reset();
    char byte = 0;
    EXPECT_LE(::recv(caller, &byte, 1, 0), 0) << "the call is closed";
    ::close(caller);
}

/// A listener whose only own TLS certificate is flawed.
class TlsListenerFlawed : public TlsListener, public testing::WithParamInterface<bool> {};

TEST_P(TlsListenerFlawed, ListensAndSaysWhatIsWrong) {
    const Identity stranger = pki.Authority("Unknown CA"); // not among the trusted issuers
    const Certificate own = GetParam() ? pki.Issue(ca, {.name = "own.example", .fromDay = -30, .toDay = -1}).cert
                                       : pki.Issue(stranger, {.name = "own.example"}).cert;
    CertDB().SetOwnCert(own, 0, {TCertUsage::cuOFTP2_TLS});
    listener.SetListenStateProperty(lsStopped);
    listener.StartListening();
    EXPECT_TRUE(Becomes(lsListeningWithError));
    EXPECT_TRUE(Listens());
    // Screens and the monitor show the flaw by its number.
    const std::optional<ListenStateInfo> flawed = Told(lsListeningWithError);
    ASSERT_TRUE(flawed);
    EXPECT_EQ(flawed->errorCode, GetParam() ? -5 : -6);
    EXPECT_EQ(flawed->reasonText, GetParam() ? "Own certificate for TLS authentication is expired."
                                             : "Own certificate for TLS authentication is invalid.");
}

INSTANTIATE_TEST_SUITE_P(ExpiredOrFromAnUnknownIssuer, TlsListenerFlawed, testing::Bool());

} // namespace
} // namespace qx5::test
