/*
 * Covers the jobs that request, deliver and replace certificates, from choosing the own
 * certificate to cleaning up after a replacement. Own certificates are kept per own Odette ID, and
 * a job takes its certificates and sender ID from the index number of that ID. A replacement
 * additionally marks the old certificate and keeps the ids of its files in the settings until
 * ForgetReplacementFiles finds them finished. The tests read the created file lines and the
 * certificate files behind them.
 */
#include "oftp/security/cert_jobs.h"

#include "common/settings/settings.h"
#include "foundation/text.h"
#include "jobs/files/file_line_cert.h"
#include "jobs/list/replace_jobs.h"
#include "oftp/security/cert_exchange.h"
#include "partners/mandant_manager.h"
#include "partners/register.h"
#include "partners/support/test_partner.h"
#include "platform/files.h"
#include "security/certdb/cert_paths.h"
#include "security/support/security_fixture.h"
#include "support/files.h"
#include "support/shell.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using enum TCertUsage;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

const TCertUsageSet kExchanged{cuOFTP2_FileEncrytion, cuOFTP2_FileSigning, cuOFTP2_EERPSigning, cuOFTP2_Authentication};

/// Two own Odette IDs whose index numbers differ from their list positions, and partners of every kind that a
/// certificate job must tell apart.
class CertJobs : public SecurityTest {
protected:
    // The default ID has index number 0, the first added one gets 1 and the second 2. Once the
    // first is deleted, index number 2 sits at list position 1, so code that mixes up the two
    // picks the wrong ID or none. Deleting takes two steps: the mark has to be saved with Update
    // before DeleteMarked can act on it.
    CertJobs() {
        RegisterPartners(GetServices());
        const int gone = MandantManager().AddNewID(AnsiString("O0013GONE"));
        second = MandantManager().AddNewID(AnsiString("O0013SECOND"));
        TMandant doomed = MandantManager().GetMandant(gone);
        doomed.markedForDelete = true;
        MandantManager().Update(doomed);
        MandantManager().DeleteMarked();
    }

    // A further call for the same index adds a certificate beside the earlier ones instead of
    // taking their place, which is how an ID comes to hold an old and a renewed one.
    Certificate Own(const std::string& name, int mandantIdx, int fromDay = -2, int toDay = 365) {
        const Certificate made = pki.Issue(ca, {.name = name, .fromDay = fromDay, .toDay = toDay}).cert;
        CertDB().SetOwnCert(made, mandantIdx, kExchanged);
        return made;
    }
    TestPartner Partner(const std::string& name, int ownIdx, const std::function<void(TOFTPPartnerEdit&)>& more = {}) {
        return AddOFTPPartner(name, [&](TOFTPPartnerEdit& partner) {
            partner.SetFlagFieldBool(PartnerFlag::AutoCertSupport, true);
            partner.ChangeSpecialFuncs().ownSSIDIdx = ownIdx;
            partner.ChangeSpecialFuncs().ownSFIDIdx = ownIdx;
            // Runs last so that a test can override the defaults set above, as "NoExchange" does
            // with AutoCertSupport.
            if (more)
                more(partner);
        });
    }
    static const TFileLineCert& Line(TOdetJob& job, std::size_t i = 0) {
        return dynamic_cast<const TFileLineCert&>(job.GetFileList().GetFileLine(i));
    }
    // Finds the reference by its digest and returns a copy of its present state. After a job has
    // been created or finished it must be asked again, because an earlier copy does not show a
    // changed replaceInProgress. An ID without an entry and an unknown certificate both give
    // nullopt, so dereference the result only where the certificate was stored before.
    std::optional<TCertReference> Reference(const Certificate& certificate, int mandantIdx) const {
        const auto item = CertDB().GetOwnCertItem(cert_item::kOftp2, mandantIdx);
        for (const TCertReference& reference : item ? item->refs : TCertRefList{})
            if (reference.digest == TCertReference::CreateFromCert(certificate, TCertDBStore::csOwn).digest)
                return reference;
        return std::nullopt;
    }

    const Identity ca = TrustedAuthority();
    int second = 0;
};

