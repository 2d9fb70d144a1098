/*
 * Drives the certificate job wizard and the revoke command from start to finish against a partner,
 * an authority and own certificates that the fixture creates. Where a form is expected, the
 * wizard's runModal is replaced by a lambda, so clicks and checks run synchronously inside the
 * Execute or revoke call, and the job or success flag comes back as its result. Answers to message
 * boxes are set through Dialogs() before the click or call that raises them, and the texts shown
 * are read back afterwards. The outcome is then checked on the job's file line, the dialog texts,
 * the job list and the kReplaceJobs setting.
 */
#include "common/settings/own_station_info.h"
#include "common/settings/settings.h"
#include "gui/jobs/cert_revoke_command.h"
#include "gui/jobs/new_job/cert_job_flow.h"
#include "gui/jobs/new_job/job_step_sequence.h"
#include "gui/jobs/new_job/new_job_wizard.h"
#include "gui/jobs/new_job/pdx_job_flow.h"
#include "gui/partner_widgets/partner_select.h"
#include "gui/support/gui_fixture.h"
#include "jobs/files/file_line_cert.h"
#include "jobs/list/job_list.h"
#include "jobs/list/replace_jobs.h"
#include "jobs/register.h"
#include "oftp/security/cert_exchange.h"
#include "partners/mandant_manager.h"
#include "security/support/security_fixture.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using enum NewJobStep;
using enum TCertUsage;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The usages Own() registers a certificate for; the OFTP 2 TLS usage is not among them.
const TCertUsageSet kExchanged{cuOFTP2_FileEncrytion, cuOFTP2_FileSigning, cuOFTP2_EERPSigning, cuOFTP2_Authentication};

/// An OFTP 2 partner over TLS that exchanges certificates under the second own Odette ID, whose index number (2) is not
/// its list position (1), and one certificate of each ID; the second ID also has the certificate being replaced.
class CertJobWizardTest : public GuiTest {
protected:
    CertJobWizardTest() {
        RegisterJobs(GetServices());
        StartSecurity(GetServices());
        TOwnStationInfo::ChangeOwnOdetteID("0013", "OWN", "");
        // This ID exists only to be deleted again. Both IDs must be added before the deletion:
        // SECOND then keeps index number 2 while it moves up to list position 1, and code that
        // confuses the two values picks the wrong ID or none.
        const int gone = MandantManager().AddNewID(AnsiString("O0013GONE"));
        second_ = MandantManager().AddNewID(AnsiString("O0013SECOND"));
        TMandant doomed = MandantManager().GetMandant(gone);
        doomed.markedForDelete = true;
        MandantManager().Update(doomed);
        MandantManager().DeleteMarked();
        ca_ = pki_.Authority("Test CA");
        CertDB().AddCertificate(ca_->cert, TCertDBStore::csUserCA);
        Own("Default plant", 0, -2);
        // Both certificates of the second ID are called "Plant 4", so tests tell them apart by
        // their row. This one became valid 30 days ago and is the one to be replaced; the next
        // became valid 2 days ago.
        old_ = Own("Plant 4", second_, -30);
        Own("Plant 4", second_, -2);
        acme_ = AddOFTPPartner("Acme", [&](TOFTPPartnerEdit& partner) {
            partner.SetL3Type(TL3Type::l3tTLS);
            partner.SetFlagFieldBool(PartnerFlag::AutoCertSupport, true);
            partner.ChangeSpecialFuncs().ownSSIDIdx = second_;
            partner.ChangeSpecialFuncs().ownSFIDIdx = second_;
        });
    }

    // Issues a certificate from ca_ and makes it the own certificate of the given ID for all
    // usages in kExchanged. fromDay counts days from today: -2 is already valid, 3 is still to
    // come. ca_ must have been filled before the first call.
    Certificate Own(const std::string& name, int mandantIdx, int fromDay) {
        const Certificate made = pki_.Issue(*ca_, {.name = name, .fromDay = fromDay}).cert;
        CertDB().SetOwnCert(made, mandantIdx, kExchanged);
        return made;
    }

    // Opens the wizard through entry while steps plays the user, and returns what entry returns.
    // The wizard is gone once Run returns, so the result must not point into it. An ASSERT inside
    // steps leaves only that lambda; entry still continues with the dialog result reached so far,
    // which is why callers check the returned job again.
    template <typename Entry>
    auto Run(Entry entry, std::function<void(NewJobWizard&)> steps) {
        NewJobWizard wizard;
        wizard.resize(720, 520);
        wizard.runModal = [&](NewJobWizard& shown) {
            steps(shown);
            return shown.result();
        };
        return entry(wizard);
    }

