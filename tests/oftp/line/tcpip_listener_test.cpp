/*
 * Drives a TL3TCPIPMultiListen against a manager that records the lines it is handed back. For a
 * plain release and for a user abort, a line is released twice; then the manager's record, the
 * line's success flag and the internal errors told to a registered module are compared with the
 * case. ProcessEvents has to run before those checks.
 */
#include "oftp/line/tcpip_listener.h"

#include "common/events/odette_interface.h"
#include "common/support/core_fixture.h"
#include "oftp/support/session_fixture.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

/// Counts the lines handed back to it.
class CountingManager : public FakeManager {
public:
    void RemoveChannel(L3AbstractLine& line, bool immediatelyRetry) override {
        removed.push_back(&line);
        // Adds 0 or 1 and is not reset between the cases, so a single request for an immediate
        // retry in either of them shows.
        retried += immediatelyRetry;
    }

    std::vector<L3AbstractLine*> removed;
    int retried = 0;
};

class TcpipListenerRelease : public CoreTest {
protected:
    TcpipListenerRelease() {
        TRegisterModule module;
        module.OnInternalError = [this](const InternalErrorInfo& e) { told.push_back(e.code); };
        // Declared last, the registration is destroyed first, before `told`, which its callback
        // writes to.
        registration = OdetteInterface().RegisterModule(std::move(module));
    }

    CountingManager manager;
    TL3TCPIPMultiListen listener{manager};
    std::vector<InternalErrors> told;
    ModuleRegistration registration;
};

TEST_F(TcpipListenerRelease, HandsEachOfItsLinesBackOnceAndBooksAUserAbortAsClosedByTheUser) {
    const struct {
        TTimeoutError reason;
        bool booked;
    } cases[] = {{TTimeoutError::NoTimeout, false}, {TTimeoutError::userBreak, true}};
    for (const auto& c : cases) {
        std::unique_ptr<L3AbstractLine> line = listener.CreateActiveLine({.ipAddress = "192.0.2.1"}, 0);
        // Starts as true so that the abort's change to false can be seen.
        line->SetConnSuccess(true);
        manager.removed.clear();
        told.clear();

        listener.ReleaseChannel(*line, c.reason);
        listener.ReleaseChannel(*line, c.reason); // a line released already is not the listener's any more
        ProcessEvents();

        EXPECT_THAT(manager.removed, testing::ElementsAre(line.get())) << static_cast<int>(c.reason);
        EXPECT_EQ(manager.retried, 0);
        EXPECT_EQ(line->ConnSuccess(), !c.booked);
        EXPECT_EQ(told, c.booked ? std::vector{InternalErrors::UserClose} : std::vector<InternalErrors>{});
    }
}

} // namespace
} // namespace qx5::test
