#include "common/settings/own_station_info.h"
#include "common/startup/odette_init.h"
#include "common/support/core_fixture.h"
#include "e2e/support/instance.h"
#include "e2e/support/oftp_peer.h"
#include "filterengine/register.h"
#include "jobs/register.h"
#include "partners/register.h"
#include "partners/support/test_partner.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/net/blocking_tcp.h"
#include "remote/message_hub.h"
#include "support/locations.h"
#include "support/shell.h"
#include "support/wait.h"
#include "users/remote_user_db.h"
#include "web/server/web_server.h"
#include "web/web_settings.h"

#include <csignal>
#include <gmock/gmock.h>
#include <unistd.h>

namespace qx5::test {
namespace {

using namespace std::chrono_literals;

/// The real program with its web server and its remote-operation server on ports of their own, and "berta", who may
/// use both; callers from addresses of their own that never say a word.
class IdleCallers : public ::testing::Test {
protected:
    IdleCallers() {
        RegisterFilterEngine(core_.GetServices());
        RegisterPartners(core_.GetServices());
        RegisterJobs(core_.GetServices());
        TOwnStationInfo::ChangeOwnOdetteID("0013", "QX5E2E", "");
        AddOFTPPartner("Peer");
        RegisterUsers(core_.GetServices());
        EXPECT_TRUE(OdetteInit().InitModule("REMOTEUSER"));
        {
            TRemoteUser berta = RemoteUserDB()->CreateNewUser("berta");
            berta.SetPassword("Berta-Pw-1");
            berta.AddToGroup(std::string(kHTTPUsers));
            berta.AddToGroup(std::string(kClientServerUsers));
            berta.Save();
            RemoteUserDB()->WriteToDisk();
        }
        DefineWebSettings();
        Settings().Set(kHttpActive, true);
        Settings().Set(kHttpPort, webPort_);
        Settings().Set(kClientServerActive, true);
        Settings().Set(kClientServerPort, remotePort_);
        core_.Restart();
    }
    ~IdleCallers() override {
        if (callers_) {
            callers_->Kill();
            callers_->Wait();
        }
    }

    /// Starts the program with no more descriptors than a default service has.
    void Start() {
        ASSERT_TRUE(qx5_.Start()) << qx5_.Output();
        ASSERT_EQ(Shell(Format("prlimit --pid %d --nofile=1024:", qx5_.ProcessId())).exitCode, 0);
    }
    long OpenDescriptors() const {
        return std::distance(std::filesystem::directory_iterator(Format("/proc/%d/fd", qx5_.ProcessId())), {});
    }
    bool Alive() const { return ::kill(qx5_.ProcessId(), 0) == 0; }
    std::string Address(int third) const { return Format("127.%d.%d.%d", third, getpid() >> 8 & 255, getpid() & 255); }
    /// `count` callers to `port` from one address, connected when this returns; they end with `EndCallers`.
    void Open(int port, int count, const std::string& sources = {}) {
        callers_.emplace(CommandLine{"/usr/bin/python3", Script("idle_callers.py"), qx5_.Address(),
                                     std::to_string(port), sources.empty() ? Address(254) : sources,
                                     std::to_string(count), scratch_.Get().native()});
        ASSERT_TRUE(WaitUntil([&] { return FileExists(scratch_.Get() / "ready"); }, 60s));
    }
    /// How many of the callers the program has closed, once at least `expected` (or a minute has passed): it closes
    /// those beyond its bounds at once, and the others only once their time is up.
    int Refused(int expected) const {
        const auto count = [&] { return std::stoi(Slurp(scratch_.Get() / "refused")); };
        EXPECT_TRUE(WaitUntil([&] { return count() >= expected; }, std::chrono::seconds(60))) << count();
        return count();
    }
    void EndCallers() {
        callers_->Kill();
        callers_->Wait();
        callers_.reset();
    }
    /// What a caller from another address gets first: see first_answer.py.
    std::string FirstAnswer(const std::string& kind, int port) const {
        const ShellResult result =
            Shell(Format("/usr/bin/python3 %s %s %s %d %s berta Berta-Pw-1", ShellQuote(Script("first_answer.py")),
                         kind, qx5_.Address(), port, Address(253)));
        return result.output;
    }
    static std::string Script(const char* name) { return (SourceDir() / "tests/e2e/support" / name).string(); }

    CoreServices core_;
    const int webPort_ = TcpListener(0).Port();
    const int remotePort_ = TcpListener(0).Port();
    Instance qx5_{core_.Root()};
    TempDir scratch_;
    Peer peer_{scratch_.Get() / "peer", "O0013QX5E2E"};
    std::optional<Process> callers_;
};

TEST_F(IdleCallers, AThousandAtTheWebPortNeitherStarveAnotherCallerNorKeepADescriptor) {
    Start();
    ASSERT_EQ(FirstAnswer("web", webPort_), "200\n");
    const Path file = Spit(scratch_.Get() / "ORDERS", "an order");
    // The files that a partner's first call opens stay open.
    ASSERT_EQ(peer_.Call(qx5_.Address(), {"--send", file.native() + ",ORDERS,U"}), 0) << qx5_.Output();
    const long before = OpenDescriptors();
    Open(webPort_, 1000);
    EXPECT_EQ(Refused(968), 968) << "only 32 from one address may wait for their request";
    EXPECT_EQ(FirstAnswer("web", webPort_), "200\n") << qx5_.Output();
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + 1s); // a new file, no duplicate
    ASSERT_EQ(peer_.Call(qx5_.Address(), {"--send", file.native() + ",ORDERS,U"}), 0) << qx5_.Output();
    EXPECT_EQ(peer_.Query("r['sent'][0]['outcome']"), "EFPA") << "nor does a partner's call";
    EndCallers();
    EXPECT_TRUE(WaitUntil([&] { return OpenDescriptors() <= before; }, 60s))
        << OpenDescriptors() << " descriptors open, " << before << " before";
    ASSERT_TRUE(Alive());
    EXPECT_EQ(qx5_.Stop(), 0) << qx5_.Output();
}

TEST_F(IdleCallers, AThousandThatNeverLogInAtTheRemotePortLeaveTheServiceAndOthersTheirLogin) {
    Start();
    Open(remotePort_, 1000);
    EXPECT_EQ(Refused(992), 992) << "only 8 from one address may wait to log in";
    EXPECT_EQ(FirstAnswer("remote", remotePort_), "logged in\n") << qx5_.Output();
    EXPECT_EQ(FirstAnswer("web", webPort_), "200\n") << "nor does the web server starve";
    ASSERT_TRUE(WaitUntil([&] { return FileExists(scratch_.Get() / "closed"); }, 60s))
        << "those who wait are sent away once their time is up";
    ASSERT_TRUE(Alive());
    EXPECT_EQ(qx5_.Stop(), 0) << qx5_.Output();
}

TEST_F(IdleCallers, AHundredAddressesWhoNeverSendTheirRequestCannotKeepANewCallerOut) {
    Start();
    std::string hundred;
    for (int i = 1; i <= 100; ++i)
        hundred += Format("%s127.252.%d.%d", i > 1 ? "," : "", getpid() & 255, i);
    Open(webPort_, 1000, hundred);
    EXPECT_EQ(FirstAnswer("web", webPort_), "200\n") << qx5_.Output();
    EXPECT_EQ(qx5_.Stop(), 0) << qx5_.Output();
}

} // namespace
} // namespace qx5::test
