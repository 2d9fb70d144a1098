/*
 * Runs the SFTP server on loopback and drives it with the OpenSSH sftp program. The fixture stores
 * a host key and settings, starts listening through the handler, and writes a password helper for
 * the client. A test then places files, runs a list of client commands, waits until the server's
 * lines have ended, and checks folders and event log. The second fixture skips network and client
 * and asks a connection object for its login verdicts.
 */
#include "sftp/support/sftp_fixture.h"

#include "channels/channel_manager.h"
#include "common/settings/settings.h"
#include "foundation/text.h"
#include "platform/net/blocking_tcp.h"
#include "sftp/sftp_handler.h"
#include "sftp/sftp_listener.h"
#include "sftp/sftp_server_connection.h"
#include "sftp/sftp_server_line.h"
#include "sftp/sftp_settings.h"
#include "support/wait.h"

namespace qx5::test {
namespace {

constexpr std::string_view kPassword = "Secret-4711";

/// Our server, listening on the test's loopback address, judged by OpenSSH's own client.
class SftpServerTest : public SftpTest {
protected:
    SftpServerTest() {
        const SshKey key = SshKey::Generate(SshKeyAlgorithm::EDDSA);
        Settings().Set(kSFTPHostKeys[3].enabled, true);
        Settings().Set(kSFTPHostKeys[3].privateKey, ToCommaText(SplitLines(key.ExportPrivate()), {.strict = true}));
        Settings().Set(kSFTPServerEnabled, true);
        Settings().Set(kSFTPServerPort, 0);
        Settings().Set(kSFTPServerTimeout, 0);
        manager_.SetHandler(handler_);
        handler_.SetListenStateProperty(TListenState::lsDisabled); // as the manager leaves a server switched off
        // The settings above must be in place by now, because this call starts the listener with
        // them. Port 0 lets the system choose a port, which GetListenPort then gives.
        handler_.SetOptions({});
        EXPECT_EQ(handler_.ListenState(), TListenState::lsListening);
        // The script prints a file instead of a fixed password, so SftpCommand can change the
        // password for each run.
        Spit(Root() / "askpass", "#!/bin/sh\ncat " + ShellQuote((Root() / "password").string()) + "\n");
        std::filesystem::permissions(Root() / "askpass", std::filesystem::perms::owner_all);
        partner_ = AddPartner("Peer", [](TSFTPPartner& p) {
            p.SetSFTPPartnerMode(TSFTPPartnerMode::pmServer);
            p.SetLocalUsername("edi01");
            p.SetServerPassword(kPassword);
        });
    }

    /// The command line of OpenSSH's client, its commands read from `commands`.
    std::string SftpCommand(std::string_view user, std::string_view password, const Path& commands, int prompts = 1,
                            int port = 0) {
        Spit(Root() / "password", std::string(password) + "\n");
        // ssh is forced to take the password from the script, as no terminal is there to ask. The
        // host key is new in each test, hence no check and no known hosts. exec puts sftp in the
        // place of the shell, so killing the process hits the client. Commands come through
        // standard input and not -b, which would stop at the first one that fails.
        return Format("SSH_ASKPASS=%s SSH_ASKPASS_REQUIRE=force DISPLAY=none exec sftp -q -o StrictHostKeyChecking=no "
                      "-o UserKnownHostsFile=/dev/null -o PubkeyAuthentication=no -o NumberOfPasswordPrompts=%d "
                      "-o PreferredAuthentications=password -P %d %s@%s < %s",
                      ShellQuote((Root() / "askpass").string()), prompts, port ? port : handler_.GetListenPort(), user,
                      LoopbackAddress(), ShellQuote(commands.string()));
    }

    ShellResult Sftp(std::string_view user, std::string_view password, std::string_view commands, int port = 0) {
        const Path file = Spit(Root() / "commands", std::string(commands));
        return Shell(SftpCommand(user, password, file, 1, port) + " 2>&1");
    }