    /// "group" or "  leaf" per row, leaves with their validity start cut off.
    static std::vector<std::string> Rows(const QTreeWidget& list) {
        std::vector<std::string> rows;
        for (int g = 0; g < list.topLevelItemCount(); ++g) {
            const QTreeWidgetItem* group = list.topLevelItem(g);
            rows.push_back(group->text(0).toStdString() + (group->isExpanded() ? " (open)" : ""));
            for (int c = 0; c < group->childCount(); ++c)
                rows.push_back("  " + group->child(c)->text(0).toStdString());
        }
        return rows;
    }
    // Sets the check state directly, as a user's tick would; group and leaf are row numbers in the
    // tree and must exist, because the items are not checked for null.
    static void Tick(QTreeWidget& list, int group, int leaf) {
        list.topLevelItem(group)->child(leaf)->setCheckState(0, Qt::Checked);
    }
    // The cast to a reference throws std::bad_cast when the line is not a certificate line, which
    // fails the test. The result belongs to the job, so the job must outlive it.
    static const TFileLineCert& Line(TOdetJob& job, std::size_t i = 0) {
        return dynamic_cast<const TFileLineCert&>(job.GetFileList().GetFileLine(i));
    }

    TestPki pki_;
    // Empty until the constructor body fills it, which happens after security has been started;
    // old_ below works the same way.
    std::optional<Identity> ca_;
    int second_ = 0;
    std::optional<Certificate> old_;
    TestPartner acme_;
};

TEST_F(CertJobWizardTest, SendingOneCertificateAsksForTheOneItReplaces) {
    const JobPtr job =
        Run([](NewJobWizard& w) { return w.ExecuteCertJob(); },
            [&](NewJobWizard& w) {
                ASSERT_EQ(w.Step(), certJobType);
                EXPECT_EQ(w.Title().text().toStdString(), "Certificate job");
                EXPECT_FALSE(w.NextButton().isEnabled());
                EXPECT_FALSE(w.BackButton().isEnabled());
                Screenshot(w, "cert-job-kind");
                // Choosing a kind moves on to the partner step by itself, without a click on Next.
                // Button 0 delivers a certificate, 1 requests one and 2 creates a PDX job.
                w.Flow<CertJobFlow>(NewJobStep::certJobType).CertKindButtons()[0]->click();
                ASSERT_EQ(w.Step(), partner);
                EXPECT_TRUE(w.BackButton().isEnabled());
                // partner_ comes from the base fixture and does not have automatic certificate
                // exchange. Selecting a key code that the list does not contain leaves the
                // selection empty.
                w.Flow<JobStepSequence>(NewJobStep::partner).PartnerSelect().SetSelected(partner_.keyCode);
                EXPECT_TRUE(w.Flow<JobStepSequence>(NewJobStep::partner).PartnerSelect().GetSelectedKeyCode().empty())
                    << "a partner without certificate exchange is not offered";
                w.Flow<JobStepSequence>(NewJobStep::partner).PartnerSelect().SetSelected(acme_.keyCode);
                Screenshot(w, "cert-job-partner");
                w.NextClick();
                ASSERT_EQ(w.Step(), certificates);
                // The second ID is unfolded because Acme is set to use it; the default ID is
                // listed but stays closed.
                EXPECT_THAT(Rows(w.Flow<CertJobFlow>(NewJobStep::certJobType).Certificates()),
                            ElementsAre("SSID: O0013OWN", "  Default plant", "SSID: O0013SECOND (open)", "  Plant 4",
                                        "  Plant 4"));
                EXPECT_FALSE(w.NextButton().isEnabled());
                // Calls the handler directly although the button is disabled, to show that the
                // step also checks the selection itself and explains the refusal.
                w.NextClick();
                EXPECT_THAT(Dialogs().Texts().back(), HasSubstr("at least one certificate"));
                Tick(w.Flow<CertJobFlow>(NewJobStep::certJobType).Certificates(), 1, 1);
                EXPECT_TRUE(w.NextButton().isEnabled());
                Screenshot(w, "cert-job-certificates");
                // NextClick raises the question before it returns, so the answer has to be set
                // first. Yes adds the step that asks for the replaced certificate; the revoke
                // tests answer No and finish without it.
                Dialogs().Answer(TModalResult::mrYes);
                w.NextClick();
                ASSERT_EQ(w.Step(), oldCertificates);
                // Two ticks are one too many here. Removing the second leaves row 0, which is
                // old_, as the description of the finished job confirms below.
                Tick(w.Flow<CertJobFlow>(NewJobStep::certJobType).OldCertificates(), 1, 0);
                Tick(w.Flow<CertJobFlow>(NewJobStep::certJobType).OldCertificates(), 1, 1);
                EXPECT_FALSE(w.NextButton().isEnabled()) << "exactly one";
                w.Flow<CertJobFlow>(NewJobStep::certJobType)
                    .OldCertificates()
                    .topLevelItem(1)
                    ->child(1)
                    ->setCheckState(0, Qt::Unchecked);
                Screenshot(w, "cert-job-replaced-certificate");
                w.NextClick();
            });
    ASSERT_TRUE(job);
    EXPECT_EQ(job->keyCode, acme_.keyCode);
    ASSERT_EQ(job->GetFileList().Count(), 1u);
    EXPECT_EQ(Line(*job).CertCmd(), TFileLineCertCmd::certDeliver);
    // second_ is 2 while the list has only positions 0 and 1, so a lookup by position could not
    // find this ID.
    EXPECT_EQ(Line(*job).GetOwnSFID(), "O0013SECOND") << "the ID's index number, not its list position";
    EXPECT_EQ(Line(*job).GetStr(TExtFileVar::efv_Description),
              TAutomaticCertExchange::CertificatePropertiesToString(*old_));
}