TEST_F(CertJobs, OffersTheCertificatesValidNowUnderTheIndexNumberOfTheirOdetteID) {
    Own("Default", 0);
    Own("Second", second);
    Own("Expired", second, -30, -1);
    Own("Tomorrow", second, 1, 30);
    ASSERT_EQ(MandantManager().GetItem(1).manIdx, second) << "position 1 holds index number 2";
    const std::vector<OwnCertGroup> groups = OwnCertificatesValidAt(Now());
    // One group for the default ID and one for the second. The latter holds three certificates,
    // but one ended yesterday and one starts tomorrow, which leaves a single one.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[1].mandantIdx, second);
    EXPECT_EQ(groups[1].odetteId, "O0013SECOND");
    ASSERT_EQ(groups[1].certificates.size(), 1u) << "neither the expired nor the future one";
    EXPECT_EQ(groups[1].certificates[0].GetCommonName(), "Second");

    TMandant removed = MandantManager().GetMandant(second);
    removed.markedForDelete = true;
    MandantManager().Update(removed);
    MandantManager().DeleteMarked();
    ASSERT_EQ(OwnCertificatesValidAt(Now()).size(), 1u) << "an ID without certificates has no group";
}

TEST_F(CertJobs, ARequestSendsTheFirstOwnCertificateOfThePartnersID) {
    const TestPartner acme = Partner("Acme", second);
    // With no own certificate there is nothing to ask with, so creating the job throws instead of
    // returning an empty job.
    EXPECT_THAT([&] { CreateCertRequestJob(acme.keyCode); },
                ::testing::ThrowsMessage<Exception>(HasSubstr("at least one own OFTP2 certificate")));
    // The default ID gets a certificate first, so a job that ignored the partner's own ID would
    // send "Default" and fail the subject test below.
    Own("Default", 0);
    const Certificate mine = Own("Second", second);
    const JobPtr job = CreateCertRequestJob(acme.keyCode);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->jobType, TOdetJobType::OdetteCertJob);
    EXPECT_EQ(job->GetFileList().destPath, acme.outDir);
    ASSERT_EQ(job->GetFileList().Count(), 1u);
    EXPECT_EQ(Line(*job).CertCmd(), TFileLineCertCmd::certRequest);
    // The line names a file in the own certificate folder. Reading it with openssl proves that the
    // job has written it, and written it as DER.
    const Path file = OwnCertPath() / Line(*job).PhysicalFileName();
    EXPECT_THAT(ShellOutput("openssl x509 -inform DER -noout -subject -in " + ShellQuote(file.native())),
                HasSubstr("CN = Second"));
}

TEST_F(CertJobs, ADeliveryCarriesEachCertificateWithItsOdetteIDAndTheReplacedOne) {
    const TestPartner acme = Partner("Acme", 0);
    const Certificate first = Own("First", 0);
    const Certificate other = Own("Other", second);
    const Certificate old = Own("Old", 0);
    // Each certificate is paired with the index number of its Odette ID, and that number decides
    // the sender of its line. The last argument is the certificate being replaced; its description
    // travels with the line.
    const JobPtr job = CreateCertSendJob(acme.keyCode, TFileLineCertCmd::certDeliver,
                                         {{*Reference(first, 0), 0}, {*Reference(other, second), second}}, old);
    ASSERT_TRUE(job);
    ASSERT_EQ(job->GetFileList().Count(), 2u);
    EXPECT_EQ(Line(*job, 0).CertCmd(), TFileLineCertCmd::certDeliver);
    // The configured ID may be padded with blanks, which are trimmed before comparing it with the
    // sender in the line.
    EXPECT_EQ(Line(*job, 0).GetOwnSFID(), ToUtf8(Trim(MandantManager().GetDefaultID())));
    EXPECT_EQ(Line(*job, 1).GetOwnSFID(), "O0013SECOND");
    EXPECT_EQ(Line(*job, 1).GetStr(TExtFileVar::efv_Description),
              TAutomaticCertExchange::CertificatePropertiesToString(old));
    EXPECT_EQ(Slurp(OwnCertPath() / Line(*job, 1).PhysicalFileName()), other.ToDer());
}

