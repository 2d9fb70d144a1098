#include "common/settings/own_station_info.h"
#include "e2e/support/instance.h"
#include "e2e/support/oftp_peer.h"
#include "filterengine/register.h"
#include "jobs/register.h"
#include "jobs/support/jobs_fixture.h"
#include "partners/register.h"
#include "platform/files.h"
#include "platform/format.h"
#include "support/locations.h"
#include "support/shell.h"
#include "support/wait.h"

#include <gmock/gmock.h>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace qx5::test {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kOwnId = "O0013QX5E2E";

class HostileCallers : public ::testing::Test {
protected:
    HostileCallers() {
        RegisterFilterEngine(core_.GetServices());
        RegisterPartners(core_.GetServices());
        RegisterJobs(core_.GetServices());
        TOwnStationInfo::ChangeOwnOdetteID("0013", "QX5E2E", "");
        partner_ = AddOFTPPartner("Peer", [](TOFTPPartnerEdit&) {});
    }

    void Start() {
        core_.Restart();
        ASSERT_TRUE(qx5_.Start()) << qx5_.Output();
    }
    std::string Protocol() const { return Slurp(qx5_.Root() / "Log/QX-Protocol.txt"); }
    /// The soft limit of one resource of the running program, as `prlimit` names it.
    void Limit(const std::string& resource, const std::string& soft) {
        ASSERT_EQ(Shell(Format("prlimit --pid %d --%s=%s:", qx5_.ProcessId(), resource, soft)).exitCode, 0);
    }
    /// An address of this machine that no peer of the test uses: the callers' own.
    std::string CallerAddress() const { return Format("127.254.%d.%d", getpid() >> 8 & 255, getpid() & 255); }
    /// A hundred addresses of this machine that no peer of the test uses, joined by commas.
    std::string HundredAddresses() const {
        std::string hundred;
        for (int i = 1; i <= 100; ++i)
            hundred += Format("%s127.252.%d.%d", i > 1 ? "," : "", getpid() & 255, i);
        return hundred;
    }
    /// Starts `count` callers to `port` that never say a word (see idle_callers.py), from `sources` in turn or from
    /// the callers' own address, and waits until they are connected; they end with the test, or with `EndCallers`.
    void IdleCallers(int port, int count, const std::string& sources = {}) {
        callers_.emplace(CommandLine{"/usr/bin/python3", (SourceDir() / "tests/e2e/support/idle_callers.py").native(),
                                     qx5_.Address(), std::to_string(port), sources.empty() ? CallerAddress() : sources,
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
        if (callers_) {
            callers_->Kill();
            callers_->Wait();
        }
        callers_.reset();
    }
    ~HostileCallers() override { EndCallers(); }
    Path Sent(const std::string& name) { return Spit(scratch_.Get() / name, "the file " + name); }

    CoreServices core_;
    TestPartner partner_;
    Instance qx5_{core_.Root()};
    TempDir scratch_;
    Peer peer_{scratch_.Get() / "peer", std::string(kOwnId)};
    std::optional<Process> callers_;
};

TEST_F(HostileCallers, CallersWhoNeverLogInTakeNoChannelAndAreSentAwayInTime) {
    Start();
    // More than there are channels (32), from one address.
    IdleCallers(3305, 40);
    EXPECT_EQ(Refused(32), 32) << "only 8 from one address may wait to log in";
    const Path file = Sent("ORDERS");
    ASSERT_EQ(peer_.Call(qx5_.Address(), {"--send", file.native() + ",ORDERS,U"}), 0) << qx5_.Output();
    EXPECT_EQ(peer_.Query("r['sent'][0]['outcome']"), "EFPA");
    ASSERT_TRUE(WaitUntil([&] { return FileExists(scratch_.Get() / "closed"); })) << "sent away once their time is up";
    const std::string protocol = Protocol();
    EXPECT_THAT(protocol, ::testing::HasSubstr("timed out"));
    const std::regex report("turns callers away: 8 connections have not logged in yet, most of them from " +
                            std::regex_replace(CallerAddress(), std::regex("\\."), "\\."));
    EXPECT_EQ(std::distance(std::sregex_iterator(protocol.begin(), protocol.end(), report), std::sregex_iterator()), 1)
        << "the operator learns it once, and from where";
    EXPECT_EQ(qx5_.Stop(), 0);
}

TEST_F(HostileCallers, AHundredAddressesWhoNeverLogInCannotKeepAPartnerOut) {
    Start();
    // One from each of 64 addresses holds every place before the login; the others are closed at once.
    IdleCallers(3305, 1000, HundredAddresses());
    ASSERT_GE(Refused(900), 900);
    const Path file = Sent("ORDERS");
    ASSERT_EQ(peer_.Call(qx5_.Address(), {"--send", file.native() + ",ORDERS,U"}), 0) << qx5_.Output();
    EXPECT_EQ(peer_.Query("r['sent'][0]['outcome']"), "EFPA") << "the partner took the place of a caller who waited";
    EXPECT_EQ(qx5_.Stop(), 0);
}

TEST_F(HostileCallers, RunningOutOfDescriptorsTurnsCallersAwayWithoutSpinning) {
    Start();
    const auto open = [&] {
        return std::distance(std::filesystem::directory_iterator(Format("/proc/%d/fd", qx5_.ProcessId())), {});
    };
    // No room for a caller's connection.
    Limit("nofile", std::to_string(open()));
    IdleCallers(3305, 8);
    EXPECT_NE(peer_.Call(qx5_.Address(), {}), 0) << "turned away";
    EndCallers();
    Limit("nofile", "4096");
    ASSERT_TRUE(WaitUntil([&] { return peer_.Call(qx5_.Address(), {}) == 0; })) << qx5_.Output();
    EXPECT_EQ(qx5_.Stop(), 0);
    const std::string protocol = Protocol();
    const std::regex report("Error on incoming|SERVER: ");
    const auto reports =
        std::distance(std::sregex_iterator(protocol.begin(), protocol.end(), report), std::sregex_iterator());
    EXPECT_EQ(reports, 1) << "told once a minute, not for each turn of the listener";
}

TEST_F(HostileCallers, AFullDiskRefusesTheFileAndTheListenerStays) {
    Start();
    const Path file = Spit(scratch_.Get() / "ORDERS", std::string(50000, 'x'));
    Limit("fsize", "0");
    peer_.Call(qx5_.Address(), {"--send", file.native() + ",ORDERS,U"});
    EXPECT_EQ(peer_.Query("(r['sent'][0]['outcome'], r['sent'][0]['reason'])"), "('EFNA', 6)");
    Limit("fsize", "unlimited");
    ASSERT_EQ(peer_.Call(qx5_.Address(), {"--send", file.native() + ",ORDERS,U"}), 0) << qx5_.Output();
    EXPECT_EQ(peer_.Query("r['sent'][0]['outcome']"), "EFPA");
    ASSERT_TRUE(WaitUntil([&] { return FileExists(partner_.inDir / "ORDERS"); }));
    EXPECT_EQ(Slurp(partner_.inDir / "ORDERS"), Slurp(file));
    EXPECT_EQ(qx5_.Stop(), 0);
    EXPECT_EQ(ShellOutput("find . -type f -not -name 'ExtFileFlags.ini' | wc -l", partner_.inDir), "1\n");
}

TEST_F(HostileCallers, AfterAWrongPasswordEveryLoginWaitsItsTurnTheRightOneTooUntilOneSucceeds) {
    Start();
    const auto answered = [&](const CommandLine& options) {
        const auto begin = std::chrono::steady_clock::now();
        const int exitCode = peer_.Call(qx5_.Address(), options);
        return std::pair(exitCode, std::chrono::steady_clock::now() - begin);
    };
    EXPECT_LT(answered({"--password", "WRONG1"}).second, 1s) << "a first failure is answered at once";
    EXPECT_EQ(peer_.Query("r['esid_received']"), "4") << "the reason stays that of the RFC";
    // Each wait is measured from the call's start, which comes a little after the failure that set it.
    EXPECT_GE(answered({"--password", "WRONG2"}).second, 500ms) << "1 s after the first failure";
    // A guess abandoned before its turn is never judged, and the next login still waits for that turn.
    EXPECT_NE(answered({"--password", "WRONG3", "--give-up-after", "0.5"}).first, 0);
    const auto [rightCode, rightTime] = answered({});
    EXPECT_GE(rightTime, 800ms) << "the right password waits its turn as well, 2 s after the second failure";
    ASSERT_EQ(rightCode, 0) << qx5_.Output();
    EXPECT_EQ(peer_.Query("r['esid_received'] if 'esid_received' in r else r['esid_sent']"), "0");
    // The success has forgotten the failures.
    EXPECT_LT(answered({"--password", "WRONG4"}).second, 1s);
    EXPECT_GE(answered({}).second, 500ms) << "1 s after the new first failure";
    EXPECT_EQ(qx5_.Stop(), 0);
}

TEST_F(HostileCallers, FilesFromPartnersTakeTheRightsThatTheUmaskLeaves) {
    Start();
    ASSERT_EQ(peer_.Call(qx5_.Address(), {"--send", Sent("DELFOR").native() + ",DELFOR,U"}), 0) << qx5_.Output();
    ASSERT_TRUE(WaitUntil([&] { return FileExists(partner_.inDir / "DELFOR"); }));
    struct stat status {};
    ASSERT_EQ(stat((partner_.inDir / "DELFOR").c_str(), &status), 0);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
    EXPECT_EQ(qx5_.Stop(), 0);
}

} // namespace
} // namespace qx5::test
