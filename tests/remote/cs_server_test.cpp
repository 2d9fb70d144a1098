/*
 * Checks the client/server module from several sides: its port, its login codes, the partners'
 * change count, uploads and the backup of the inboxes. Only the port test opens sockets; the
 * others call LoginCheck, DoFunction or CSUploads::Receive directly, with AnnsConnection or a
 * memory stream in place of a client. The fixture starts the user database first, since logins are
 * checked against it. Settings take effect on a running module through OptionsChanged, so a test
 * changes them first and then calls that.
 */
#include "common/backup/backup_manager.h"
#include "common/settings/settings.h"
#include "common/startup/odette_init.h"
#include "jobs/support/jobs_fixture.h"
#include "platform/files.h"
#include "platform/net/blocking_tcp.h"
#include "remote/cs_server.h"
#include "remote/wire.h"
#include "support/wait.h"
#include "users/remote_user_db.h"

#include <sys/socket.h>

namespace qx5 {
namespace {

using std::chrono_literals::operator""s;

/// A request connection on which "ann" has logged in, for calling the functions without a socket.
class AnnsConnection final : public IRemoteConnection {
public:
    int ConnectionID() const override { return 1; }
    bool LocalHost() const override { return true; }
    // Objects are not kept: 0 is handed out and GetObject finds nothing, so this connection suits
    // only functions that store nothing on it.
    int AddObject(std::any) override { return 0; }
    std::any* GetObject(int) override { return nullptr; }
    void RemoveObject(int) override {}
    std::string User() const override { return "ann"; }
    const std::string& Peer() const override { return peer_; }

private:
    // A member because Peer returns a reference, which has to stay valid after the call.
    std::string peer_ = "127.0.0.1";
};

class ClientServerModule : public test::JobsTest {
protected:
    ClientServerModule() {
        RegisterUsers(GetServices());
        RegisterMessageHub(GetServices());
        EXPECT_TRUE(OdetteInit().InitModule("REMOTEUSER"));
    }

