#include "common/settings/own_station_info.h"
#include "common/startup/odette_init.h"
#include "common/support/core_fixture.h"
#include "e2e/support/instance.h"
#include "e2e/support/oftp_peer.h"
#include "filterengine/register.h"
#include "foundation/text.h"
#include "jobs/register.h"
#include "partners/register.h"
#include "partners/support/test_partner.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/net/blocking_tcp.h"
#include "platform/ssh/ssh_key.h"
#include "sftp/sftp_partner.h"
#include "sftp/sftp_settings.h"
#include "support/locations.h"
#include "support/shell.h"
#include "support/wait.h"
#include "users/remote_user_db.h"
#include "web/web_settings.h"

#include <cstdlib>
#include <gmock/gmock.h>
#include <list>
#include <unistd.h>

namespace qx5::test {
namespace {

using namespace std::chrono_literals;

/// The real program with its web server, its SFTP server and OFTP, each on a port of its own; "berta", who may use
/// the web, "Peer", an OFTP partner, and "edi01", an SFTP partner.
class ManyGuessers : public ::testing::Test {
protected:
    ManyGuessers() {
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
            berta.Save();
            RemoteUserDB()->WriteToDisk();
        }
        DefineWebSettings();
        Settings().Set(kHttpActive, true);
        Settings().Set(kHttpPort, webPort_);
        EXPECT_TRUE(TSFTPPartner::NewDatabase());
        {
            TSFTPPartner table(DBMode::Write);
            table.GetNewSet();
            table.SetName("Sftp");
            table.SetDirIncoming((core_.Root() / "In" / "Sftp").string());
            table.SetDirOutgoing((core_.Root() / "Out" / "Sftp").string());
            table.SetSFTPPartnerMode(TSFTPPartnerMode::pmServer);
            table.SetLocalUsername("edi01");
            table.SetServerPassword("Peer-Pw-9");
            table.SaveCurrentSet();
        }
        Settings().Set(kSFTPServerEnabled, true);
        Settings().Set(kSFTPServerPort, sftpPort_);
        Settings().Set(kSFTPHostKeys[3].enabled, true);
        Settings().Set(
            kSFTPHostKeys[3].privateKey,
            ToCommaText(SplitLines(SshKey::Generate(SshKeyAlgorithm::EDDSA).ExportPrivate()), {.strict = true}));
        Spit(scratch_.Get() / "askpass", "#!/bin/sh\ncat " + ShellQuote((scratch_.Get() / "password").string()) + "\n");
        std::filesystem::permissions(scratch_.Get() / "askpass", std::filesystem::perms::owner_all);
        core_.Restart();
    }
    ~ManyGuessers() override {
        for (Process& process : helpers_) {
            process.Kill();
            process.Wait();
        }
    }

    void Start() {
        ASSERT_TRUE(qx5_.Start()) << qx5_.Output();
        ASSERT_TRUE(WaitUntil([&] {
            return Shell(Format("ss -ltn | grep -q %s", ShellQuote(Format("%s:%d ", qx5_.Address(), sftpPort_))))
                       .exitCode == 0;
        }));
    }
    /// An address of this machine for the test's own callers: `third` tells the groups apart.
    std::string Address(int third, int fourth) const { return Format("127.%d.%d.%d", third, getpid() & 255, fourth); }
    std::string Addresses(int third, int count) const {
        std::string joined;
        for (int i = 1; i <= count; ++i)
            joined += (i > 1 ? "," : "") + Address(third, i);
        return joined;
    }
    static std::string Script(const char* name) { return (SourceDir() / "tests/e2e/support" / name).string(); }
    /// Thirty addresses, five connections each, that guess on `port` without pause, until the test ends; once each
    /// address has had a wrong password judged.
    void Guess(const std::string& kind, int port, int third) {
        const Path folder = scratch_.Get() / kind;
        ForceDirectories(folder);
        helpers_.emplace_back(CommandLine{"/usr/bin/python3", Script("guessers.py"), kind, qx5_.Address(),
                                          std::to_string(port), Addresses(third, 30), "5", folder.native()});
        ASSERT_TRUE(WaitUntil([&] { return FileExists(folder / "ready"); }, 120s)) << qx5_.Output();
    }
    std::string Answers(const std::string& kind) const { return Slurp(scratch_.Get() / kind / "answers"); }

    /// The status of a login on the web form from `source`, and the body in `body`.
    std::string WebLogin(const std::string& source, const std::string& password, std::string& body) {
        const std::string status =
            ShellOutput(Format("curl -s --interface %s -o answer.body -w %%{http_code} --data 'user=berta&pass=%s' "
                               "http://%s:%d/user/login",
                               source, password, qx5_.Address(), webPort_),
                        scratch_.Get());
        body = Slurp(scratch_.Get() / "answer.body");
        return status;
    }
    /// The exit code of OpenSSH's sftp from `source`, which gives `password` once.
    int Sftp(const std::string& source, const std::string& password) {
        Spit(scratch_.Get() / "password", password + "\n");
        Spit(scratch_.Get() / "commands", "ls\n");
        return Shell(Format("SSH_ASKPASS=%s SSH_ASKPASS_REQUIRE=force DISPLAY=none sftp -q -o StrictHostKeyChecking=no "
                            "-o UserKnownHostsFile=/dev/null -o PubkeyAuthentication=no -o NumberOfPasswordPrompts=1 "
                            "-o BindAddress=%s -P %d edi01@%s < %s",
                            ShellQuote((scratch_.Get() / "askpass").string()), source, sftpPort_, qx5_.Address(),
                            ShellQuote((scratch_.Get() / "commands").string())))
            .exitCode;
    }
    void Limit(const std::string& soft) {
        ASSERT_EQ(Shell(Format("prlimit --pid %d --nofile=%s:", qx5_.ProcessId(), soft)).exitCode, 0);
    }
    long OpenDescriptors() const {
        return std::distance(std::filesystem::directory_iterator(Format("/proc/%d/fd", qx5_.ProcessId())), {});
    }