TEST_F(CertJobs, ARevokeReachesOnlyPartnersThatWillAcknowledgeAndEndsWhenTheirJobsAreGone) {
    // openssl reads "\/" as a slash inside the common name.
    const Certificate old = Own("Plant\\/4*", second, -30);
    const Certificate renewed = Own("Plant\\/4*", second);
    ASSERT_EQ(renewed.Subject().CommonName(), "Plant/4*");
    Own("Default", 0);
    const TestPartner reached = Partner("Reached", second);
    // Partners that use another own ID or take no part in the exchange are passed over silently.
    // Disabled and passive ones would be concerned but cannot be reached, so they are reported in
    // skipped.
    Partner("OtherID", 0);
    Partner("Disabled", second, [](TOFTPPartnerEdit& p) { p.SetFlagFieldBool(PartnerFlag::Disabled, true); });
    Partner("Passive", second, [](TOFTPPartnerEdit& p) { p.SetFlagFieldBool(PartnerFlag::PassiveConnection, true); });
    Partner("NoExchange", second, [](TOFTPPartnerEdit& p) { p.SetFlagFieldBool(PartnerFlag::AutoCertSupport, false); });

    ReplacementJobs made = CreateReplacementJobs({*Reference(renewed, second), second}, std::nullopt);
    ASSERT_EQ(made.jobs.size(), 1u);
    EXPECT_EQ(made.jobs[0]->keyCode, reached.keyCode);
    EXPECT_THAT(made.skipped, ElementsAre("Disabled", "Passive"));
    const TFileLineCert& line = Line(*made.jobs[0]);
    EXPECT_EQ(line.CertCmd(), TFileLineCertCmd::certReplace);
    EXPECT_EQ(line.GetOwnSFID(), "O0013SECOND");
    // The slash and the asterisk each become an underscore: "Plant/4*" turns into "Plant_4_". The
    // partner's key code at the end keeps the files for different partners apart.
    EXPECT_THAT(line.PhysicalFileName(), ::testing::StartsWith("Plant_4_-"));
    EXPECT_THAT(line.PhysicalFileName(), ::testing::EndsWith("-" + reached.keyCode + ".cer"));
    EXPECT_TRUE(FileExists(OwnCertPath() / line.PhysicalFileName())) << "no folder made of the common name";
    EXPECT_EQ(Settings().Get(kReplaceJobs), std::to_string(line.GID()));
    // The call names only the renewed certificate, yet it is the old one that gets marked.
    EXPECT_TRUE(Reference(old, second)->replaceInProgress);
    EXPECT_FALSE(Reference(renewed, second)->replaceInProgress);

    // Refers to the same file line as the constant reference above, so the state set here is what
    // ForgetReplacementFiles sees.
    TFileLine& sent = made.jobs[0]->GetFileList().GetFileLine(0);
    sent.SetTransferState(TFileTransferState::ftsSendSuccess);
    ForgetReplacementFiles(made.jobs[0]->GetFileList());
    EXPECT_EQ(Settings().Get(kReplaceJobs), std::to_string(line.GID())) << "its receipt may still come";
    // A failed transfer will bring no receipt, so its id is dropped. As it was the last one, the
    // old certificate is removed as well, while the renewed one remains.
    sent.SetTransferState(TFileTransferState::ftsError);
    ForgetReplacementFiles(made.jobs[0]->GetFileList());
    EXPECT_EQ(Settings().Get(kReplaceJobs), "");
    EXPECT_FALSE(Reference(old, second)) << "the revoke is complete";
    EXPECT_TRUE(Reference(renewed, second));
}

TEST_F(CertJobs, ARevokeWithoutReachablePartnersMarksNothing) {
    const Certificate old = Own("Plant", second, -30);
    const Certificate renewed = Own("Plant", second);
    Partner("Passive", second, [](TOFTPPartnerEdit& p) { p.SetFlagFieldBool(PartnerFlag::PassiveConnection, true); });
    const ReplacementJobs made = CreateReplacementJobs({*Reference(renewed, second), second}, std::nullopt);
    EXPECT_TRUE(made.jobs.empty());
    EXPECT_THAT(made.skipped, ElementsAre("Passive"));
    EXPECT_EQ(Settings().Get(kReplaceJobs), "");
    // A mark set here would have no file whose end could complete the replacement, so the old
    // certificate must stay unmarked.
    EXPECT_FALSE(Reference(old, second)->replaceInProgress);
}

} // namespace
} // namespace qx5::test
