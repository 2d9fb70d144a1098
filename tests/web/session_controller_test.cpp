#include "platform/error.h"
#include "web/session_controller.h"

#include <gmock/gmock.h>

namespace qx5 {
namespace {

TEST(SessionController, ARequestWhoseSessionEndsMeanwhileGoesOnAsAGuestAndBringsNoSessionBack) {
    TServerSessionController sessions;
    {
        const SessionBinding login(sessions, "AAAAAAAAAAAAAAA");
        sessions.SetSessionUser("ann");
    }
    const SessionBinding request(sessions, "AAAAAAAAAAAAAAA");
    EXPECT_FALSE(sessions.isGuestSession());
    sessions.endSession("AAAAAAAAAAAAAAA"); // a logout in another request
    EXPECT_EQ(sessions.GetSessionID(), "");
    EXPECT_TRUE(sessions.isGuestSession());
    EXPECT_EQ(sessions.GetSessionUser(), "");
    sessions.SetSessionParameter("language", "de");
    EXPECT_EQ(sessions.GetSessionParameter("language"), "de"); // kept for the rest of this request only
    EXPECT_NE(sessions.getModuleSession("/partnerdb"), nullptr);
    EXPECT_EQ(sessions.SessionCount(), 0);
}

TEST(SessionController, AThreadThatWasNeverBoundIsAProgrammingError) {
    TServerSessionController sessions;
    EXPECT_THROW(sessions.isGuestSession(), Exception);
    {
        const SessionBinding request(sessions, "BBBBBBBBBBBBBBB");
        sessions.endSession("BBBBBBBBBBBBBBB");
    }
    EXPECT_THROW(sessions.GetSessionUser(), Exception); // the binding's end forgets the ended session too
}

/// Logs `user` in to the session `id` within `most` sessions of that user.
bool LogIn(TServerSessionController& sessions, const std::string& id, const std::string& user, int most) {
    const SessionBinding request(sessions, id);
    return sessions.SetSessionUserWithin(user, most);
}

TEST(SessionController, AUsersSessionsAreBoundedAsTheyComeGoChangeTheirUserAndTheirId) {
    TServerSessionController sessions;
    EXPECT_FALSE(LogIn(sessions, "A00000000000000", "ann", 0));
    EXPECT_TRUE(LogIn(sessions, "A00000000000000", "ann", 2));
    EXPECT_TRUE(LogIn(sessions, "A00000000000000", "ann", 2)); // the same session again
    EXPECT_TRUE(LogIn(sessions, "B00000000000000", "ann", 2));
    EXPECT_FALSE(LogIn(sessions, "C00000000000000", "ann", 2));
    EXPECT_FALSE(LogIn(sessions, "A00000000000000", "ann", 2)); // two held: not even its own again
    EXPECT_TRUE(LogIn(sessions, "C00000000000000", "bob", 1));

    sessions.RenameSession("A00000000000000", "D00000000000000"); // a login renews the id
    EXPECT_FALSE(LogIn(sessions, "C00000000000000", "ann", 2));
    sessions.endSession("D00000000000000");
    EXPECT_TRUE(LogIn(sessions, "E00000000000000", "ann", 2));
    EXPECT_FALSE(LogIn(sessions, "F00000000000000", "ann", 2));
    {
        const SessionBinding request(sessions, "B00000000000000");
        sessions.SetSessionUser("bob");
    }
    EXPECT_FALSE(LogIn(sessions, "F00000000000000", "bob", 2));
    EXPECT_TRUE(LogIn(sessions, "F00000000000000", "ann", 2));

    // A login whose session ended while it ran logs nobody in, and takes no place of its user.
    {
        const SessionBinding request(sessions, "E00000000000000");
        sessions.endSession("E00000000000000");
        EXPECT_TRUE(sessions.SetSessionUserWithin("ann", 2));
    }
    EXPECT_TRUE(LogIn(sessions, "G00000000000000", "ann", 2));
    EXPECT_EQ(sessions.SessionsOf("ann"), (std::vector<std::string>{"F00000000000000", "G00000000000000"}));
}

} // namespace
} // namespace qx5