    CoreServices core_;
    const int webPort_ = TcpListener(0).Port();
    const int sftpPort_ = TcpListener(0).Port();
    Instance qx5_{core_.Root()};
    TempDir scratch_;
    Peer peer_{scratch_.Get() / "peer", "O0013QX5E2E"};
    std::list<Process> helpers_;
};

TEST_F(ManyGuessers, GuessersAtThirtyAddressesLockNeitherAUserNorAPartnerOutWhoMistypedOnce) {
    const auto began = std::chrono::steady_clock::now();
    Start();
    Guess("web", webPort_, 250);
    Guess("oftp", 3305, 249);

    std::string body;
    const std::string user = Address(248, 1);
    EXPECT_EQ(WebLogin(user, "typo", body), "401") << body;
    for (int i = 0; i < 3; ++i) {
        const std::string status = WebLogin(user, "Berta-Pw-1", body);
        EXPECT_EQ(status, "302") << "the right password, after the typo's delay: " << body << "\n" << Answers("web");
        if (status == "302")
            break;
    }

    const std::string partner = Address(248, 2);
    peer_.Call(qx5_.Address(), {"--source", partner, "--password", "TYPO"});
    EXPECT_EQ(peer_.Query("r['esid_received']"), "4");
    EXPECT_EQ(peer_.Call(qx5_.Address(), {"--source", partner}), 0) << Answers("oftp") << "\n" << qx5_.Output();
    EXPECT_EQ(peer_.Query("r['esid_received'] if 'esid_received' in r else r['esid_sent']"), "0");

    const std::string sftpUser = Address(248, 3);
    EXPECT_NE(Sftp(sftpUser, "typo"), 0);
    EXPECT_EQ(Sftp(sftpUser, "Peer-Pw-9"), 0) << qx5_.Output();

    EXPECT_THAT(Answers("web"), testing::HasSubstr("401")) << "the guessers were judged all along";
    EXPECT_THAT(Answers("oftp"), testing::HasSubstr("ESID 04"));
    const std::string answers = Answers("web");
    EXPECT_EQ(qx5_.Stop(), 0) << qx5_.Output();

    // Guessers sent away by the hundred write a line a minute, not one each.
    const std::string protocol = Slurp(core_.Root() / "Log/QX-Protocol.txt");
    std::ptrdiff_t lines = 0;
    for (std::size_t at = protocol.find("sent away unchecked"); at != std::string::npos;
         at = protocol.find("sent away unchecked", at + 1))
        ++lines;
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(std::chrono::steady_clock::now() - began);
    EXPECT_LE(lines, 1 + minutes.count()) << answers;
}

TEST_F(ManyGuessers, AnOfficeBehindOneAddressGetsEveryPageThatItsBrowsersAskForAtOnce) {
    Start();
    // Room for 256 connections of the web listener.
    Limit("8192");
    const std::string office = Address(247, 1);
    const std::string answered = ShellOutput(Format(
        "/usr/bin/python3 %s %s %d %s 200", ShellQuote(Script("browsers.py")), qx5_.Address(), webPort_, office));
    EXPECT_EQ(answered.substr(0, answered.find(' ')), "200") << "no browser is closed unanswered: " << answered;
    EXPECT_EQ(qx5_.Stop(), 0) << qx5_.Output();
}

TEST_F(ManyGuessers, AnOfficeGetsEveryPageWhileGuessersHoldTheWebsPlaces) {
    Start();
    Guess("web", webPort_, 250);
    const std::string answered =
        ShellOutput(Format("/usr/bin/python3 %s %s %d %s 200 eager", ShellQuote(Script("browsers.py")), qx5_.Address(),
                           webPort_, Address(244, 1)));
    EXPECT_EQ(answered.substr(0, answered.find(' ')), "200")
        << "a browser that finds every place taken waits for one: " << answered << "\n"
        << Answers("web");
    EXPECT_EQ(qx5_.Stop(), 0) << qx5_.Output();
}

TEST_F(ManyGuessers, IdleCallersFromOneAddressTakeNoMoreThanTheListenersBound) {
    Start();
    Limit("8192");
    const long before = OpenDescriptors();
    helpers_.emplace_back(CommandLine{"/usr/bin/python3", Script("idle_callers.py"), qx5_.Address(),
                                      std::to_string(webPort_), Address(246, 1), "1000", scratch_.Get().native()});
    // The program closes those beyond its bound at once, and those it holds only once their time is up.
    const auto refused = [&] { return std::atoi(Slurp(scratch_.Get() / "refused").c_str()); };
    ASSERT_TRUE(WaitUntil([&] { return FileExists(scratch_.Get() / "refused") && refused() >= 744; }, 60s))
        << refused();
    EXPECT_EQ(refused(), 744) << "32 wait for their request, 224 for a place, within the listener's 256 connections";
    EXPECT_LE(OpenDescriptors() - before, 8192 / 8) << "an eighth of the descriptors";
    EXPECT_EQ(Shell(Format("/usr/bin/python3 %s web %s %d %s berta Berta-Pw-1", ShellQuote(Script("first_answer.py")),
                           qx5_.Address(), webPort_, Address(246, 2)))
                  .output,
              "200\n")
        << "a caller from another address goes before those held";
    ASSERT_TRUE(WaitUntil([&] { return FileExists(scratch_.Get() / "closed"); }, 60s))
        << "those held are sent away once their time for the request is up";
    EXPECT_EQ(qx5_.Stop(), 0) << qx5_.Output();
}

} // namespace
} // namespace qx5::test