TEST_F(CertJobWizardTest, TheOtherKindsLeadBackAndForthFromThePartnerStep) {
    const JobPtr request =
        Run([](NewJobWizard& w) { return w.ExecuteCertJob(); },
            [&](NewJobWizard& w) {
                w.Flow<CertJobFlow>(NewJobStep::certJobType).CertKindButtons()[2]->click();
                EXPECT_EQ(w.Flow<CertJobFlow>(NewJobStep::certJobType).CertKind(), CertJobType::cjtPDX);
                w.Flow<JobStepSequence>(NewJobStep::partner).PartnerSelect().SetSelected(acme_.keyCode);
                w.NextClick();
                ASSERT_EQ(w.Step(), pdxValidFrom);
                // Back is open because the wizard itself asked for the partner. When a revoke
                // starts at the certificate step, Back is disabled.
                ASSERT_TRUE(w.BackButton().isEnabled()) << "the partner was chosen here";
                w.BackClick();
                ASSERT_EQ(w.Step(), partner);
                w.BackClick();
                ASSERT_EQ(w.Step(), certJobType);
                // Switching the kind after going back must drop the PDX route: the same partner
                // now leads to the end instead of to pdxValidFrom.
                w.Flow<CertJobFlow>(NewJobStep::certJobType).CertKindButtons()[1]->click();
                w.Flow<JobStepSequence>(NewJobStep::partner).PartnerSelect().SetSelected(acme_.keyCode);
                Screenshot(w, "cert-job-request-partner");
                w.NextClick();
                EXPECT_EQ(w.result(), QDialog::Accepted) << "a request needs no more steps";
            });
    ASSERT_TRUE(request);
    EXPECT_EQ(Line(*request).CertCmd(), TFileLineCertCmd::certRequest);
    // The request is filed under the partner's outgoing folder.
    EXPECT_EQ(request->GetFileList().destPath, acme_.outDir);
}

TEST_F(CertJobWizardTest, ContactDataOfferTheFutureCertificatesOfThePartnersFileID) {
    Own("Plant 4 next", second_, 3);
    // Gives the two own IDs different roles: the station ID is the default one, the file ID is the
    // second one. Only the second ID has a certificate that starts in the future, so a lookup
    // through the station ID would find none.
    const TestPartner split = AddOFTPPartner("Split", [&](TOFTPPartnerEdit& partner) {
        partner.SetFlagFieldBool(PartnerFlag::AutoCertSupport, true);
        partner.ChangeSpecialFuncs().ownSSIDIdx = 0;
        partner.ChangeSpecialFuncs().ownSFIDIdx = second_;
    });
    Run([&](NewJobWizard& w) { return w.ExecutePDXJob(split.keyCode); },
        [&](NewJobWizard& w) {
            ASSERT_EQ(w.Step(), pdxValidFrom);
            // The second choice stands for the certificate that starts in 3 days; without a future
            // certificate it would be missing.
            ASSERT_EQ(w.Flow<PdxJobFlow>(NewJobStep::pdxValidFrom).ValidFromChoices().size(), 2u)
                << "the file certificates come from the own SFID";
            EXPECT_THAT(w.Flow<PdxJobFlow>(NewJobStep::pdxValidFrom).ValidFromChoices().back()->text().toStdString(),
                        HasSubstr("Certificates to be used from"));
            Screenshot(w, "new-job-pdx-future-certificates");
            w.reject();
        });
}

