/*
 * Runs the real program with its SFTP server switched on and talks to it with OpenSSH's sftp
 * client. The fixture's constructor stores the partner, the port and the host key before the
 * program runs, so a test calls Start() before its first Sftp(). One test follows a file in each
 * direction, the other measures how long logins are held back after failures.
 */
#include "common/partners/partners.h"
#include "common/settings/settings.h"
#include "common/support/core_fixture.h"
#include "e2e/support/instance.h"
#include "filterengine/register.h"
#include "foundation/text.h"
#include "jobs/register.h"
#include "partners/register.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/net/blocking_tcp.h"
#include "sftp/sftp_partner.h"
#include "sftp/sftp_settings.h"
#include "support/shell.h"
#include "support/wait.h"

#include <gtest/gtest.h>

namespace qx5::test {
namespace {

using namespace std::chrono_literals;

/// The running program with its SFTP server on a port of its own, and "Peer", a partner who logs in as "edi01".
class ProgramSftp : public ::testing::Test {
protected:
    ProgramSftp() {
        RegisterFilterEngine(core_.GetServices());
        RegisterPartners(core_.GetServices());
        RegisterJobs(core_.GetServices());
        EXPECT_TRUE(TSFTPPartner::NewDatabase());
        ForceDirectories(in_);
        {
            TSFTPPartner table(DBMode::Write);
            table.GetNewSet();
            table.SetName("Peer");
            table.SetDirIncoming(in_.string());
            table.SetDirOutgoing(out_.string());
            table.SetSFTPPartnerMode(TSFTPPartnerMode::pmServer);
            table.SetLocalUsername("edi01");
            table.SetServerPassword("Peer-Pw-9");
            table.SaveCurrentSet();
        }
        Settings().Set(kSFTPServerEnabled, true);
        Settings().Set(kSFTPServerPort, port_);
        Settings().Set(kSFTPHostKeys[3].enabled, true);
        // The exported key has several lines and the setting takes one string, so the lines are
        // packed into comma text. The index must be the one enabled above, since each host key has
        // its own pair of settings.
        Settings().Set(
            kSFTPHostKeys[3].privateKey,
            ToCommaText(SplitLines(SshKey::Generate(SshKeyAlgorithm::EDDSA).ExportPrivate()), {.strict = true}));
        // ssh runs this script to get the password. It reads the file on each run, so Sftp()
        // changes the password by rewriting that file alone.
        Spit(client_ / "askpass", "#!/bin/sh\ncat " + ShellQuote((client_ / "password").string()) + "\n");
        std::filesystem::permissions(client_ / "askpass", std::filesystem::perms::owner_all);
    }

    void Start() {
        core_.Restart();
        ASSERT_TRUE(qx5_.Start()) << qx5_.Output();
        // The blank after the port ends the match, so that port 2022 is not found in a line for
        // 20221.
        ASSERT_TRUE(WaitUntil([&] {
            return Shell(Format("ss -ltn | grep -q %s", ShellQuote(Format("%s:%d ", qx5_.Address(), port_))))
                       .exitCode == 0;
        }));
    }
    // Both moments are kept, not just the duration, because a wait is measured from the begin of
    // one call to the end of the next.
    struct Answer {
        int exitCode = 0;
        std::chrono::steady_clock::time_point begin;
        std::chrono::steady_clock::time_point end;
        std::chrono::steady_clock::duration took() const { return end - begin; }
    };
    /// Runs `commands` with OpenSSH's sftp, which gives `password` once.
    Answer Sftp(const std::string& password, const std::string& commands) {
        Spit(client_ / "password", password + "\n");
        Spit(client_ / "commands", commands);
        const auto begin = std::chrono::steady_clock::now();
        // A single password prompt makes each call one login attempt. The commands come by
        // standard input, since sftp's -b turns on batch mode, in which ssh asks for no password.
        const ShellResult result =
            Shell(Format("SSH_ASKPASS=%s SSH_ASKPASS_REQUIRE=force DISPLAY=none sftp -q -o StrictHostKeyChecking=no "
                         "-o UserKnownHostsFile=/dev/null -o PubkeyAuthentication=no -o NumberOfPasswordPrompts=1 "
                         "-P %d edi01@%s < %s",
                         ShellQuote((client_ / "askpass").string()), port_, qx5_.Address(),
                         ShellQuote((client_ / "commands").string())));
        return {result.exitCode, begin, std::chrono::steady_clock::now()};
    }

    // Declared before the paths and the instance, which are built from its root, and so destroyed
    // after qx5_ has killed the program.
    CoreServices core_;
    const Path in_ = core_.Root() / "In" / "Peer";
    const Path out_ = core_.Root() / "Out" / "Peer";
    const int port_ = TcpListener(0).Port();
    Instance qx5_{core_.Root()};
    TempDir client_;
};

TEST_F(ProgramSftp, APartnerFetchesAndPutsThroughTheRunningProgram) {
    Spit(out_ / "orders.edi", "for the partner");
    Start();
    Spit(client_ / "invoice.edi", "for us");
    Sftp("Peer-Pw-9", Format("get orders.edi %s/orders.edi\nput %s/invoice.edi\n", client_.Get(), client_.Get()));
    EXPECT_EQ(Slurp(client_ / "orders.edi"), "for the partner");
    ASSERT_TRUE(WaitUntil([&] { return FileExists(in_ / "invoice.edi"); })) << qx5_.Output();
    EXPECT_EQ(Slurp(in_ / "invoice.edi"), "for us");
    EXPECT_TRUE(WaitUntil([&] { return FileExists(out_ / "backup" / "orders.edi"); }));
    EXPECT_EQ(qx5_.Stop(), 0) << qx5_.Output();
}

TEST_F(ProgramSftp, AfterAWrongPasswordTheRightOneWaitsItsTurnTooUntilItSucceeds) {
    Start();
    const Answer first = Sftp("guess1", "ls\n");
    EXPECT_NE(first.exitCode, 0);
    // Say guess1 begins at 0.0 s, is counted at 0.1 s and returns at 0.3 s. An answer to guess2 at
    // 1.1 s is then in order, though it comes only 0.8 s after that return.
    const Answer second = Sftp("guess2", "ls\n");
    EXPECT_NE(second.exitCode, 0);
    // A failure is counted before its caller has gone, so each wait is measured from the call that failed.
    EXPECT_GE(second.end - first.begin, 1s) << "1 s after the first failure, on a new connection";
    const Answer right = Sftp("Peer-Pw-9", "ls\n");
    EXPECT_EQ(right.exitCode, 0) << qx5_.Output();
    EXPECT_GE(right.end - second.begin, 2s) << "the right password waits its turn, 2 s after the second failure";
    const Answer after = Sftp("guess3", "ls\n");
    EXPECT_NE(after.exitCode, 0);
    EXPECT_LT(after.took(), 3s) << "the success has forgiven the address, which would wait 4 s";
    EXPECT_EQ(qx5_.Stop(), 0) << qx5_.Output();
}

} // namespace
} // namespace qx5::test
