#include "web/http_sessions.h"

#include <gmock/gmock.h>

namespace qx5 {
namespace {

using std::chrono_literals::operator""s;
using std::chrono_literals::operator""min;

/// A session list of small bounds that records which sessions ended, and which of them had logged in.
struct Sessions {
    std::vector<std::string> ended;
    std::vector<std::string> endedMembers;
    HttpSessionList list{{.timeOut = 20min, .guestTimeOut = 1min, .guests = 3},
                         [this](const std::string& id, bool loggedIn) {
                             ended.push_back(id);
                             if (loggedIn)
                                 endedMembers.push_back(id);
                         }};
};

TEST(HttpSessions, VisitsWithoutACookieHoldABoundedNumberOfShortSessionsAndALoginLeavesTheirRanks) {
    TestClock clock(Now());
    Sessions sessions;
    const std::string member = sessions.list.Renew(sessions.list.FindOrCreate("", "127.0.0.1").id, "127.0.0.1");
    std::vector<std::string> guests;
    for (int i = 0; i < 5; ++i)
        guests.push_back(sessions.list.FindOrCreate("", "127.0.0.1").id);
    EXPECT_EQ(sessions.list.GuestCount(), 3U);
    // The first guest became the member and went on under a new id; of the five after it, the two oldest gave way.
    ASSERT_EQ(sessions.ended.size(), 2U);
    EXPECT_EQ(sessions.ended[0], guests[0]);
    EXPECT_EQ(sessions.ended[1], guests[1]);
    EXPECT_TRUE(sessions.list.FindOrCreate(guests[1], "127.0.0.1").created) << "a displaced guest is gone";
    EXPECT_FALSE(sessions.list.FindOrCreate(member, "127.0.0.1").created) << "the member stays whatever came";

    // A guest used again is the last to give way.
    EXPECT_FALSE(sessions.list.FindOrCreate(guests[3], "127.0.0.1").created);
    sessions.list.FindOrCreate("", "127.0.0.1");
    EXPECT_FALSE(sessions.list.FindOrCreate(guests[3], "127.0.0.1").created);
    EXPECT_THAT(sessions.ended, testing::Contains(guests[4]));

    // Guests end after a minute idle, the member only after its own time-out.
    clock.Advance(61s);
    sessions.list.ExpireIdle();
    EXPECT_EQ(sessions.list.GuestCount(), 0U);
    EXPECT_FALSE(sessions.list.FindOrCreate(member, "127.0.0.1").created);
    clock.Advance(20min + 1s);
    EXPECT_TRUE(sessions.list.FindOrCreate(member, "127.0.0.1").created) << "expired even before the timer ran";
    sessions.list.ExpireIdle();
    EXPECT_THAT(sessions.ended, testing::Contains(member));
    EXPECT_EQ(sessions.endedMembers, std::vector<std::string>{member}) << "no guest had logged in";
}

TEST(HttpSessions, ASessionIsFoundOnlyFromItsOwnAddressAndARenewalRetiresTheOldId) {
    Sessions sessions;
    const std::string guest = sessions.list.FindOrCreate("", "127.0.0.1").id;
    EXPECT_TRUE(sessions.list.FindOrCreate(guest, "127.0.0.2").created);
    const std::string member = sessions.list.Renew(guest, "127.0.0.1");
    EXPECT_NE(member, guest);
    EXPECT_TRUE(sessions.list.FindOrCreate(guest, "127.0.0.1").created) << "the id known before the login";
    EXPECT_FALSE(sessions.list.FindOrCreate(member, "127.0.0.1").created);
    EXPECT_TRUE(sessions.list.FindOrCreate(member, "127.0.0.2").created);
    // A guest that others displaced while its login ran still logs in, at its address.
    const std::string displaced = sessions.list.Renew("AAAAAAAAAAAAAAA", "127.0.0.3");
    EXPECT_FALSE(sessions.list.FindOrCreate(displaced, "127.0.0.3").created);
    sessions.list.Close(member);
    sessions.list.CloseAll();
    EXPECT_THAT(sessions.endedMembers, testing::UnorderedElementsAre(member, displaced)) << "a logout, then the stop";
    EXPECT_EQ(sessions.ended.size(), 5U) << "with the three guests that the look-ups above made";
}

} // namespace
} // namespace qx5
