/*
 * Drives the hub through the engine's interface and checks two outlets: the stored box of a user,
 * read with MsgsOfUser, and the hook, which hears only what concerns users who are online. The
 * fixture builds two partners, two groups and two users, then starts the hub and attaches the
 * hook. A test opens a line with Call, adds engine events to it and ends it with Finish. Engine
 * events reach the hub through the event queue, so a test has to run ProcessEvents before it looks
 * at a result.
 */
#include "common/partners/partners.h"
#include "common/settings/settings.h"
#include "common/startup/odette_init.h"
#include "common/support/core_fixture.h"
#include "foundation/text.h"
#include "partners/register.h"
#include "partners/support/test_partner.h"
#include "platform/files.h"
#include "remote/message_hub.h"

namespace qx5 {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

/// Collects what the hub hands on.
class RecordingHook final : public TCSMessageHandle {
public:
    void OdetteMessage(const std::string& user, const std::string& line) override {
        // Field 4 of a line is its status text. at() throws on a line with fewer than five fields,
        // so a malformed line fails the test instead of being read past its end.
        lines.push_back(user + ": " + ParseCommaText(line).at(4));
    }
    void ProgressMessage(const std::string& user, const std::string& file, std::int64_t done,
                         std::int64_t size) override {
        progress.push_back(Format("%s %s %d/%d", user, file, done, size));
    }
    void EndProgress(const std::string& user, TGPID jobId) override { ends.push_back(Format("%s %d", user, jobId)); }

    std::vector<std::string> lines, progress, ends;
};

class MessageHub : public test::CoreTest {
protected:
    MessageHub() {
        RegisterPartners(GetServices());
        ProvidePartnerTable();
        RegisterUsers(GetServices());
        EXPECT_TRUE(OdetteInit().InitModule("REMOTEUSER"));
        // The partner carries the group name "Buyers", which is also the name of anna's user group
        // below. That match is what lets anna see Acme but not Other.
        acme = test::AddOFTPPartner("Acme", [](TOFTPPartnerEdit& partner) { partner.SetUserGroups("Buyers"); });
        other = test::AddOFTPPartner("Other");
        TRemoteUserDB& users = *RemoteUserDB();
        TRemoteUserGroup buyers = users.CreateNewGroup("Buyers");
        // LimitedPartners narrows AllMessages to the partners of the group. "Everything" lacks it,
        // so bert sees the lines of both partners.
        buyers.SetRight(GroupRight::LimitedPartners, true);
        buyers.SetRight(GroupRight::AllMessages, true);
        buyers.Save();
        TRemoteUserGroup all = users.CreateNewGroup("Everything");
        all.SetRight(GroupRight::AllMessages, true);
        all.Save();
        AddUser("anna", "Buyers");
        AddUser("bert", "Everything");
        Settings().Set(kClientServerActive, true);
        hub.Start();
        hub.SetHook(hook);
    }
    // The hook is declared after the hub and therefore destroyed before it, so it has to be
    // detached while both still exist.
    ~MessageHub() override { hub.ReleaseHook(hook); }

    static void AddUser(const char* name, const char* group) {
        TRemoteUser user = RemoteUserDB()->CreateNewUser(name);
        user.AddToGroup(group);
        user.Save();
    }

    /// A call to the partner, on the engine's bus, up to the start of a file's reception.
    ConnectionId Call(const test::TestPartner& partner, std::string remoteJobId = {}, TGPID jobId = 77) {
        TOdetteInterface& engine = OdetteInterface();
        TOFTPParams params(TL3Type::l3tTCPIP, jobId, "own", "peer", false);
        params.SetParams({.name = Partners().KeyCodeToName(partner.keyCode),
                          .keyCode = partner.keyCode,
                          .remoteJobId = std::move(remoteJobId)});
        const ConnectionId id = engine.BeginConnection(std::move(params));
        engine.BeginSession(id);
        return id;
    }
    void Finish(ConnectionId id) {
        // The session ends before the connection that carries it. The events are processed last,
        // so that the closing lines are in the box when this returns.
        OdetteInterface().EndSession(id);
        OdetteInterface().ConnectionClosed(id, true);
        ProcessEvents();
    }
    std::vector<std::string> Statuses(std::string_view user) {
        std::vector<std::string> statuses;
        for (const std::string& line : hub.MsgsOfUser(user))
            statuses.push_back(ParseCommaText(line).at(4));
        return statuses;
    }

