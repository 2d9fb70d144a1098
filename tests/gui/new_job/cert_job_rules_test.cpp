/*
 * Calls the rules behind the certificate and PDX jobs directly with small hand-built values, so no
 * page has to be opened. Only the partner test needs the GUI fixture, for its partner_ and for the
 * dialog texts it records. The other tests compare plain return values, such as captions and
 * moments, and share no state.
 */
#include "gui/jobs/new_job/cert_job_rules.h"
#include "gui/jobs/new_job/pdx_job_rules.h"
#include "gui/support/gui_fixture.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using enum CertJobType;

TEST(CertJobRules, OneNewCertificateMayNameTheOneItReplaces) {
    struct Case {
        CertJobType kind;
        std::size_t ticked;
        bool asks;
    };
    // Both the kind and the count decide: delivering with one ticked certificate asks, with two it
    // does not. The failure message prints the two numbers without a gap, so its last digit is the
    // count.
    for (const Case& c : {Case{cjtDeliver, 1, true}, Case{cjtReplace, 1, true}, Case{cjtDeliver, 2, false},
                          Case{cjtReplace, 0, false}, Case{cjtRequest, 1, false}, Case{cjtPDX, 1, false}})
        EXPECT_EQ(CertJobRules::MayNameReplaced(c.kind, c.ticked), c.asks) << static_cast<int>(c.kind) << c.ticked;
    EXPECT_FALSE(CertJobRules::EnoughChosen(0));
    EXPECT_TRUE(CertJobRules::EnoughChosen(2));
    EXPECT_FALSE(CertJobRules::OneReplacedChosen(2)) << "exactly one";
    EXPECT_TRUE(CertJobRules::OneReplacedChosen(1));
}

TEST(CertJobRules, TheGroupOfThePartnersSsidOpens) {
    const OwnCertGroup second{.mandantIdx = 2, .odetteId = "O0013SECOND"};
    EXPECT_TRUE(CertJobRules::GroupOpens(second, 2));
    // Index 0 is a real value that fails to match 2; the absence of a partner is expressed by
    // nullopt alone.
    EXPECT_FALSE(CertJobRules::GroupOpens(second, 0));
    EXPECT_TRUE(CertJobRules::GroupOpens(second, std::nullopt)) << "without a partner every group opens";
    EXPECT_EQ(CertJobRules::PartnerDescription(cjtRequest),
              "Select the partners from whom you want to request certificates.");
    EXPECT_EQ(CertJobRules::PartnerDescription(cjtPDX), "Select the partner whose contact data you want to send.");
}

class CertJobPartnerTest : public GuiTest {};

TEST_F(CertJobPartnerTest, APartnerWithoutCertificateExchangeIsToldSo) {
    // A null partner counts as one without the exchange, and the check itself raises the dialog.
    EXPECT_FALSE(CertJobRules::ExchangesCertificates(nullptr));
    EXPECT_THAT(Dialogs().Texts(),
                ::testing::ElementsAre("Automatic certificate exchange is not enabled for this partner."));
    EXPECT_FALSE(CertJobRules::CreateJob(partner_.keyCode, {.kind = cjtPDX})) << "the contact data are no such job";
    std::vector<JobPtr> jobs;
    EXPECT_FALSE(CertJobRules::CreateRevokeJobs({.kind = cjtReplace}, jobs)) << "nothing chosen, nothing revoked";
    EXPECT_TRUE(jobs.empty());
}

TEST(PdxJobRules, TheChosenSetGivesTheMomentAndAnotherReceiverOneMoreStep) {
    const DateTime later = DateTime::From({2031, 1, 1});
    PdxJobValues values{.useFromDates = {later}};
    EXPECT_EQ(PdxJobRules::ChosenMoment(values), DateTime()) << "zero: the certificates in use now";
    EXPECT_EQ(PdxJobRules::NextCaption(values), "Finish");
    EXPECT_THAT(PdxJobRules::Description(values), ::testing::HasSubstr("future date"));
    // The choice counts from one, because 0 means the certificates in use: 1 picks the first entry
    // of useFromDates.
    values.chosen = 1;
    values.alternativeReceiver = true;
    EXPECT_EQ(PdxJobRules::ChosenMoment(values), later);
    EXPECT_EQ(PdxJobRules::NextCaption(values), "Next");
    EXPECT_THAT(PdxJobRules::Description({}), ::testing::HasSubstr("will be included in the PDX file"));
}

} // namespace
} // namespace qx5::test
