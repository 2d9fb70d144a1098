#include "common/settings/settings.h"
#include "common/startup/odette_init.h"
#include "common/support/core_fixture.h"
#include "e2e/support/instance.h"
#include "partners/register.h"
#include "partners/support/test_partner.h"
#include "platform/format.h"
#include "platform/net/blocking_tcp.h"
#include "support/files.h"
#include "support/locations.h"
#include "support/shell.h"
#include "users/remote_user_db.h"
#include "web/web_settings.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

/// `qx5` with the web interface on, "berta" who may use it and a partner to send to.
class WebSessions : public ::testing::Test {
protected:
    void Prepare() {
        CoreServices data(qx5_.Root());
        RegisterPartners(data.GetServices());
        RegisterUsers(data.GetServices());
        EXPECT_TRUE(OdetteInit().InitModule("REMOTEUSER"));
        partner_ = AddOFTPPartner("QXB", [](TOFTPPartnerEdit& record) { record.SetAddress("127.0.0.1:1"); });
        {
            TRemoteUser berta = RemoteUserDB()->CreateNewUser("berta");
            berta.SetPassword("Berta-Pw-1");
            berta.AddToGroup(std::string(kHTTPUsers));
            berta.Save();
            RemoteUserDB()->WriteToDisk();
        }
        DefineWebSettings();
        Settings().Set(kHttpActive, true);
        Settings().Set(kHttpPort, port_);
        data.Restart();
    }

    ShellResult Visit(const std::string& arguments) {
        return Shell(Format("/usr/bin/python3 %s %s %d %s",
                            ShellQuote((SourceDir() / "tests/e2e/support/web_sessions.py").string()), qx5_.Address(),
                            port_, arguments));
    }

    Instance qx5_;
    const int port_ = TcpListener(0).Port();
    TestPartner partner_;
    TempDir scratch_;
};

// A restart ends every session: what the browser still shows leads to the login form, which says so in the
// browser's language, and the login leads back to the page.
TEST_F(WebSessions, APageKeptOverARestartLeadsToTheLoginAndBackToItself) {
    Prepare();
    const std::string state = ShellQuote((scratch_.Get() / "browser.json").string());
    ASSERT_TRUE(qx5_.Start()) << qx5_.Output();
    const ShellResult before = Visit(Format("before %s berta Berta-Pw-1 %s", state, partner_.keyCode));
    ASSERT_EQ(before.exitCode, 0) << before.output << qx5_.Output();
    ASSERT_EQ(qx5_.Stop(), 0) << qx5_.Output();
    ASSERT_TRUE(qx5_.Start()) << qx5_.Output();
    const ShellResult after = Visit(Format("after %s berta Berta-Pw-1", state));
    EXPECT_EQ(after.exitCode, 0) << after.output << qx5_.Output();
    EXPECT_THAT(after.output, testing::EndsWith("ok\n"));
    EXPECT_EQ(qx5_.Stop(), 0) << qx5_.Output();
}

} // namespace
} // namespace qx5::test
