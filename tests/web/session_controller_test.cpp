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

} // namespace
} // namespace qx5
