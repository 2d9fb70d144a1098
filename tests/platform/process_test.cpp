/*
 * Tries child processes, the single-instance lock and its local socket, service control and signal
 * handling against the running system. A shell script found through `PATH` plays systemctl, and a
 * datagram socket plays the service manager. The service tests change the environment of the whole
 * process, so they put it back at their end.
 */
#include "platform/system/process.h"

#include "platform/error.h"
#include "platform/system/service_controller.h"
#include "platform/system/signals.h"
#include "platform/system/single_instance.h"
#include "support/files.h"
#include "support/wait.h"

#include <csignal>
#include <gmock/gmock.h>
#include <sys/socket.h>
#include <sys/un.h>

namespace qx5::test {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

TEST(Process, ArgumentsReachTheProgramUntouched) {
    const TempDir dir;
    Spit(dir / "here", "");
    // The last argument becomes `$0` and is printed as it stands, while the unquoted `*` in the
    // script is expanded to the one file in the working folder. Standard error ends up in the same
    // output.
    const ProcessResult result = RunProcess({"sh", "-c", "echo \"$0 $V\" *; echo err >&2; exit 3", "$(id); *"},
                                            kWaitForever, {}, {.workingFolder = dir.Get(), .environment = {"V=v"}});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.output, "$(id); * v here\nerr\n");
    // Of the 3000000 bytes written, the first 1048576 are kept.
    EXPECT_EQ(RunProcess({"head", "-c", "3000000", "/dev/zero"}).output.size(), 1u << 20);
    EXPECT_THROW(RunProcess({"no-such-program"}), EOSError);
    EXPECT_THAT(SplitCommandLine(R"( "/a b/c" -x="1 ""2""" "" d\e)"), ElementsAre("/a b/c", "-x=1 \"2\"", "", "d\\e"));
}

TEST(Process, AHangingProgramIsEnded) {
    EXPECT_EQ(RunProcess({"sleep", "600"}, 10ms).exitCode, std::nullopt);
    Process process({"sleep", "600"});
    EXPECT_TRUE(IsProcessRunning(process.Id()));
    EXPECT_TRUE(TerminateProcess(process.Id(), 1min));
    // An end by signal is reported as 128 plus its number, so SIGTERM gives 143.
    EXPECT_EQ(process.Wait(), 128 + SIGTERM);
}

TEST(SingleInstance, SecondStartFindsTheFirst) {
    const TempDir dir;
    auto lock = LockFile::TryLock(dir / "lock");
    EXPECT_FALSE(LockFile::TryLock(dir / "lock"));
    EXPECT_EQ(LockFile::Holder(dir / "lock"), OwnProcessId());
    lock.reset();
    EXPECT_EQ(LockFile::Holder(dir / "lock"), std::nullopt);

    // The long folder name makes the path exceed what a socket address holds, 108 bytes on Linux.
    // The plain file at that path answers nobody, and must not keep the server from starting
    // there.
    const Path socket = Spit(dir / std::string(150, 'x') / "socket", "left by a crash");
    EXPECT_EQ(SendLocalRequest(socket, "anybody?"), std::nullopt);
    const LocalServer server(socket, [](const std::string& request) { return request + request; });
    EXPECT_EQ(SendLocalRequest(socket, "ab", 1min), "abab");
    // An empty answer is still an answer, distinct from the `nullopt` given when nobody listens.
    EXPECT_EQ(SendLocalRequest(socket, "", 1min), "");
}

TEST(Service, IsControlledThroughSystemctl) {
    const TempDir dir;
    // `PATH` will hold this folder alone, so the script names its shell by full path and uses
    // nothing but shell built-ins. Starting succeeds silently; stopping falls to the last branch
    // and fails.
    const Path tool =
        Spit(dir / "systemctl", "#!/bin/sh\ncase \"$*\" in *LoadState*qx5) echo loaded;; *ActiveState*) echo failed;;"
                                " start*) ;; *) echo Access denied; exit 1;; esac\n");
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    // Copied into a string, because the pointer from `getenv` need not survive the `setenv` below.
    const std::string oldPath = std::getenv("PATH");
    setenv("PATH", dir.Get().c_str(), 1);
    const ServiceController service("qx5");
    EXPECT_TRUE(service.IsInstalled());
    EXPECT_FALSE(service.IsRunning());
    EXPECT_NO_THROW(service.SetState(ServiceState::Running));
    EXPECT_THAT([&] { service.SetState(ServiceState::Stopped); },
                testing::ThrowsMessage<Exception>(HasSubstr("denied")));
    setenv("PATH", oldPath.c_str(), 1);
}

TEST(Service, ReportsReadiness) {
    const std::string name = "@qx5-test-" + std::to_string(OwnProcessId());
    sockaddr_un address{AF_UNIX};
    // The copy skips the "@" and leaves a zero byte in its place, which marks an abstract socket
    // name on Linux. Such names are measured by length, so `bind` gets the exact size.
    name.copy(address.sun_path + 1, name.size(), 1);
    const FileDescriptor manager(socket(AF_UNIX, SOCK_DGRAM, 0));
    ASSERT_EQ(bind(manager.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(sa_family_t) + name.size()), 0);
    setenv("NOTIFY_SOCKET", name.c_str(), 1);
    ASSERT_TRUE(NotifyServiceReady());
    char message[32] = {};
    recv(manager.Get(), message, sizeof message - 1, 0);
    EXPECT_STREQ(message, "READY=1");
    // A manager that reads no more: its queue fills, and the heartbeats that find it full are lost, not waited for.
    int sent = 0;
    while (NotifyServiceHeartbeat() && sent < 100000)
        ++sent;
    EXPECT_LT(sent, 100000);
    EXPECT_FALSE(NotifyServiceStopping());
    unsetenv("NOTIFY_SOCKET");
    EXPECT_FALSE(NotifyServiceHeartbeat());
}

TEST(Signals, TerminationBecomesACall) {
    std::atomic<bool> stopped = false;
    // The handler has to be in place before the signal is raised, as SIGTERM would otherwise end
    // the test program.
    const StopSignals signals([&] { stopped = true; });
    raise(SIGTERM);
    EXPECT_TRUE(WaitUntil([&] { return stopped.load(); }));
}

TEST(Signals, ACrashLeavesAReport) {
    const TempDir dir;
    const auto crash = [&] {
        InstallCrashReport(dir / "BugReport.txt", "qx5 1.0");
        try {
            throw Exception("lost");
        } catch (const Exception&) {
            // Called inside the catch block, where the exception is still the current one and its
            // message can reach the report.
            std::terminate();
        }
    };
    // The crash happens in a child process, so the report file is all that this process sees of
    // it.
    EXPECT_EXIT(crash(), testing::KilledBySignal(SIGABRT), "");
    EXPECT_THAT(Slurp(dir / "BugReport.txt"),
                AllOf(StartsWith("A fatal error occurred in the application.\n"), HasSubstr("qx5 1.0"),
                      HasSubstr("exception: lost"), HasSubstr("[0x")));
}

} // namespace
} // namespace qx5::test
