/*
 * Starts a real `qx5` process on a prepared data root and checks over HTTP, with curl, how logins
 * are slowed down and refused. The fixture's constructor writes the user and the settings to disk;
 * each test then starts the instance, sends its requests one after another and stops it. The order
 * of requests matters, because the delay depends on the failures before it. `LogIn` must come
 * first after a start, since it alone waits for the listener.
 */
#include "common/startup/odette_init.h"
#include "common/support/core_fixture.h"
#include "e2e/support/instance.h"
#include "partners/register.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/net/blocking_tcp.h"
#include "support/files.h"
#include "support/shell.h"
#include "users/remote_user_db.h"
#include "web/web_settings.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using namespace std::chrono_literals;

/// A data root whose web interface is on, with "berta", who may use it.
class WebLogins : public ::testing::Test {
protected:
    WebLogins() {
        RegisterPartners(core_.GetServices());
        RegisterUsers(core_.GetServices());
        EXPECT_TRUE(OdetteInit().InitModule("REMOTEUSER"));
        {
            // The user lives in a block of its own, so that it is gone before `Restart` below.
            TRemoteUser berta = RemoteUserDB()->CreateNewUser("berta");
            berta.SetPassword("Berta-Pw-1");
            berta.AddToGroup(std::string(kHTTPUsers));
            berta.Save();
            RemoteUserDB()->WriteToDisk();
        }
        DefineWebSettings();
        Settings().Set(kHttpActive, true);
        Settings().Set(kHttpPort, port_);
        core_.Restart();
    }

    struct Answer {
        std::string status;
        std::string body;
        std::chrono::steady_clock::duration took;
    };
    /// Posts the login form with curl, once the server listens.
    Answer LogIn(const std::string& password) {
        // curl would try a 503 again by itself: only the wait for the listener retries.
        ShellOutput(Format("curl -s --retry 20 --retry-connrefused --retry-delay 1 -o /dev/null http://%s:%d/",
                           qx5_.Address(), port_));
        const auto begin = std::chrono::steady_clock::now();
        const std::string status = ShellOutput(
            Format("curl -s -o answer.body -w %%{http_code} --data 'user=berta&pass=%s' http://%s:%d/user/login",
                   password, qx5_.Address(), port_),
            scratch_.Get());
        // Braces evaluate from left to right, so the time includes reading the body. Both helpers
        // write the same `answer.body`, which is why it is read before the next request can
        // replace it.
        return {status, Slurp(scratch_.Get() / "answer.body"), std::chrono::steady_clock::now() - begin};
    }
    /// Asks the monitoring API with basic authentication.
    Answer Basic(const std::string& password) {
        const auto begin = std::chrono::steady_clock::now();
        const std::string status = ShellOutput(
            Format("curl -s -o answer.body -w %%{http_code} -u 'berta:%s' http://%s:%d/api/v1/monitor/program",
                   password, qx5_.Address(), port_),
            scratch_.Get());
        return {status, Slurp(scratch_.Get() / "answer.body"), std::chrono::steady_clock::now() - begin};
    }

    CoreServices core_;
    // Port 0 lets the system pick a free port. The temporary listener is gone once the number is
    // read, which leaves the port to the instance; the constructor's body already needs the number
    // for the settings.
    const int port_ = TcpListener(0).Port();
    Instance qx5_{core_.Root()};
    TempDir scratch_;
};

TEST_F(WebLogins, AfterAWrongPasswordTheRightOneWaitsItsTurnTooUntilItSucceeds) {
    ASSERT_TRUE(qx5_.Start()) << qx5_.Output();
    const Answer first = LogIn("guess1");
    EXPECT_EQ(first.status, "401") << qx5_.Output();
    EXPECT_THAT(first.body, testing::HasSubstr("Unknown user or user-password combination invalid"));
    EXPECT_EQ(LogIn("guess2").status, "401");
    // The second failure set 2 s; each wait is measured from a start that comes a little after it.
    const Answer right = LogIn("Berta-Pw-1");
    EXPECT_EQ(right.status, "302");
    // The bound is 500 ms below the 2 s delay, to allow for the time between the server's answer
    // and the start of this measurement.
    EXPECT_GE(right.took, 1500ms) << "the right password waited its turn";
    const Answer after = LogIn("guess3");
    EXPECT_EQ(after.status, "401");
    EXPECT_LT(after.took, 1s) << "the success has forgiven the address";
    EXPECT_EQ(qx5_.Stop(), 0) << qx5_.Output();
}

TEST_F(WebLogins, BasicAuthenticationWaitsForTheTurnThatTheFormsFailureSetUntilItSucceeds) {
    ASSERT_TRUE(qx5_.Start()) << qx5_.Output();
    EXPECT_EQ(LogIn("guess1").status, "401") << qx5_.Output();
    const Answer second = Basic("guess2");
    EXPECT_EQ(second.status, "401");
    EXPECT_GE(second.took, 500ms) << "1 s after the form's failure: one delay for the address, on every path";
    const Answer right = Basic("Berta-Pw-1");
    // Only the authentication counts here, so whatever else the monitoring API answers is
    // accepted.
    EXPECT_NE(right.status, "401") << right.body;
    EXPECT_GE(right.took, 1500ms) << "the right password waited its turn, 2 s after the second failure";
    const Answer after = Basic("guess3");
    EXPECT_EQ(after.status, "401");
    // The delay doubles with each failure: 1 s, 2 s, then 4 s. A limit of 3 s tells a cleared
    // count from a third failure and still leaves room for a slow machine.
    EXPECT_LT(after.took, 3s) << "the success has forgiven the address, which would wait 4 s";
    EXPECT_EQ(qx5_.Stop(), 0) << qx5_.Output();
}

TEST_F(WebLogins, ADamagedUserDatabaseIsKeptAsideAndRefusesLoginsWithAClearText) {
    const Path file = core_.Root() / "DB" / "RemoteUsers.xml";
    // Cutting the file to 100 bytes breaks off the XML. The remainder is kept to compare it with
    // the file that was put aside.
    const std::string damaged = Slurp(file).substr(0, 100);
    Spit(file, damaged);
    ASSERT_TRUE(qx5_.Start()) << qx5_.Output();
    const Answer refused = LogIn("Berta-Pw-1");
    EXPECT_EQ(refused.status, "503") << qx5_.Output();
    EXPECT_THAT(refused.body, testing::HasSubstr("the remote user database is damaged"));
    EXPECT_EQ(qx5_.Stop(), 0) << qx5_.Output();
    EXPECT_EQ(Slurp(file.native() + ".damaged"), damaged);
    EXPECT_FALSE(FileExists(file)) << "nothing was written in its place";
    // The message may appear in the protocol file or in the output of the process; either will do.
    EXPECT_THAT(Slurp(core_.Root() / "Log" / "QX-Protocol.txt") + qx5_.Output(),
                testing::HasSubstr("No web or remote user can log in"));
}

} // namespace
} // namespace qx5::test