TEST_F(CertJobWizardTest, ARequestForAGivenPartnerNeedsNoForm) {
    // Passed as the steps of Run, so it fails the test as soon as the wizard tries to show itself.
    // With partner and kind both given, the job has to be created or refused without a form.
    const auto noForm = [](NewJobWizard&) { ADD_FAILURE() << "no form"; };
    EXPECT_FALSE(
        Run([&](NewJobWizard& w) { return w.ExecuteCertJob(partner_.keyCode, CertJobType::cjtRequest); }, noForm));
    const JobPtr job =
        Run([&](NewJobWizard& w) { return w.ExecuteCertJob(acme_.keyCode, CertJobType::cjtRequest); }, noForm);
    ASSERT_TRUE(job);
    EXPECT_EQ(Line(*job).CertCmd(), TFileLineCertCmd::certRequest);
    // One text per call, in order: the refusal for partner_, then the confirmation for Acme.
    EXPECT_THAT(Dialogs().Texts(), ElementsAre("Certificates are exchanged automatically with OFTP 2 partners only.",
                                               "Certificate request job created"));
}

TEST_F(CertJobWizardTest, ARevokeSendsTheReplacementAndADeletedJobNoLongerBlocksTheNext) {
    std::vector<TGPID> inserted;
    // The returned handle is kept for the whole test, so insertions are recorded until its end.
    // The handler captures inserted by reference, which is declared earlier and therefore
    // destroyed later.
    const auto subscription = JobList().AddActionHandler(false, [&](TJobListAction action, const TOdetJob& job, bool) {
        if (action == TJobListAction::jlaJobInserted)
            inserted.push_back(job.jobID);
    });
    NewJobWizard wizard;
    wizard.resize(720, 520);
    // The revoke already knows what is to be replaced, so the wizard starts at the certificate
    // step with its own title.
    wizard.runModal = [&](NewJobWizard& w) {
        EXPECT_EQ(w.Step(), certificates);
        EXPECT_EQ(w.Title().text().toStdString(), "Select new certificate");
        EXPECT_FALSE(w.BackButton().isEnabled());
        Tick(w.Flow<CertJobFlow>(NewJobStep::certJobType).Certificates(), 1, 1);
        Screenshot(w, "cert-revoke-new-certificate");
        Dialogs().Answer(TModalResult::mrNo);
        w.NextClick();
        return w.result();
    };
    // Set before the call, while the No above is set only once the wizard is open, right before
    // its Next.
    Dialogs().Answer(TModalResult::mrYes);
    ASSERT_TRUE(RevokeAndReplaceCertificates(wizard));
    // Pending work of the job list has to run before the recorded insertions are counted.
    JobList().ProcessPending();
    ASSERT_EQ(inserted.size(), 1u);
    EXPECT_EQ(JobList().JobPartnerKeyCode(inserted[0]), acme_.keyCode);
    // The outstanding replacement is remembered in the settings, and while it is, the next revoke
    // is refused before a form opens.
    EXPECT_FALSE(Settings().Get(kReplaceJobs).empty());

    NewJobWizard refused;
    // The comma operator records the failure first and then returns 0, since runModal must yield
    // an int; 0 is also QDialog::Rejected.
    refused.runModal = [](NewJobWizard&) { return ADD_FAILURE() << "no form", 0; };
    EXPECT_FALSE(RevokeAndReplaceCertificates(refused));
    EXPECT_THAT(Dialogs().Texts().back(), HasSubstr("still unfinished"));

    // Deleting the job ends the wait just as finishing it would for the user: after the list has
    // processed the deletion, the entry in the settings is gone.
    JobList().DeleteJob(TJobDeleteFiles::dontDelete, inserted[0]);
    JobList().ProcessPending();
    EXPECT_EQ(Settings().Get(kReplaceJobs), "");
}

TEST_F(CertJobWizardTest, ARevokeThatMakesNoJobSaysSo) {
    // The same path as the revoke above, with one difference: the partner is now set to passive
    // connection. The change must be saved before the revoke starts, because the partner is edited
    // through a separate object.
    TOFTPPartnerEdit edit(DBMode::Write);
    ASSERT_TRUE(edit.SetPartner(acme_.keyCode));
    edit.SetFlagFieldBool(PartnerFlag::PassiveConnection, true);
    edit.SaveCurrentSet();
    NewJobWizard wizard;
    wizard.runModal = [&](NewJobWizard& w) {
        Tick(w.Flow<CertJobFlow>(NewJobStep::certJobType).Certificates(), 1, 1);
        Dialogs().Answer(TModalResult::mrNo);
        w.NextClick();
        return w.result();
    };
    Dialogs().Answer(TModalResult::mrYes);
    EXPECT_FALSE(RevokeAndReplaceCertificates(wizard));
    // The form was completed, so the user must be told that it led to nothing, and no replacement
    // may stay recorded that would block the next attempt.
    EXPECT_THAT(Dialogs().Texts().back(), HasSubstr("No replacement job was created"));
    EXPECT_EQ(Settings().Get(kReplaceJobs), "");
}

} // namespace
} // namespace qx5::test