    /// Whether a client on that port is greeted.
    static bool Greeted(const FileDescriptor& socket) {
        // 25 characters of the line with its line end, and 4 bytes of id.
        char greeting[29] = {}; // the line and the connection id
        // MSG_WAITALL waits for all 29 bytes even if they come in pieces. A connection that ends
        // earlier gives fewer, and the result is false.
        return ::recv(socket.Get(), greeting, sizeof greeting, MSG_WAITALL) == sizeof greeting &&
               std::string_view(greeting, sizeof greeting).starts_with("OFTPInterface Password.\r\n");
    }
};

TEST_F(ClientServerModule, ANewPortRestartsTheServerTheSamePortLeavesItAndAPortInUseSwitchesItOff) {
    // The listener ends with the statement, which leaves a port number that was free a moment ago.
    const int first = TcpListener(0).Port();
    Settings().Set(kClientServerActive, true);
    Settings().Set(kClientServerPort, first);
    CSServer2 module;
    module.SetActive(true);
    ASSERT_TRUE(module.Active());
    const FileDescriptor client = ConnectTcp(test::LoopbackAddress(), first, 10s);
    ASSERT_TRUE(Greeted(client));

    OdetteInterface().OptionsChanged(); // nothing has changed: the client stays
    char byte = 0;
    // On an open connection with nothing to read, a call that does not wait gives -1; a closed one
    // would give 0.
    EXPECT_EQ(::recv(client.Get(), &byte, 1, MSG_DONTWAIT), -1) << "the connection was closed";

    const int second = TcpListener(0).Port();
    Settings().Set(kClientServerPort, second);
    OdetteInterface().OptionsChanged();
    EXPECT_EQ(module.Port(), second);
    EXPECT_TRUE(Greeted(ConnectTcp(test::LoopbackAddress(), second, 10s)));
    // This call waits, and 0 is the orderly end of the connection: the restart on the new port has
    // dropped the old client.
    EXPECT_EQ(::recv(client.Get(), &byte, 1, 0), 0) << "the old connection ended";

    // Holds its port until the test ends, so the server cannot have it. The module then also
    // clears the setting, not just its own state.
    const TcpListener taken(0);
    Settings().Set(kClientServerPort, taken.Port());
    OdetteInterface().OptionsChanged();
    EXPECT_FALSE(module.Active());
    EXPECT_FALSE(Settings().Get(kClientServerActive));
    EXPECT_TRUE(Log().Contains("Failed to start C/S server: "));
}

TEST_F(ClientServerModule, LoginCodesTellTheCasesApart) {
    TRemoteUserDB& users = *RemoteUserDB();
    // Both have the same password and differ only in the group, so -1 for bob can come only from
    // the missing membership.
    for (const auto& [name, member] : {std::pair{"ann", true}, std::pair{"bob", false}}) {
        TRemoteUser user = users.CreateNewUser(name);
        user.SetPassword("pw");
        if (member)
            user.AddToGroup(kClientServerUsers);
        user.Save();
    }
    CSServer2 module;
    // The numbers are what the clients read; the log says in words why a login was refused, and never the password.
    const struct {
        const char* user;
        const char* password;
        int answer;
        const char* logged;
    } cases[] = {
        {"ann", "pw", 0, nullptr},
        {"ann", "PW", -3, "The client/server login of \"ann\" was refused: the password is wrong."},
        {"bob", "pw", -1,
         "The client/server login of \"bob\" was refused: the user is not a member of "
         "\"Client/Server-Users\"."},
        {"nobody", "pw", -2,
         "The client/server login of \"nobody\" was refused: there is no remote user of that name."},
    };
    for (const auto& login : cases) {
        SCOPED_TRACE(login.user);
        EXPECT_EQ(module.LoginCheck(login.user, login.password, false).code, login.answer);
        if (login.logged) {
            EXPECT_TRUE(Log().Contains(login.logged)) << ::testing::PrintToString(Log().Warnings());
        }
    }
    EXPECT_FALSE(Log().Contains("PW"));
}

TEST_F(ClientServerModule, TheChangeCountOfThePartnersGrowsWithEachChangeOnly) {
    CSServer2 module;
    AnnsConnection ann;
    // The function writes its answer into the message it was given, so the count is read from
    // there after the call.
    const auto changes = [&] {
        WireMessage message{.function = 1};
        RemoteCall call{.message = message, .connection = ann};
        EXPECT_TRUE(module.DoFunction(call));
        return message.Integer(0);
    };
    const std::int64_t before = changes();
    EXPECT_EQ(changes(), before);
    test::AddOFTPPartner("first");
    const std::int64_t after = changes();
    // Greater, not greater by one: adding one partner may count as several changes.
    EXPECT_GT(after, before);
    EXPECT_EQ(changes(), after);
}

TEST_F(ClientServerModule, AnUploadIsPublishedWholeOrLeavesNoFileAtAll) {
    const test::TempDir folder;
    const Path target = folder / "order.txt";
    // The stream always holds 100 bytes, while announced is the length the client claims. With 200
    // the data ends halfway, as when a client breaks off.
    const auto receive = [&](const Path& to, std::int64_t announced) {
        MemoryStream socket(Bytes(100, 'o'));
        RequestStream stream(socket, announced);
        return CSUploads::Receive(stream, to);
    };
    EXPECT_FALSE(receive(folder / "missing" / "order.txt", 100)); // cannot be written: the client hears of it
    EXPECT_THROW(receive(target, 200), EWireError);               // the client broke off: the connection ends
    EXPECT_TRUE(std::filesystem::is_empty(folder.Get())) << "no partial file, not even a hidden one";
    EXPECT_TRUE(receive(target, 100));
    EXPECT_EQ(ReadFile(target), Bytes(100, 'o'));
    // The finished file is the only entry, so no temporary file is left beside it after a success
    // either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Get()), {}), 1);
}

TEST_F(ClientServerModule, TheBackupTakesTheInboxes) {
    // The module is only built, never switched on, and that is enough for its inboxes to be part
    // of the backup.
    const CSServer2 module;
    PutFile("$DATA$\\cs2\\ann.box", "Partner|0,1,7|a.txt\r\n");
    const test::TempDir target;
    ASSERT_TRUE(Backup().Execute(target / "copy"));
    // Execute returns before the copying is done, so the copy may be read only once Busy is false.
    ASSERT_TRUE(test::WaitUntil([] { return !Backup().Busy(); }));
    EXPECT_EQ(ReadFile(target / "copy" / "cs2" / "ann.box"), "Partner|0,1,7|a.txt\r\n");
}

} // namespace
} // namespace qx5