    /// Releases the lines that have ended, until none is left.
    void AwaitLinesEnded() {
        // The client can be gone before the server has noticed. ReleasePending gives the number of
        // lines still held, so it is called until that is 0; events are then processed once more
        // for what the last release reported.
        EXPECT_TRUE(RunUntil([&] { return manager_.ReleasePending() == 0; }));
        ProcessEvents();
    }

    // Members are destroyed in reverse order, so handler_, which is built on manager_, goes before
    // it.
    FakeManager manager_;
    SFTPAbstractHandler handler_{manager_};
    SftpTestPartner partner_;
};

TEST_F(SftpServerTest, AListenerThatMeetsAFailureBacksOffAndTakesCallsAgain) {
    handler_.StopListening();
    auto faults = std::make_shared<ListenerFaults>();
    // EMFILE is the error of a process that has run out of file descriptors. The listener must
    // report lsError and then recover without a new call to SetOptions.
    faults->Fail(ListenerStep::StopEvent, EMFILE);
    SftpListener listener(handler_, manager_);
    ASSERT_TRUE(listener.Init(0));
    listener.SetFaults(faults);
    listener.Start();
    EXPECT_TRUE(WaitUntil([&] { return handler_.ListenState() == TListenState::lsError; }));
    EXPECT_TRUE(WaitUntil([&] { return handler_.ListenState() == TListenState::lsListening; })) << "after a second";
    Spit(Root() / "local" / "up.txt", "upload");
    const auto result = Sftp("edi01", kPassword, Format("put %s/up.txt\n", Root() / "local"), listener.Port());
    AwaitLinesEnded();
    EXPECT_EQ(Slurp(partner_.inDir / "up.txt"), "upload") << result.output;
}

TEST_F(SftpServerTest, OpenSshListsFetchesRemovesAndPutsTwice) {
    Spit(partner_.outDir / "a.txt", "alpha");
    Spit(partner_.outDir / "b.txt", "bravo");
    const Path local = Root() / "local";
    Spit(local / "up.txt", "upload");
    // a.txt was fetched in full, so its rm succeeds and the file ends up in backup; b.txt was not,
    // so its rm is refused and the file stays. The second put finds up.txt taken and gets a name
    // with "~".
    const auto result = Sftp("edi01", kPassword,
                             Format("ls -l\nget a.txt %s/a.txt\nrm a.txt\nrm b.txt\nls\nput %s/up.txt\nput %s/up.txt\n",
                                    local, local, local));
    AwaitLinesEnded();
    EXPECT_NE(result.output.find("edi01    ediusers"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Permission denied"), std::string::npos) << result.output;
    EXPECT_EQ(Slurp(local / "a.txt"), "alpha");
    EXPECT_EQ(Slurp(partner_.outDir / "backup" / "a.txt"), "alpha");
    EXPECT_EQ(Slurp(partner_.outDir / "b.txt"), "bravo");
    std::vector<std::string> received;
    for (const auto& entry : std::filesystem::directory_iterator(partner_.inDir))
        received.push_back(entry.path().filename());
    std::ranges::sort(received);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], "up.txt");
    EXPECT_TRUE(received[1].starts_with("up.txt~"));
    EXPECT_EQ(Slurp(partner_.inDir / received[1]), "upload");
    EXPECT_TRUE(events_.Contains("BeginSession"));
    EXPECT_TRUE(events_.Contains("PostProcFinished 2"));
    EXPECT_EQ(events_.Count("EndReceivingFile 1"), 2u);
}

TEST_F(SftpServerTest, AResumedGetLeavesTheFileListed) {
    const std::string data = Noise(300000);
    Spit(partner_.outDir / "big.bin", data);
    const Path local = Root() / "local";
    // With 100000 of 300000 bytes already here, the client asks for the last 200000. Its copy
    // becomes complete, but this session sent just a part, so the transfer counts as unfinished
    // and the file stays in place.
    Spit(local / "big.bin", data.substr(0, 100000));
    const auto result = Sftp("edi01", kPassword, Format("reget big.bin %s/big.bin\nls\n", local));
    AwaitLinesEnded();
    EXPECT_EQ(Slurp(local / "big.bin"), data);
    EXPECT_TRUE(FileExists(partner_.outDir / "big.bin"));
    EXPECT_TRUE(events_.Contains("EndSendingFile 0"));
}

TEST_F(SftpServerTest, AKilledPutLeavesNothing) {
    const Path local = Root() / "local";
    // The size is 64 MiB, so that the upload is still running when the client is killed.
    Spit(local / "huge.bin", Noise(64 << 20));
    const Path commands = Spit(Root() / "commands", Format("put %s/huge.bin\n", local));
    Process client({"sh", "-c", SftpCommand("edi01", kPassword, commands)});
    // Once the file is on its way, under its hidden name, the client dies.
    ASSERT_TRUE(WaitUntil([&] {
        for (const auto& entry : std::filesystem::directory_iterator(partner_.inDir))
            if (entry.file_size() > 0)
                return true;
        return false;
    }));
    EXPECT_TRUE(std::filesystem::directory_iterator(partner_.inDir)->path().filename().string().starts_with("."));
    client.Kill();
    client.Wait();
    AwaitLinesEnded();
    EXPECT_TRUE(events_.Contains("EndReceivingFile 0"));
    EXPECT_TRUE(std::filesystem::is_empty(partner_.inDir));
}

TEST_F(SftpServerTest, WrongAndDisabledLoginsAreRefused) {
    AddPartner("Off", [](TSFTPPartner& p) {
        p.SetSFTPPartnerMode(TSFTPPartnerMode::pmServer);
        p.SetLocalUsername("off01");
        p.SetServerPassword(kPassword);
        p.SetEnabled(false);
    });
    Spit(partner_.outDir / "a.txt", "alpha");
    // User names, unlike file names, are matched with their case, so "EDI01" is unknown. "off01"
    // gives the right password, but its partner is disabled.
    for (const auto& [user, password] : {std::pair<std::string_view, std::string_view>{"edi01", "wrong"},
                                         {"EDI01", kPassword},
                                         {"off01", kPassword}}) {
        const auto result = Sftp(user, password, "ls\n");
        EXPECT_NE(result.exitCode, 0) << user;
        EXPECT_EQ(result.output.find("a.txt"), std::string::npos) << result.output;
    }
    AwaitLinesEnded();
    EXPECT_TRUE(events_.Contains("Authentication failed: Invalid password"));
    EXPECT_TRUE(events_.Contains("Authentication failed: Unknown username \"EDI01\""));
    EXPECT_TRUE(events_.Contains(Format("InternalError %d Off", static_cast<int>(InternalErrors::PartnerDisabled))));
}

TEST_F(SftpServerTest, EachAttemptWithAnUnknownNameIsJudgedAgain) {
    // Three passwords for the same unknown name on one connection: each is a failed login of its own.
    const Path commands = Spit(Root() / "commands", "ls\n");
    // The client may prompt three times, and the script gives the same password each time. A
    // verdict remembered from the first try would leave the count below at 1.
    EXPECT_NE(Shell(SftpCommand("nobody", kPassword, commands, 3) + " 2>&1").exitCode, 0);
    AwaitLinesEnded();
    EXPECT_EQ(events_.Count("Authentication failed: Unknown username \"nobody\""), 3u);
}

TEST_F(SftpServerTest, AnIdleSessionIsClosed) {
    // The listener already runs and SetOptions is not called again: the timeout must hold for the
    // next session all the same.
    Settings().Set(kSFTPServerTimeout, 1);
    Spit(Root() / "password", std::string(kPassword) + "\n");
    // The client waits for commands that never come, until the server ends the session.
    const Path idle = Root() / "idle";
    ShellOutput("mkfifo " + ShellQuote(idle.string()));
    // sleep holds the pipe's writing end for 6 seconds. Without a writer the shell would hang
    // while opening the pipe, before sftp starts. If the writer left early, the client would see
    // the end of its input and quit by itself, so the 6 seconds must exceed the timeout of 1.
    Shell("sleep 6 > " + ShellQuote(idle.string()) + " & " + SftpCommand("edi01", kPassword, idle) + " 2>&1");
    AwaitLinesEnded();
    EXPECT_TRUE(events_.Contains("Closing connection due to inactivity."));
    EXPECT_TRUE(events_.Contains("EndSession"));
}

TEST_F(SftpServerTest, StoppingUnderTheChannelLockNeverWaitsForAHandOver) {
    // Handing a caller over needs the channel lock, which this thread holds until the test ends.
    // If stopping the listener waited for that hand-over, the two would block each other for good.
    const std::lock_guard lock(ChannelProtect());
    // A caller arrives while the lock is held, as when the options change during a call.
    const FileDescriptor caller = ConnectTcp(LoopbackAddress(), handler_.GetListenPort(), std::chrono::seconds(5));
    handler_.SetOptions({}); // stops and starts the listener
    EXPECT_EQ(handler_.ListenState(), TListenState::lsListening);
    Settings().Set(kSFTPServerEnabled, false);
    handler_.SetOptions({});
    EXPECT_EQ(handler_.ListenState(), TListenState::lsDisabled);
}

TEST_F(SftpServerTest, AListenerThatFailedStartsAnewOnTheNextOptions) {
    handler_.StopListening();
    TcpListener blocker(0);
    Settings().Set(kSFTPServerPort, blocker.Port());
    handler_.SetOptions({});
    handler_.SetOptions({});
    EXPECT_EQ(handler_.ListenState(), TListenState::lsError);
    // The port is read before the move, which empties blocker; gone then closes the socket at the
    // end of its block.
    const int port = blocker.Port();
    { TcpListener gone = std::move(blocker); }
    // The settings are the same as at the last call, so it is the failed state that makes the
    // listener start again.
    handler_.SetOptions({});
    EXPECT_EQ(handler_.ListenState(), TListenState::lsListening);
    EXPECT_EQ(handler_.GetListenPort(), port);
}

/// The login decisions, without a client.
class SftpLoginTest : public SftpTest {
protected:
    SftpLoginTest() {
        AddPartner("Server", [](TSFTPPartner& p) {
            p.SetSFTPPartnerMode(TSFTPPartnerMode::pmServer);
            p.SetLocalUsername("srv");
            p.SetServerPassword(kPassword);
        });
        // The mode stays at its default, which the event text below shows to be client only. A
        // password is set, so a missing one cannot be the cause of the verdict.
        AddPartner("Client", [](TSFTPPartner& p) {
            p.SetLocalUsername("cli");
            p.SetServerPassword(kPassword);
        });
        AddPartner("NoPassword", [](TSFTPPartner& p) {
            p.SetSFTPPartnerMode(TSFTPPartnerMode::pmClientServer);
            p.SetLocalUsername("nopw");
        });
    }

