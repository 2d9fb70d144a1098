/*
 * Exercises the database of remote users and groups together with the XML file behind it. The
 * tests change users and groups through one database object, then check the result through a
 * second object, through the raw file text or through xmllint, so that what is on disk counts and
 * not just what is in memory. Others first write a file in an older or damaged form and watch what
 * opening it does to the data, the error log and the logins. The last one leaves the file aside
 * and reads a user's message box from a fake hub.
 */
#include "common/support/core_fixture.h"
#include "foundation/text.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "support/files.h"
#include "support/shell.h"
#include "users/remote_user_db.h"

namespace qx5 {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class RemoteUserDBTest : public test::CoreTest {
protected:
    // The returned handle stays usable after the save, which the deletion test relies on. The
    // password holds a letter outside ASCII on purpose, so that its encoding matters for the hash.
    static TRemoteUser AddUser(TRemoteUserDB& db, const char* name, std::string_view gid = kHTTPUsers) {
        TRemoteUser user = db.CreateNewUser(name);
        user.SetPassword("Tür");
        user.AddToGroup(gid);
        user.Save();
        return user;
    }
    // Reads the file with an outside tool, independent of the database class. The expression
    // stands in single quotes on the command line, so it must not contain any itself.
    std::string Stored(const std::string& xpath) {
        return Trim(test::ShellOutput(Format("xmllint --xpath 'string(%s)' DB/RemoteUsers.xml", xpath), Root()));
    }
};

TEST_F(RemoteUserDBTest, EntriesOfOneClockTickStayApart) {
    const TestClock clock(DateTime::From({2025, 1, 10}));
    TRemoteUserDB db;
    // The blanks around the name are dropped: the user is found as "bob" below. "Bob" is a
    // different user, as user names are compared with their case.
    AddUser(db, " bob ");
    AddUser(db, "Bob", kClientServerUsers);
    EXPECT_THROW(db.CreateNewUser("bob"), EIDAlreadyExists);

    TRemoteUserDB again;
    EXPECT_THAT(again.Groups(), ElementsAre("HTTP-Users", "Client/Server-Users", "WebService"));
    EXPECT_TRUE(again.GetUser("bob")->HTTP_allowed());
    EXPECT_FALSE(again.GetUser("Bob")->HTTP_allowed());
    // The quotes must be matched as part of a name. If they ended a literal in a query, the
    // condition would be true for every user.
    EXPECT_FALSE(again.GetUser("x' or '1'='1"));
    // "bob" is named directly and again through his group, but is listed once; the last two names
    // add nothing.
    EXPECT_THAT(again.ExpandUserList("bob,HTTP-Users,Users,nobody"), ElementsAre("bob"));
}

TEST_F(RemoteUserDBTest, TheStoredHashIsThatOfOpenSsl) {
    TRemoteUserDB db;
    const TRemoteUser user = AddUser(db, "bob");
    EXPECT_TRUE(user.ValidatePassword("Tür"));
    EXPECT_FALSE(user.ValidatePassword(""));
    // The stored text has three parts split by colons: iteration count, salt and hash, the latter
    // two in hex.
    const std::vector<std::string> parts = SplitStrings(Stored("//passwd"), ":");
    ASSERT_EQ(parts.size(), 3U);
    EXPECT_EQ(parts[0], "10000");
    // 54 FC 72 is "Tür" with one byte for the umlaut; in UTF-8 it would be 54 C3 BC 72 and give
    // another hash. Logins against stored hashes depend on this encoding.
    EXPECT_EQ(parts[2], test::ShellOutput(Format("openssl kdf -keylen 32 -kdfopt digest:SHA1 -kdfopt hexpass:54FC72 "
                                                 "-kdfopt salt:%s -kdfopt iter:10000 PBKDF2 | tr -d ':\\n'",
                                                 parts[1])));
}

TEST_F(RemoteUserDBTest, ADeletionIsOnDiskAtOnceAndNoHandleUndoesIt) {
    TRemoteUserDB db;
    TRemoteUserGroup group = db.CreateNewGroup("Sales team");
    group.SetRight(GroupRight::LimitedPartners, true);
    group.Save();
    TRemoteUser user = AddUser(db, "bob", "sales TEAM");
    EXPECT_TRUE(user.GetLimitedPartners());

    db.DeleteGroup("Sales team");
    // These are the three built-in groups. A groups element left in bob's entry would make it 4.
    EXPECT_EQ(Stored("count(//group | //user/groups)"), "3");
    db.DeleteUser("bob");
    EXPECT_EQ(Stored("count(//user)"), "0");
    user.SetTelephone("1");
    // Saving through a handle whose user is gone must not write the entry again.
    user.Save();
    EXPECT_EQ(Stored("count(//user)"), "0");
    EXPECT_FALSE(user.ValidatePassword("Tür"));
}

TEST_F(RemoteUserDBTest, AnOlderFileIsConverted) {
    // The old forms in one file: a password in clear text, two users with the same id, groups
    // without an id, a membership in an unknown group and the former name "http". That group is
    // renamed and keeps its right, and ann's membership follows it.
    const Path file = PutFile(kRemoteUsersFile, R"(<remotedb><users>
        <user><id>1,5</id><uid>ann</uid><password>clear</password><groups>gone,http</groups></user>
        <user><id>1,5</id><uid>bob</uid><passwd>broken</passwd></user></users>
        <groups><group><gid>http</gid><description>Web</description><allmessages>true</allmessages></group></groups>
        </remotedb>)");
    TRemoteUserDB db;
    EXPECT_TRUE(db.GetUser("ann")->ValidatePassword("clear"));
    EXPECT_THAT(db.GetUser("ann")->Groups(), ElementsAre("HTTP-Users"));
    EXPECT_TRUE(db.GetGroup(kHTTPUsers)->Has(GroupRight::AllMessages));
    EXPECT_FALSE(db.IsKnownGroup("http"));
    EXPECT_THAT(test::Slurp(file), ::testing::Not(HasSubstr("clear")));

    // "broken" lacks the three parts of a stored hash, so the login fails and the error names the
    // user.
    EXPECT_FALSE(db.GetUser("bob")->ValidatePassword("clear"));
    EXPECT_THAT(Log().Errors(), ElementsAre(HasSubstr("Error reading password for user \"bob\"")));
}

TEST_F(RemoteUserDBTest, DeletingAGroupRepairsAMemberOnTheWayWhileAnotherThreadReads) {
    const Path file = PutFile(kRemoteUsersFile, R"(<remotedb><users>
        <user><id>1,5</id><uid>ann</uid><password>clear</password><groups>Sales</groups></user></users>
        <groups><group><id>2,5</id><gid>Sales</gid></group></groups></remotedb>)");
    TRemoteUserDB db;
    std::atomic<int> reads = 0;
    std::jthread reader([&](const std::stop_token& stop) {
        // The second condition makes the thread read at least once even if the stop request comes
        // first. Both 0 and 1 members are valid answers, depending on whether the deletion has
        // happened yet.
        for (; !stop.stop_requested() || reads == 0; ++reads)
            EXPECT_TRUE(db.IsKnownUser("ann") && db.GetUsersOfGroup("Sales").size() <= 1);
    });
    db.DeleteGroup("Sales");
    // Assigning an empty jthread requests the stop and joins the old thread, so the checks below
    // run without a concurrent reader.
    reader = {};
    EXPECT_FALSE(db.IsKnownGroup("Sales"));
    EXPECT_TRUE(db.GetUser("ann")->Groups().empty());
    EXPECT_TRUE(db.GetUser("ann")->ValidatePassword("clear"));
    EXPECT_THAT(test::Slurp(file), ::testing::Not(HasSubstr("clear")));
}

TEST_F(RemoteUserDBTest, AHashWithAnAbsurdIterationCountIsDamaged) {
    PutFile(kRemoteUsersFile,
            "<remotedb><users><user><uid>bob</uid><passwd>2000000000:AA:BB</passwd></user></users></remotedb>");
    // The count is rejected instead of being worked through, which would keep the login busy for a
    // very long time.
    EXPECT_FALSE(TRemoteUserDB().GetUser("bob")->ValidatePassword(""));
    EXPECT_THAT(Log().Errors(), ElementsAre(HasSubstr("Error reading password for user \"bob\"")));
}

TEST_F(RemoteUserDBTest, ADamagedFileIsKeptAsideAndRefusesEveryLoginUntilItIsRestored) {
    {
        // The inner scopes end each database object before the file is looked at or replaced, as a
        // restart of the program would.
        TRemoteUserDB db;
        AddUser(db, "ann");
    }
    const std::string good = test::Slurp(Root() / "DB/RemoteUsers.xml");
    const Path file = PutFile(kRemoteUsersFile, "<remotedb><us");
    const Path kept = file.native() + ".damaged";
    {
        TRemoteUserDB db;
        EXPECT_EQ(test::Slurp(kept), "<remotedb><us");
        EXPECT_THAT(Log().Errors(), ElementsAre(AllOf(HasSubstr(file.native()), HasSubstr(kept.native()),
                                                      HasSubstr("No web or remote user can log in"))));
        ASSERT_TRUE(db.LoginRefusal());
        EXPECT_THAT(*db.LoginRefusal(), HasSubstr("remote user database is damaged"));
        EXPECT_THROW(db.CreateNewUser("eve"), Exception);
        EXPECT_THROW(db.CreateNewGroup("Buyers"), Exception) << "it would be lost at the next start";
        // Even an explicit write leaves the place empty; a fresh file there would hide the damage
        // from the next start.
        db.WriteToDisk();
        EXPECT_FALSE(FileExists(file)) << "nothing takes its place";
    }
    EXPECT_FALSE(FileExists(file));
    Log().Clear();
    {
        // The next start still knows.
        TRemoteUserDB db;
        // A missing file alone is a normal first start, as in the tests above; it is the copy kept
        // beside it that makes this one refuse.
        EXPECT_TRUE(db.LoginRefusal());
        EXPECT_THAT(Log().Errors(), ElementsAre(AllOf(HasSubstr("is missing"), HasSubstr(kept.native()))));
        EXPECT_EQ(test::Slurp(kept), "<remotedb><us");
    }
    // Restored from a backup, it serves again.
    test::Spit(file, good);
    TRemoteUserDB db;
    EXPECT_FALSE(db.LoginRefusal());
    EXPECT_TRUE(db.GetUser("ann")->ValidatePassword("Tür"));
}

TEST_F(RemoteUserDBTest, TheMessageBoxCountsFromTheNewest) {
    struct Hub : IMessageHub {
        std::vector<std::string> MessageLines(const std::string&) override { return lines; }
        void ClearMessages(const std::string&) override { lines.clear(); }
        std::vector<std::string> lines{"short", "t2,p,j,v,s,e", "t3,p,j,v,s,e"};
    };
    GetServices().Adopt<IMessageHub>(std::make_unique<Hub>());
    const TRemoteUserMailbox box("bob");
    const auto times = [&](std::size_t from, std::size_t to) {
        std::string text;
        for (const TMailboxMsg& message : box.Messages(from, to).messages)
            text += message.dateTime;
        return text;
    };
    // Both ends count from the newest line and are included: 0 is t3 and 1 is t2.
    EXPECT_EQ(times(0, 1), "t3t2");
    // A range that cannot be served gives a message with "ERROR" in place of its time.
    EXPECT_EQ(times(5, 0), "ERROR");
    box.ClearMsgBox();
    EXPECT_FALSE(box.HasMsgs());
}

} // namespace
} // namespace qx5
