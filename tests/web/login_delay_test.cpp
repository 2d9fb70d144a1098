/*
 * Checks that wrong passwords cost growing waiting time, whether they come by form, by basic
 * authentication or by a password change. A test clock moved by a driver stands in for real
 * waiting, so hours pass at once and Moved() tells how much time the throttle has taken.
 */
#include "channels/status_monitor.h"
#include "foundation/support/throttle_clock.h"
#include "platform/encoding.h"
#include "web/modules/mod_monitor.h"
#include "web/support/web_fixture.h"

namespace qx5 {
namespace {

using namespace std::chrono_literals;

class WebLoginDelay : public test::WebTest {
protected:
    // Sends credentials as "user:password" in a single raw request without a session cookie, so
    // each call is a login of its own.
    test::RawAnswer Basic(std::string_view credentials) {
        return test::Exchange(Port(), "GET /api/v1/monitor/program HTTP/1.1\r\nHost: qx5\r\nAuthorization: Basic " +
                                          ToBase64(credentials) + "\r\n\r\n");
    }
};

TEST_F(WebLoginDelay, AThousandWrongLoginsByFormAndByBasicAuthenticationTakeHoursAndTheRightOneWaitsToo) {
    RegisterStatusMonitor(GetServices(), false);
    // Provides the monitor address that Basic() requests.
    Server().ModuleController().RegisterModule(MonitorModuleClass(QX5Monitor()));
    TestClock clock(Now());
    const test::ThrottleClock driver(clock, *FindLoginThrottle());
    test::WebClient client = Client();
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(client.Post("/user/login", "user=ann&pass=guess").status, 401) << i;
    // By the steps in the next test, 1000 guesses mean 999 waits: 31 s for the first five, then
    // 994 times 30 s, over eight hours.
    EXPECT_GE(driver.Moved(), 1h);
    const Milliseconds guessed = driver.Moved();
    ASSERT_EQ(Basic("ann:pw word").status, 200);
    EXPECT_EQ(driver.Moved() - guessed, 30s) << "the right password waited its turn";

    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(Basic("ann:guess").status, 401) << i;
    EXPECT_GE(driver.Moved() - guessed, 1h + 30s);
    const Milliseconds before = driver.Moved();
    EXPECT_EQ(client.Post("/user/login", "user=ann&pass=pw+word").status, 302);
    EXPECT_EQ(driver.Moved() - before, 30s);
    EXPECT_EQ(Basic("ann:pw word").status, 200);
    EXPECT_EQ(driver.Moved() - before, 30s) << "the success has forgiven the address";
}

TEST_F(WebLoginDelay, GuessingTheCurrentPasswordOfAPasswordChangeCostsTheSameTime) {
    // Logs in before the test clock exists, so this login is not part of the measured time.
    test::WebClient client = LoggedIn("lim");
    TestClock clock(Now());
    const test::ThrottleClock driver(clock, *FindLoginThrottle());
    for (int i = 0; i < 8; ++i) {
        const test::RawAnswer wrong = client.Post("/user/dochangepw", "oldpw=guess&newpw1=mine&newpw2=mine");
        ASSERT_EQ(wrong.status, 200) << i;
        EXPECT_THAT(wrong.body, ::testing::HasSubstr("The current password is wrong.")) << i;
    }
    // Eight guesses make seven waits, 91 s in all: the first is free, then the wait doubles from 1
    // s and stops at 30 s instead of 32 s.
    EXPECT_EQ(driver.Moved(), 1s + 2s + 4s + 8s + 16s + 30s + 30s);
    const Milliseconds before = driver.Moved();
    const test::RawAnswer right = client.Post("/user/dochangepw", "oldpw=pw+word&newpw1=mine&newpw2=mine");
    EXPECT_THAT(right.body, ::testing::Not(::testing::HasSubstr("The current password is wrong.")));
    EXPECT_EQ(driver.Moved() - before, 30s) << "the right one waited its turn";
}

} // namespace
} // namespace qx5