    SshLoginVerdict Login(const std::string& user, const std::string& password) {
        SFTPServerLine line{FileDescriptor()};
        TOFTPParams params(TL3Type::l3tSFTP, 0, {}, {}, true);
        FakeManager manager;
        SftpServerConnection connection(line, params, manager);
        // The name is judged first, and the password only if the name was accepted. The result is
        // the verdict of the last step that ran.
        SshLoginAnswer answer = connection.Attempt(user);
        if (answer.verdict == SshLoginVerdict::Accept)
            answer = connection.Password(user, password);
        return answer.verdict;
    }
};

TEST_F(SftpLoginTest, OnlyServerPartnersWithTheirPasswordGetIn) {
    using enum SshLoginVerdict;
    EXPECT_EQ(Login("srv", std::string(kPassword)), Accept);
    EXPECT_EQ(Login("srv", ""), Refuse);
    EXPECT_EQ(Login("", std::string(kPassword)), Refuse);
    EXPECT_EQ(Login("SRV", std::string(kPassword)), Refuse);
    EXPECT_EQ(Login("cli", std::string(kPassword)), Disconnect);
    // The stored and the given password are both empty here; that they match must not let the
    // client in.
    EXPECT_EQ(Login("nopw", ""), Refuse);
    ProcessEvents();
    EXPECT_TRUE(events_.Contains("Authentication failed: Empty username"));
    EXPECT_TRUE(events_.Contains("Partner \"Client\" is configured as \"Client only\""));
}

} // namespace
} // namespace qx5::test