    TCSMessages hub;
    RecordingHook hook;
    test::TestPartner acme, other;
};

TEST_F(MessageHub, ALimitedUserSeesOnlyItsPartnersUnlessTheJobIsItsOwn) {
    Finish(Call(other));
    Finish(Call(acme));
    // The remote job id names anna, so this call counts as her own although she may not see
    // Other's calls.
    Finish(Call(other, "CS-anna"));

    EXPECT_THAT(Statuses("anna"), ElementsAre("Outgoing connection", "Start session", "End session", "End connection",
                                              "Outgoing connection", "Start session", "End session", "End connection"));
    // Each completed call writes four lines. Anna gets two calls of the three, 2 * 4 = 8 lines,
    // and bert gets all three, 3 * 4 = 12.
    EXPECT_EQ(Statuses("bert").size(), 12u);
    ASSERT_FALSE(hub.MsgsOfUser("anna").empty());
    const std::vector<std::string> first = ParseCommaText(hub.MsgsOfUser("anna").front());
    ASSERT_EQ(first.size(), 6u);
    EXPECT_EQ(first[1], "Acme");
    EXPECT_EQ(first[2], "77");
    EXPECT_THAT(first[0], testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"));
    // Nobody is online, so the hooks heard nothing.
    EXPECT_THAT(hook.lines, IsEmpty());
}

TEST_F(MessageHub, ABrokenLineIsCanceledWithoutAnEndOfSessionOrConnection) {
    const ConnectionId id = Call(acme);
    OdetteInterface().ExternalError(id, "peer gone", AbortReason::netError, 0, "Abbruch Verbindung");
    // Finish still reports the end of the session and of the connection, but after the
    // cancellation neither may add a line, which leaves three instead of four.
    Finish(id);
    EXPECT_THAT(Statuses("anna"), ElementsAre("Outgoing connection", "Start session", "Connection canceled"));
    EXPECT_EQ(ParseCommaText(hub.MsgsOfUser("anna").back()).at(5), "peer gone");
}

TEST_F(MessageHub, OnlineUsersHearLinesAndTheProgressOfWatchedJobsUntilTheirLastSessionEnds) {
    hub.ClientOnline("anna", true);
    // Anna has two sessions now. The first sign-off below leaves one open, so she goes on hearing;
    // only the second silences her.
    hub.ClientOnline("anna", true);
    hub.ClientStartProgress("anna", 77);
    // Bert watches another job and is not online, so nothing may be reported to him.
    hub.ClientStartProgress("bert", 78);
    const ConnectionId id = Call(acme);
    OdetteInterface().StartSendingFile(id, {.name = "/out/a.txt", .vName = "A.TXT", .size = 100}, 4096);
    OdetteInterface().AcceptSendingFile(id, true);
    // The queue is emptied after each step, so that each report is handled before the next change
    // of who is online.
    ProcessEvents();
    OdetteInterface().TransmissionStatus(id, 40);
    ProcessEvents();
    hub.ClientOnline("anna", false);
    OdetteInterface().TransmissionStatus(id, 80);
    ProcessEvents();
    hub.ClientOnline("anna", false);
    OdetteInterface().TransmissionStatus(id, 90);
    ProcessEvents();
    Finish(id);

    EXPECT_THAT(hook.lines, ElementsAre("anna: Outgoing connection", "anna: Start session", "anna: Start sending"));
    // The reports of 40 and 80 fall before anna's last session ends and the one of 90 after it.
    // The end of the transfer comes later still, so no end of progress is heard either.
    EXPECT_THAT(hook.progress, ElementsAre("anna /out/a.txt 40/100", "anna /out/a.txt 80/100"));
    EXPECT_THAT(hook.ends, IsEmpty());
}

TEST_F(MessageHub, ATransmissionWithoutAJobReportsNoProgressEvenToAWatcherOfJobZero) {
    hub.ClientOnline("anna", true);
    hub.ClientStartProgress("anna", 0);
    // Job 0 means that the transmission has no job. It equals the number anna watches, yet must
    // not count as a match.
    const ConnectionId id = Call(acme, {}, 0);
    OdetteInterface().StartSendingFile(id, {.name = "/out/a.txt", .vName = "A.TXT", .size = 100}, 4096);
    OdetteInterface().AcceptSendingFile(id, true);
    OdetteInterface().TransmissionStatus(id, 40);
    ProcessEvents();
    Finish(id);
    EXPECT_THAT(hook.progress, IsEmpty());
    // Anna did hear the line, so the missing progress is not due to her being offline.
    EXPECT_THAT(hook.lines, testing::Contains("anna: Start sending"));
}

TEST_F(MessageHub, TheBoxIsClearedOnlyWhileActiveAndUnknownUsersHaveNone) {
    Finish(Call(acme));
    ASSERT_TRUE(hub.MsgAvailable("anna"));
    EXPECT_FALSE(hub.MsgAvailable("nobody"));
    // A user name with a path in it finds no box, even though it ends in the name of a user who
    // has one.
    EXPECT_THAT(hub.MsgsOfUser("../anna"), IsEmpty());

    hub.SetActive(false);
    // Clearing has no effect while the hub is inactive: the four lines of the call are still there
    // after it is switched on again.
    hub.ClearBox("anna");
    hub.SetActive(true);
    EXPECT_EQ(Statuses("anna").size(), 4u);
    hub.ClearBox("anna");
    EXPECT_FALSE(hub.MsgAvailable("anna"));
    // The box is a file in the data folder, and clearing removes the file itself.
    EXPECT_FALSE(FileExists(DirMan().Decode("$DATA$\\cs2\\anna.msg")));
}

TEST_F(MessageHub, AFailedReceptionNamesTheRememberedFileError) {
    const ConnectionId id = Call(acme);
    // The error comes before the reception it spoils. The hub has to keep its code until the file
    // is refused and then give the system's text for it, not the text "disk".
    OdetteInterface().InternalError(id, "disk", ErrorClass::Error, InternalErrors::FileAccessError, ENOSPC);
    OdetteInterface().StartReceivingFile(id, {.vName = "B.TXT"}, 0, 4096);
    OdetteInterface().AcceptReceivingFile(id, false);
    Finish(id);
    // Index 2 is the line after "Outgoing connection" and "Start session".
    const std::vector<std::string> canceled = ParseCommaText(hub.MsgsOfUser("anna").at(2));
    EXPECT_EQ(canceled[3], "B.TXT");
    EXPECT_EQ(canceled[4], "Canceled");
    EXPECT_EQ(canceled[5], SysErrorMessage(ENOSPC));
}

} // namespace
} // namespace qx5
