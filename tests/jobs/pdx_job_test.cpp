/*
 * Checks that CreatePDXJob builds a certificate job that carries our own communication setup, and
 * that it throws when the partner has the exchange switched off or the setup cannot be made. The
 * fixture supplies one partner with AutoCertSupport on and one with it off, and FixedSetup takes
 * the place of the service that says who we are. The success case has to adopt FixedSetup before
 * it creates the job.
 */
#include "jobs/files/file_line_cert.h"
#include "jobs/list/pdx_job.h"
#include "jobs/support/jobs_fixture.h"
#include "partners/oftp_partner_edit.h"
#include "partners/partner_services.h"
#include "partners/setup/comm_setup.h"
#include "platform/files.h"

#include <gmock/gmock.h>

namespace qx5 {
namespace {

using ::testing::HasSubstr;

/// Our setup as far as a job needs it: who we are.
class FixedSetup final : public IOwnCommSetup {
public:
    bool InitFromGlobalPreferences(TOFTPCommSetup& setup, const Request&) override {
        setup.odetteID = "O0013OWN";
        setup.stationInformation.stationName = "Plant 4";
        return true;
    }
};

class PDXJobs : public test::JobsTest {
protected:
    const test::TestPartner exchanging = test::AddOFTPPartner(
        "Acme", [](TOFTPPartnerEdit& partner) { partner.SetFlagFieldBool(PartnerFlag::AutoCertSupport, true); });
    const test::TestPartner plain = test::AddOFTPPartner(
        "Plain", [](TOFTPPartnerEdit& partner) { partner.SetFlagFieldBool(PartnerFlag::AutoCertSupport, false); });
};

TEST_F(PDXJobs, APartnerWithoutCertificateExchangeGetsNoSetup) {
    EXPECT_THAT([&] { CreatePDXJob({.partner = plain.keyCode}); },
                ::testing::ThrowsMessage<Exception>(HasSubstr("Automatic certificate exchange is not enabled")));
}

TEST_F(PDXJobs, ASetupThatCannotBeMadeIsReportedAndLeavesNoFile) {
    // No IOwnCommSetup is adopted in this test, so the partner gets past the flag check and the
    // failure comes from the setup itself.
    EXPECT_THAT([&] { CreatePDXJob({.partner = exchanging.keyCode}); },
                ::testing::ThrowsMessage<Exception>(HasSubstr("could not be created")));
    EXPECT_FALSE(FileExists(PDXOutFile(exchanging.keyCode)));
}

TEST_F(PDXJobs, TheSetupGoesToTheReceiverAsACertificateJob) {
    GetServices().Adopt<IOwnCommSetup>(std::make_unique<FixedSetup>());
    // The flag counts for the partner, not for the receiver: plain has it off and still gets the
    // job. Key code and file name follow the receiver.
    const JobPtr job = CreatePDXJob({.partner = exchanging.keyCode, .receiver = plain.keyCode});
    ASSERT_TRUE(job);
    EXPECT_EQ(job->keyCode, plain.keyCode);
    EXPECT_EQ(job->jobType, TOdetJobType::OdetteCertJob);
    const Path file = PDXOutFile(plain.keyCode);
    EXPECT_EQ(file.filename(), "pdx_out_" + plain.keyCode + ".unsigned.xml");
    EXPECT_THAT(test::Slurp(file), HasSubstr("O0013OWN"));
    ASSERT_EQ(job->GetFileList().Count(), 1u);
    const auto* line = dynamic_cast<const TFileLineCert*>(&job->GetFileList().GetFileLine(0));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->CertCmd(), TFileLineCertCmd::certCommSetup);
    const TGPID id = Insert(job);
    EXPECT_TRUE(JobList().JobExists(id));
}

} // namespace
} // namespace qx5
