#include "common/settings/settings.h"
#include "common/startup/odette_init.h"
#include "jobs/support/jobs_fixture.h"
#include "platform/net/blocking_tcp.h"
#include "remote/cs_server.h"
#include "users/remote_user_db.h"

#include <sys/socket.h>

namespace qx5 {
namespace {

using std::chrono_literals::operator""s;

class ClientServerModule : public test::JobsTest {
protected:
    ClientServerModule() {
        RegisterUsers(GetServices());
        RegisterMessageHub(GetServices());
        EXPECT_TRUE(OdetteInit().InitModule("REMOTEUSER"));
    }

    /// Whether a client on that port is greeted.
    static bool Greeted(const FileDescriptor& socket) {
        char greeting[29] = {}; // the line and the connection id
        return ::recv(socket.Get(), greeting, sizeof greeting, MSG_WAITALL) == sizeof greeting &&
               std::string_view(greeting, sizeof greeting).starts_with("OFTPInterface Password.\r\n");
    }
};

TEST_F(ClientServerModule, ANewPortRestartsTheServerTheSamePortLeavesItAndAPortInUseSwitchesItOff) {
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
    EXPECT_EQ(::recv(client.Get(), &byte, 1, MSG_DONTWAIT), -1) << "the connection was closed";

    const int second = TcpListener(0).Port();
    Settings().Set(kClientServerPort, second);
    OdetteInterface().OptionsChanged();
    EXPECT_EQ(module.Port(), second);
    EXPECT_TRUE(Greeted(ConnectTcp(test::LoopbackAddress(), second, 10s)));
    EXPECT_EQ(::recv(client.Get(), &byte, 1, 0), 0) << "the old connection ended";

    const TcpListener taken(0);
    Settings().Set(kClientServerPort, taken.Port());
    OdetteInterface().OptionsChanged();
    EXPECT_FALSE(module.Active());
    EXPECT_FALSE(Settings().Get(kClientServerActive));
    EXPECT_TRUE(Log().Contains("Failed to start C/S server: "));
}

TEST_F(ClientServerModule, LoginCodesTellTheCasesApart) {
    TRemoteUserDB& users = *RemoteUserDB();
    for (const auto& [name, member] : {std::pair{"ann", true}, std::pair{"bob", false}}) {
        TRemoteUser user = users.CreateNewUser(name);
        user.SetPassword("pw");
        if (member)
            user.AddToGroup(kClientServerUsers);
        user.Save();
    }
    CSServer2 module;
    EXPECT_EQ(module.LoginCheck("ann", "pw", false), 0);
    EXPECT_EQ(module.LoginCheck("ann", "PW", false), -3);
    EXPECT_EQ(module.LoginCheck("bob", "pw", false), -1);
    EXPECT_EQ(module.LoginCheck("nobody", "pw", false), -2);
}

} // namespace
} // namespace qx5
