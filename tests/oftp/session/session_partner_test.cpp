/*
 * Checks how a session settles who its partner is, without running a session. For an incoming
 * call, Identify looks up the record and then claims a channel from the manager; for an outgoing
 * one, Call loads the job's partner and VerifyAnswer judges what the other side replies. The tests
 * hand in a made-up agreement and a fake manager and line, and read the verdicts and the queued
 * reports.
 */
#include "oftp/session/session_partner.h"

#include "foundation/text.h"
#include "jobs/list/odet_job.h"
#include "oftp/support/session_fixture.h"

namespace qx5 {
namespace {

using oftp::EsidReason;
using Verdict = SessionPartner::Admission::Verdict;

/// A manager that has no channel left for a caller that has logged in.
class FullManager : public test::FakeManager {
public:
    bool ClaimChannel(L3AbstractLine&) override { return false; }
};

class SessionPartnerTest : public test::OftpSession {
protected:
    SessionPartnerTest() {
        // The partner records must exist before a test looks one up.
        AddPartners('5');
        line.BeginConnection();
    }

    // Fills in just the ID and password, the two values a partner gives to identify itself.
    static oftp::Agreement From(AnsiView id, AnsiView password) {
        oftp::Agreement agreed;
        agreed.partnerId = AnsiString(id);
        agreed.partnerPassword = AnsiString(password);
        return agreed;
    }

    test::FakeLine line{TL3Type::l3tTCPIP, true, {.ipAddress = "127.0.0.1"}};
};

TEST_F(SessionPartnerTest, ACallerIsAdmittedOnlyWhenItsRecordIsFoundAndAChannelIsFree) {
    test::FakeManager manager;
    SessionPartner known(line, manager);
    // The password comes padded with spaces to eight characters and must still match "SECRET".
    const SessionPartner::Admission admitted = known.Identify(From("O0013HOME", "SECRET  "));
    EXPECT_EQ(admitted.verdict, Verdict::Admitted);
    EXPECT_EQ(known.Name(), "HOME");
    EXPECT_EQ(admitted.found.outDir, home.outDir);
    EXPECT_EQ(admitted.found.password, "SECRET");

    // An unknown SSID and a wrong password are for the caller check to refuse; no channel is asked for.
    FullManager full;
    // The manager would refuse a channel, so Unknown instead of Refused shows that the record is
    // judged first.
    for (const auto& [id, password] : {std::pair{"O0013NOBODY", "SECRET"}, std::pair{"O0013HOME", "GUESS"}}) {
        SessionPartner unknown(line, full);
        const SessionPartner::Admission refused = unknown.Identify(From(id, password));
        EXPECT_EQ(refused.verdict, Verdict::Unknown) << id << " " << password;
        EXPECT_NE(refused.found.result, TFindASetResult::fasOK) << id << " " << password;
    }

    // A known caller without a free channel is asked to call again later.
    SessionPartner busy(line, full);
    // ID and password are those admitted above, so only the missing channel can cause the refusal.
    const SessionPartner::Admission later = busy.Identify(From("O0013HOME", "SECRET"));
    EXPECT_EQ(later.verdict, Verdict::Refused);
    EXPECT_EQ(later.reason, EsidReason::ResourcesUnavailable);
    EXPECT_EQ(later.description, "Please retry later.");
    ProcessEvents();
    EXPECT_TRUE(reports.Has(InternalErrors::noFreeChannelAvailable));
    ExpectNoSecret();
}

TEST_F(SessionPartnerTest, ACallToADeletedPartnerIsNotMadeAndSaysWhy) {
    test::FakeManager manager;
    test::FakeLine outgoing;
    SessionPartner called(outgoing, manager);
    JobPtr job = Job({{"ORDERS", "order data"}});
    EXPECT_TRUE(called.Call(*job));
    EXPECT_EQ(called.Name(), "REMOTE");
    // The own ID may carry trailing padding, which is no part of the comparison.
    EXPECT_EQ(TrimRight(called.OwnSSID()), "O0013HOME");

    // Only the key changes, so the failure comes from the partner lookup and not from the rest of
    // the job.
    job->keyCode = "GONE";
    SessionPartner gone(outgoing, manager);
    EXPECT_FALSE(gone.Call(*job));
    ProcessEvents();
    EXPECT_TRUE(std::any_of(reports.internal.begin(), reports.internal.end(),
                            [](const auto& e) { return e.parts.Joined() == "Partner \"GONE\" no longer exists."; }));
}

TEST_F(SessionPartnerTest, ACalledPartnersAnswerIsCheckedOnlyWhenTheJobAsksForIt) {
    test::FakeManager manager;
    test::FakeLine outgoing;
    SessionPartner called(outgoing, manager);
    ASSERT_TRUE(called.Call(*Job({{"ORDERS", "order data"}})));
    const oftp::Agreement stranger = From("O0013STRANGER", "SECRET");
    EXPECT_EQ(called.VerifyAnswer(stranger).esid, EsidReason::Normal);
    // The same object and the same answer as before: only this switch explains the different
    // result.
    called.CheckAnswers(true);
    EXPECT_NE(called.VerifyAnswer(stranger).esid, EsidReason::Normal);
    // The right ID still passes, so the check does not simply refuse everyone.
    EXPECT_EQ(called.VerifyAnswer(From("O0013REMOTE", "SECRET")).esid, EsidReason::Normal);
}

} // namespace
} // namespace qx5
