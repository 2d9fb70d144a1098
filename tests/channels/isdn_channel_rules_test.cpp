/*
 * Checks who gets in when ISDN channels run short and how many channels a transport is given. The
 * rules object answers at once, while the events that a refusal posts wait on the bus until
 * ProcessEvents delivers them to the module registered by the fixture. A test must therefore
 * process events before it reads the counters. The channel count is checked through a stub handler
 * of which only the limit varies.
 */
#include "channels/abstract_handler.h"
#include "channels/channel_settings.h"
#include "channels/isdn_channel_rules.h"
#include "common/events/odette_interface.h"
#include "jobs/support/jobs_fixture.h"

#include <gtest/gtest.h>

namespace qx5::test {
namespace {

/// A partner who keeps an ISDN channel for itself and calls from "0711 1234", and one who does not.
class IsdnChannelRulesTest : public JobsTest {
protected:
    IsdnChannelRulesTest() {
        AddOFTPPartner("Vip", [](TOFTPPartnerEdit& partner) {
            partner.SetL3Type(TL3Type::l3tISDN);
            partner.SetPriority(1);
            partner.ChangeSpecialFuncs().isdnNrInGoing = "0711 1234";
        });
        AddOFTPPartner("Plain", [](TOFTPPartnerEdit& partner) { partner.SetL3Type(TL3Type::l3tISDN); });
        TRegisterModule module;
        // The comparison adds 0 or 1, so internal errors with another code leave the count alone.
        module.OnInternalError = [this](const InternalErrorInfo& error) { blocked_ += error.code == kBlocked; };
        module.OnBeginConnection = [this](const ConnectionBegin& begin) {
            // Filtering on direction and transport makes the list prove that a refusal is logged
            // as an incoming ISDN connection.
            if (begin.incoming && begin.l3Type == TL3Type::l3tISDN)
                callers_.push_back(begin.partnerNum);
        };
        module.OnEndConnection = [this] { ++ended_; };
        registration_ = OdetteInterface().RegisterModule(std::move(module));
    }

    static constexpr InternalErrors kBlocked = InternalErrors::IncomingBlocked;
    IsdnChannelRules rules_;
    int blocked_ = 0;
    std::vector<std::string> callers_; ///< of the connections logged
    int ended_ = 0;
    // Declared last and so destroyed first, before the counters that the callbacks write to
    // through `this`.
    ModuleRegistration registration_;
};

TEST_F(IsdnChannelRulesTest, WhileAChannelIsTakenOnlyVipsGetOneAndARefusedCallerIsLoggedAsAConnection) {
    struct Case {
        const char* name;
        IsdnChannelUse use;
        const char* caller;
        bool admitted;
        bool jobsOfVipsOnly;
    };
    // The use is written as slots, then free ones: {2, 1} means two channels with one taken. The
    // restriction starts when fewer are free than exist, but not with one slot or none, so {1, 0}
    // still admits a stranger. Numbers match when either contains the other. An empty number is
    // contained in every other, which is why a withheld one has its own case.
    const Case cases[] = {
        {"every channel free", {2, 2}, "0999", true, false},
        {"one taken, a stranger", {2, 1}, "0999", false, true},
        {"one taken, the VIP's number", {2, 1}, "0711 1234", true, true},
        {"one taken, a part of it", {2, 1}, "1234", true, true},
        {"all taken, one that contains it", {3, 0}, "00490711 1234", true, true},
        {"one taken, a caller who withholds the number", {2, 1}, "", false, true},
        {"one channel only", {1, 0}, "0999", true, false},
        {"no channel", {0, 0}, "0999", true, false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // The fixture is shared by all cases of the loop, so what one case counted must not reach
        // the next.
        blocked_ = ended_ = 0;
        callers_.clear();
        EXPECT_EQ(rules_.AdmitCaller(each.use, each.caller, "4711"), each.admitted);
        EXPECT_EQ(rules_.VIPJobsOnly(each.use), each.jobsOfVipsOnly);
        ProcessEvents();
        EXPECT_EQ(blocked_, each.admitted ? 0 : 1);
        // For the withheld number the list holds one empty string, which is not the same as an
        // empty list: that caller is logged too.
        EXPECT_EQ(callers_, each.admitted ? std::vector<std::string>{} : std::vector<std::string>{each.caller});
        EXPECT_EQ(ended_, each.admitted ? 0 : 1) << "the refused caller's connection ends at once";
    }
}

TEST_F(IsdnChannelRulesTest, APartnerWhoBecomesAVipCountsFromTheNextQuestionOn) {
    const IsdnChannelUse short_{.slots = 2, .free = 1};
    EXPECT_FALSE(rules_.AdmitCaller(short_, "0888", "4711"));
    // The same rules object is asked before and after, so an answer remembered from the first
    // question would fail the second. Priority 2 counts as well as the 1 of the fixture's partner.
    AddOFTPPartner("Late", [](TOFTPPartnerEdit& partner) {
        partner.SetL3Type(TL3Type::l3tISDN);
        partner.SetPriority(2);
        partner.ChangeSpecialFuncs().isdnNrInGoing = "0888";
    });
    EXPECT_TRUE(rules_.AdmitCaller(short_, "0888", "4711"));
}

/// A transport whose handler can carry `limit` connections at once.
class LimitedHandler final : public L3AbstractHandler {
public:
    explicit LimitedHandler(std::optional<int> limit) : limit_(limit) {}
    TL3Type GetL3Type() const override { return TL3Type::l3tISDN; }
    // An empty optional stands for no limit, which differs from a limit of 0.
    std::optional<int> ChannelLimit() const override { return limit_; }
    std::unique_ptr<L3AbstractLine> CreateActiveLine(const NetWorkParams&, TGPID) override { return nullptr; }
    void FinalizeConnection(L3AbstractLine&) override {}
    void InitializeActiveConnection(L3AbstractLine&, const TOdetCaps&, std::shared_ptr<TOdetJob>,
                                    TMainControl&) override {}
    void InitializePassiveConnection(L3AbstractLine&, const TOdetCaps&, TMainControl&) override {}
    void ReleaseChannel(L3AbstractLine&, TTimeoutError) override {}
    void SetOptions(const TOdetCaps&) override {}
    void StartListening() override {}
    void StopListening() override {}

private:
    std::optional<int> limit_;
};

TEST_F(IsdnChannelRulesTest, ATransportGetsItsConfiguredChannelsButNoMoreThanItsHandlerCarries) {
    // The smaller number wins: 6 configured and 2 carried give 2, 6 and 8 give 6.
    Settings().Set(ChannelCountSetting(TL3Type::l3tISDN), 6);
    const LimitedHandler unbounded(std::nullopt), twoBChannels(2), eightBChannels(8);
    EXPECT_EQ(IsdnChannelRules::ChannelCount(TL3Type::l3tISDN, nullptr), 6) << "no handler";
    EXPECT_EQ(IsdnChannelRules::ChannelCount(TL3Type::l3tISDN, &unbounded), 6) << "no limit";
    EXPECT_EQ(IsdnChannelRules::ChannelCount(TL3Type::l3tISDN, &twoBChannels), 2);
    EXPECT_EQ(IsdnChannelRules::ChannelCount(TL3Type::l3tISDN, &eightBChannels), 6);
}

} // namespace
} // namespace qx5::test
