/*
 * Starts the program on a prepared data folder and talks to its client/server port through a
 * Python script, whose exit code and printed lines are the result. The preparation runs in
 * process: users are written to disk, and the switch and the port go into the settings.
 * core.Restart() follows, and then an Instance is started on core.Root(), so that folder is what
 * carries users and settings over to the program. Whatever a test wants the program to find has to
 * be in place before Start().
 */
#include "common/folders/dir_manager.h"
#include "common/settings/settings.h"
#include "common/startup/odette_init.h"
#include "common/support/core_fixture.h"
#include "e2e/support/instance.h"
#include "foundation/text.h"
#include "partners/register.h"
#include "partners/support/test_partner.h"
#include "platform/files.h"
#include "platform/net/blocking_tcp.h"
#include "remote/message_hub.h"
#include "support/locations.h"
#include "support/shell.h"
#include "support/wait.h"
#include "users/remote_user_db.h"

#include <sstream>

namespace qx5::test {
namespace {

// The caller still has to call WriteToDisk afterwards, as each test here does before it starts the
// program.
void AddUser(TRemoteUserDB& users, const char* name, const char* password, std::vector<const char*> groups) {
    TRemoteUser user = users.CreateNewUser(name);
    user.SetPassword(password);
    for (const char* group : groups)
        user.AddToGroup(group);
    user.Save();
}

// Acme names the user group Buyers, Other names none. Anna is in Buyers and bert is not; otherwise
// their accounts have the same membership. What the client may do is tried out inside
// cs_client.py, so this test judges its exit code, its output and the folder it leaves behind.
TEST(ProgramRemoteClient, AClientUploadsCreatesAJobAndReadsItsDeliveriesButNoOtherPartnersOrUsers) {
    CoreServices core;
    RegisterPartners(core.GetServices());
    ProvidePartnerTable();
    const TestPartner acme = AddOFTPPartner("Acme", [](TOFTPPartnerEdit& partner) { partner.SetUserGroups("Buyers"); });
    const TestPartner other = AddOFTPPartner("Other");
    Spit(acme.inDir / "delivery.txt", "delivered to anna");
    Spit(other.inDir / "secret.txt", "for others");
    RegisterUsers(core.GetServices());
    ASSERT_TRUE(OdetteInit().InitModule("REMOTEUSER"));
    {
        TRemoteUserDB& users = *RemoteUserDB();
        TRemoteUserGroup buyers = users.CreateNewGroup("Buyers");
        // The right is set on the group, not on anna, and the group's name has to equal the one
        // given to Acme above.
        buyers.SetRight(GroupRight::LimitedPartners, true);
        buyers.Save();
        AddUser(users, "anna", "Anna-Pw-1", {"Client/Server-Users", "Buyers"});
        AddUser(users, "bert", "Bert-Pw-2", {"Client/Server-Users"});
        users.WriteToDisk();
    }
    // Two lists are nested: name, number and time form one comma-separated text, which becomes the
    // third field of a line joined with '|'. The two lines appended below are written out by hand
    // in the same pattern.
    const std::vector<std::string> delivery{
        "Acme", "0,1,5", ToCommaText(std::vector<std::string>{"delivery.txt", "17", "2026-01-01 00:00:00"})};
    // The second line names no file, and the third one that is gone: a check of the inbox drops both.
    core.PutFile("$DATA$\\cs2\\anna.box",
                 ToCommaText(delivery, {.delimiter = '|'}) + "\r\nAcme|0,0,8|\r\nAcme|0,1,9|gone.txt,1,x\r\n");
    // Port 0 lets the system pick a free port. The listener is a temporary that ends with this
    // statement, so the program can bind the number itself.
    const int port = TcpListener(0).Port();
    Settings().Set(kClientServerActive, true);
    Settings().Set(kClientServerPort, port);
    core.Restart();

    Instance qx5(core.Root());
    ASSERT_TRUE(qx5.Start()) << qx5.Output();
    const TempDir client;
    Spit(client / "upload.bin", std::string(1 << 20, 'u'));
    const ShellResult result = Shell(Format("/usr/bin/python3 %s %s %d %s",
                                            ShellQuote((SourceDir() / "tests/e2e/support/cs_client.py").string()),
                                            qx5.Address(), port, ShellQuote((client / "upload.bin").string())));
    EXPECT_EQ(result.exitCode, 0) << result.output << qx5.Output();
    EXPECT_EQ(result.output, "ok\n");
    // Neither the refused upload nor the one that broke off leaves a file, not even a hidden one.
    EXPECT_TRUE(WaitUntil([&] { return std::filesystem::is_empty(acme.outDir / "CS-anna"); }))
        << ShellOutput("ls -la " + ShellQuote((acme.outDir / "CS-anna").string()));
    EXPECT_EQ(qx5.Stop(), 0) << qx5.Output();
}

// One script run logs in four times as anna, and each login yields a line with the answer code and
// the seconds it took. The waits grow with the failures: none for guess1, 1 s for guess2, 2 s for
// the right password, and none again for guess3 because a success came before it.
TEST(ProgramRemoteClient, AfterAWrongPasswordTheRightOneWaitsItsTurnTooUntilItSucceeds) {
    CoreServices core;
    RegisterUsers(core.GetServices());
    ASSERT_TRUE(OdetteInit().InitModule("REMOTEUSER"));
    AddUser(*RemoteUserDB(), "anna", "Anna-Pw-1", {"Client/Server-Users"});
    RemoteUserDB()->WriteToDisk();
    const int port = TcpListener(0).Port();
    Settings().Set(kClientServerActive, true);
    Settings().Set(kClientServerPort, port);
    core.Restart();

    Instance qx5(core.Root());
    ASSERT_TRUE(qx5.Start()) << qx5.Output();
    const ShellResult result =
        Shell(Format("/usr/bin/python3 %s --logins %s %d anna guess1 guess2 Anna-Pw-1 guess3",
                     ShellQuote((SourceDir() / "tests/e2e/support/cs_client.py").string()), qx5.Address(), port));
    ASSERT_EQ(result.exitCode, 0) << result.output << qx5.Output();
    std::vector<std::pair<int, double>> answers;
    std::istringstream lines(result.output);
    // Reading stops at the first text that is not a pair of numbers, so an error message from the
    // script shows up as a wrong count below.
    for (std::pair<int, double> answer; lines >> answer.first >> answer.second;)
        answers.push_back(answer);
    ASSERT_EQ(answers.size(), 4u) << result.output;
    // The second half is compared with itself, so just the code -3 counts here; the time has its
    // own check.
    EXPECT_EQ(answers[0], std::pair(-3, answers[0].second)) << "the protocol's answer stays";
    EXPECT_LT(answers[0].second, 1) << "a first failure is answered at once";
    EXPECT_GE(answers[1].second, 0.5) << "1 s after the first failure, on a new connection";
    EXPECT_EQ(answers[2].first, 0);
    // The lower bounds lie half a second under the nominal waits of 1 s and 2 s, which leaves room
    // for timing differences.
    EXPECT_GE(answers[2].second, 1.5) << "the right password waits its turn, 2 s after the second failure";
    EXPECT_EQ(answers[3].first, -3);
    EXPECT_LT(answers[3].second, 1) << "the success has forgiven the address";
    EXPECT_EQ(qx5.Stop(), 0) << qx5.Output();
}

TEST(ProgramRemoteClient, ADamagedUserDatabaseRefusesTheLoginWithTheTextThatTheWebGives) {
    CoreServices core;
    RegisterUsers(core.GetServices());
    ASSERT_TRUE(OdetteInit().InitModule("REMOTEUSER"));
    AddUser(*RemoteUserDB(), "anna", "Anna-Pw-1", {"Client/Server-Users"});
    RemoteUserDB()->WriteToDisk();
    const int port = TcpListener(0).Port();
    Settings().Set(kClientServerActive, true);
    Settings().Set(kClientServerPort, port);
    core.Restart();
    const Path file = core.Root() / "DB" / "RemoteUsers.xml";
    // The file is cut to its first 100 characters after the restart and before Start(), so the
    // program meets the damage when it starts. It must still start and later stop with 0; it is
    // the login that fails.
    Spit(file, Slurp(file).substr(0, 100));

    Instance qx5(core.Root());
    ASSERT_TRUE(qx5.Start()) << qx5.Output();
    const ShellResult result =
        Shell(Format("/usr/bin/python3 %s --login %s %d anna Anna-Pw-1",
                     ShellQuote((SourceDir() / "tests/e2e/support/cs_client.py").string()), qx5.Address(), port));
    ASSERT_EQ(result.exitCode, 0) << result.output << qx5.Output();
    // The code is -4, unlike the -3 for a wrong password, although the password given here is the
    // right one.
    EXPECT_EQ(result.output, "-4 No login is possible: the remote user database is damaged. It must be mended or "
                             "restored from a backup.\n");
    EXPECT_EQ(qx5.Stop(), 0) << qx5.Output();
}

} // namespace
} // namespace qx5::test
