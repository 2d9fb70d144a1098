/*
 * Checks the new-job form for plain files, test files and PDX contact data, together with the
 * rules beneath it. The first tests call these rules as free functions, without a form: which step
 * follows which, who makes the job and which file names are free. The others run one of the
 * wizard's entries with a lambda as the operator and a partner whose outgoing folder holds two
 * small files. An accepted form hands back its job, so these tests look at the returned job, the
 * dialogs and the folder on disk.
 */
#include "common/settings/oftp_settings.h"
#include "common/settings/own_station_info.h"
#include "common/settings/settings.h"
#include "foundation/dates.h"
#include "gui/jobs/new_job/file_job_flow.h"
#include "gui/jobs/new_job/job_step_sequence.h"
#include "gui/jobs/new_job/job_time_page.h"
#include "gui/jobs/new_job/new_job_wizard.h"
#include "gui/jobs/new_job/pdx_job_flow.h"
#include "gui/partner_widgets/partner_select.h"
#include "gui/support/gui_fixture.h"
#include "jobs/list/pdx_job.h"
#include "jobs/register.h"
#include "oftp/setup/own_comm_setup.h"
#include "platform/clock.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "security/support/security_fixture.h"
#include "support/shell.h"

#include <QLineEdit>
#include <QTest>
#include <gmock/gmock.h>
#include <tuple>

namespace qx5::test {
namespace {

using namespace std::chrono_literals;
using enum NewJobStep;
using enum TJobType;
using ::testing::ElementsAre;

TEST(NewJobRules, NextAndBackFollowThePartnerAndTheChoices) {
    // A route and the answers expected for it: the step after the partner, the step after the
    // time, and the step behind the file list.
    struct Case {
        NewJobRoute route;
        NewJobStep afterPartner, afterTime, backFromFiles;
    };
    // For example, with passive set the time step is skipped both ways: partner leads to files,
    // and Back from files leads to partner. A standing job or a partner that cannot be sent files
    // goes from time straight to finish.
    for (const Case& c : {
             Case{{}, time, files, time},
             Case{{.passive = true}, files, files, partner},
             Case{{.canSendFiles = false}, time, finish, time},
             Case{{.standingJob = true}, time, finish, time},
             Case{{.jobType = jtSendTestFile}, time, finish, time},
             // only the test file goes: the partner's other files are not shown as if they went too
             Case{{.jobType = jtSendTestFile, .passive = true}, finish, finish, partner},
         }) {
        EXPECT_EQ(NextStep(partner, c.route), c.afterPartner);
        EXPECT_EQ(NextStep(time, c.route), c.afterTime);
        EXPECT_EQ(BackStep(files, c.route), c.backFromFiles);
        EXPECT_EQ(BackStep(time, c.route), partner);
    }
    // The partner is the first step, so there is nothing to go back to and the result is empty.
    EXPECT_FALSE(BackStep(partner, {}));
    // ENGDAT and ENGPART partners have a content step of their own.
    EXPECT_EQ(NextStep(time, {.jobType = jtEngpart}), engpartInput);
    EXPECT_EQ(NextStep(partner, {.jobType = jtEngdat, .passive = true}), engdatInfo);
    // The standing job outweighs the kind: the ENGDAT steps are left out and the form ends after
    // the time.
    EXPECT_EQ(NextStep(time, {.jobType = jtEngdat, .standingJob = true}), finish);
    EXPECT_EQ(BackStep(engdatFiles, {}), engdatInfo);
    EXPECT_EQ(BackStep(engpartInput, {.jobType = jtEngpart, .passive = true}), partner);
}

TEST(NewJobRules, ThePartnersFeaturesChooseTheKindAndWhoMakesTheJob) {
    EXPECT_EQ(ContentKindFor({}), jtNormal);
    EXPECT_EQ(ContentKindFor({TPartnerFeature::pfENGPART}), jtEngpart);
    // With both features ENGDAT wins over ENGPART; the order in which the rule asks for them
    // matters.
    EXPECT_EQ(ContentKindFor({TPartnerFeature::pfENGDAT, TPartnerFeature::pfENGPART}), jtEngdat);
    EXPECT_EQ(ContentKindFor({TPartnerFeature::pfAutoCert}), jtNormal);
    // A package's build makes its single job; a standing job of any content kind is made on accepting the form.
    for (const auto& [kind, single, standing] : {std::tuple{jtNormal, true, true},
                                                 {jtEngdat, false, true},
                                                 {jtEngpart, false, true},
                                                 {jtSendTestFile, false, false},
                                                 {jtCertificate, false, false}}) {
        // The kind's number is added to a failure so that it tells which row of the table was
        // wrong.
        EXPECT_EQ(JobMadeOnAccept(kind, false), single) << static_cast<int>(kind);
        EXPECT_EQ(JobMadeOnAccept(kind, true), standing) << static_cast<int>(kind);
    }
}

TEST(NewJobRules, TestFilesAndArchivesGetFreeNames) {
    const TempDir dir;
    const Path folder = dir.Get();
    EXPECT_EQ(CreateTestFileName(folder)->filename(), "TestFile.txt");
    Spit(folder / "TestFile.txt", "x");
    Spit(folder / "TestFile (001).txt", "x");
    // TestFile.txt and number 001 are taken, so the next free number is 002.
    EXPECT_EQ(CreateTestFileName(folder)->filename(), "TestFile (002).txt");
    // Fills the numbers 002 to 250. With the plain name and 001 taken as well no name is left: the
    // search gives an empty result, and making the file throws instead of overwriting one.
    for (int i = 2; i <= 250; ++i)
        Spit(folder / Format("TestFile (%.3d).txt", i), "x");
    EXPECT_FALSE(CreateTestFileName(folder));
    EXPECT_THROW(CreateTestFile(folder), Exception);

    const std::string text = TestFileText("https://www.example.com");
    // The literal is split after \xFC because a hex escape takes in all hex digits that follow,
    // and the "f" of "fen" is one. The byte FC is the u with two dots in Latin-1, so the text is
    // not UTF-8.
    EXPECT_THAT(text, ::testing::StartsWith("Dies ist eine Testdatei zum Pr\xFC"
                                            "fen der Verbindung.\r\nBitte"));
    EXPECT_THAT(text, ::testing::EndsWith("\r\nVisit out website: https://www.example.com"));

    // The ending is added only where it is missing, in whatever case it was typed. Of a typed path
    // just the last part counts.
    EXPECT_EQ(TarArchivePath("/out", "parts"), Path("/out/parts.tar"));
    EXPECT_EQ(TarArchivePath("/out", "Parts.TAR"), Path("/out/Parts.TAR"));
    EXPECT_EQ(TarArchivePath("/out", "../../etc/x.tar"), Path("/out/x.tar")) << "it stays in the folder";
}

// Gives each test a partner with two waiting files and a way to run the form without an operator.
class NewJobWizardTest : public GuiTest {
protected:
    NewJobWizardTest() {
        RegisterJobs(GetServices());
        // Written b before a, so that the expected order a, b comes from the form and not from the
        // order of writing.
        for (const char* name : {"b.txt", "a.txt"})
            Spit(partner_.outDir / name, std::string("data of ") + name);
    }

    /// Runs the entry with `steps` as the operator, on a form that is never shown.
    template <typename Entry>
    JobPtr Run(Entry entry, std::function<void(NewJobWizard&)> steps) {
        NewJobWizard wizard;
        wizard.resize(720, 520);
        // Replaces the modal loop: the steps run at once, and the form's result afterwards decides
        // whether the entry makes a job. Steps that do not finish the form leave its result at 0,
        // which counts as rejected.
        wizard.runModal = [&](NewJobWizard& shown) {
            steps(shown);
            return shown.result();
        };
        // The caller chooses the entry, because a test file and contact data start on other steps
        // than Execute and need the partner's key beforehand.
        return entry(wizard);
    }

    static std::vector<std::string> Rows(NewJobWizard& wizard) {
        std::vector<std::string> rows;
        // Joins column 0, the virtual name that is sent, and column 3, the local name, as in
        // "A.TXT|a.txt". Both are needed, since renaming changes only the first.
        for (int i = 0; i < wizard.Flow<FileJobFlow>(NewJobStep::files).Files().topLevelItemCount(); ++i)
            rows.push_back((wizard.Flow<FileJobFlow>(NewJobStep::files).Files().topLevelItem(i)->text(0) + "|" +
                            wizard.Flow<FileJobFlow>(NewJobStep::files).Files().topLevelItem(i)->text(3))
                               .toStdString());
        return rows;
    }
};

TEST_F(NewJobWizardTest, AFileJobTakesThePartnerTheStartAndTheListedFiles) {
    // Holds the time at 6 May 2030, 07:08, for the whole test, so that the date label and the
    // job's start can be compared with fixed values.
    const TestClock clock{DateTime::From({2030, 5, 6, 7, 8})};
    const JobPtr job = Run(
        [](NewJobWizard& w) { return w.Execute(); },
        [&](NewJobWizard& w) {
            EXPECT_EQ(w.Step(), partner);
            EXPECT_FALSE(w.NextButton().isEnabled());
            w.Flow<JobStepSequence>(NewJobStep::partner).PartnerSelect().SetSelected(partner_.keyCode);
            ASSERT_TRUE(w.NextButton().isEnabled());
            Screenshot(w, "new-job-partner");
            w.NextClick();
            EXPECT_EQ(w.Step(), time);
            EXPECT_EQ(w.NextButton().text().toStdString(), "Next");
            // Asks whether the label would be visible if the form were; isVisible() would be false
            // here, as the form itself is not shown.
            EXPECT_TRUE(w.Flow<JobStepSequence>(NewJobStep::time).TimePage().DateLabel().isVisibleTo(&w))
                << "the standing job's date, greyed";
            EXPECT_EQ(w.Flow<JobStepSequence>(NewJobStep::time).TimePage().DateLabel().text().toStdString(),
                      "  on " + DateToStr(DateTime::From({2030, 5, 6})));
            // Changes the time of day and not the date; with the held clock the job has to start
            // on 6 May 2030 at 09:30.
            w.Flow<JobStepSequence>(NewJobStep::time).TimePage().StartTime().setTime(QTime(9, 30));
            Screenshot(w, "new-job-time");
            w.NextClick();
            ASSERT_EQ(w.Step(), files);
            EXPECT_THAT(Rows(w), ElementsAre("A.TXT|a.txt", "B.TXT|b.txt"));
            EXPECT_TRUE(w.Flow<FileJobFlow>(NewJobStep::files).DescriptionAction().isVisible()) << "an OFTP 2 partner";
            // The new name has 28 characters, two more than the 26 allowed, so it is refused and
            // the old one stays.
            w.Flow<FileJobFlow>(NewJobStep::files)
                .RenameFile(*w.Flow<FileJobFlow>(NewJobStep::files).Files().topLevelItem(0),
                            "ORDERS_OF_WEEK_52_FOR_PLANT4");
            EXPECT_THAT(Dialogs().Texts().back(), ::testing::HasSubstr("longer than 26"));
            EXPECT_EQ(w.Flow<FileJobFlow>(NewJobStep::files).Files().topLevelItem(0)->text(0).toStdString(), "A.TXT")
                << "refused, not cut on the wire";
            // A name that fits is taken as typed, in lower case, although the names given by the
            // form are in upper case.
            w.Flow<FileJobFlow>(NewJobStep::files)
                .RenameFile(*w.Flow<FileJobFlow>(NewJobStep::files).Files().topLevelItem(0), "orders.edi");
            w.Flow<FileJobFlow>(NewJobStep::files)
                .Files()
                .findItems("B.TXT", Qt::MatchExactly)
                .front()
                ->setSelected(true);
            // Answer 0 takes the file out of the list and leaves it in the folder; answer 1, in
            // the next test, moves it away. The answer has to be set before RemoveSelected asks.
            Dialogs().Answer(0);
            w.Flow<FileJobFlow>(NewJobStep::files).RemoveSelected();
            Screenshot(w, "new-job-files");
            // Goes back and forth once, with the same partner. Filling the list anew on entering
            // the step would bring back B.TXT and lose the new name.
            w.BackClick();
            EXPECT_EQ(w.Flow<JobStepSequence>(NewJobStep::time).TimePage().StartTime().time(), QTime(9, 30))
                << "the same partner keeps the time";
            EXPECT_EQ(w.NextButton().text().toStdString(), "Next") << "the time step's own caption";
            w.NextClick();
            EXPECT_THAT(Rows(w), ElementsAre("orders.edi|a.txt")) << "and the list as it was left";
            EXPECT_EQ(w.NextButton().text().toStdString(), "Create job");
            w.NextClick();
        });
    ASSERT_TRUE(job);
    EXPECT_EQ(job->keyCode, partner_.keyCode);
    EXPECT_EQ(job->dtNextTry, DateTime::From({2030, 5, 6, 9, 30}));
    EXPECT_FALSE(job->standingJob);
    // One file and not two: the removed one is left out of the job though it still lies in the
    // folder.
    ASSERT_EQ(job->GetFileList().Count(), 1u);
    EXPECT_EQ(job->GetFileList().GetFileLine(0).GetVirtualFileName(), "orders.edi");
    EXPECT_TRUE(FileExists(partner_.outDir / "b.txt")) << "kept in the folder";
}

TEST_F(NewJobWizardTest, RemovedFilesMoveIntoTheOutgoingErrorFolder) {
    Run([](NewJobWizard& w) { return w.Execute(); },
        [&](NewJobWizard& w) {
            w.Flow<JobStepSequence>(NewJobStep::partner).PartnerSelect().SetSelected(partner_.keyCode);
            // Two clicks, from the partner to the time and on to the files; the start time stays
            // as the form offers it.
            w.NextClick();
            w.NextClick();
            ASSERT_EQ(w.Step(), files);
            w.Flow<FileJobFlow>(NewJobStep::files)
                .Files()
                .findItems("A.TXT", Qt::MatchExactly)
                .front()
                ->setSelected(true);
            Dialogs().Answer(1);
            w.Flow<FileJobFlow>(NewJobStep::files).RemoveSelected();
            EXPECT_THAT(Rows(w), ElementsAre("B.TXT|b.txt"));
            // The file was moved when it was removed from the list, so giving up the form does not
            // bring it back.
            w.reject();
        });
    // the one folder that the job list's "Move files to error directories." uses too
    EXPECT_TRUE(FileExists(partner_.outDir / std::string(kErrorFolder) / "a.txt"));
    EXPECT_FALSE(FileExists(partner_.outDir / "a.txt"));
}

TEST_F(NewJobWizardTest, AddedFilesAreCopiedButEmptyAndHiddenOnesAreLeftOut) {
    const TempDir source;
    Spit(source.Get() / "drawing.stp", "solid");
    Spit(source.Get() / "empty.txt", "");
    Spit(source.Get() / ".hidden", "x");
    Run([](NewJobWizard& w) { return w.Execute(); },
        [&](NewJobWizard& w) {
            w.Flow<JobStepSequence>(NewJobStep::partner).PartnerSelect().SetSelected(partner_.keyCode);
            w.NextClick();
            w.NextClick();
            ASSERT_EQ(w.Step(), files);
            // Four files are offered and one is taken: empty.txt has no content, .hidden begins
            // with a dot, and missing.txt was never written.
            w.Flow<FileJobFlow>(NewJobStep::files)
                .AddFiles({source.Get() / "drawing.stp", source.Get() / "empty.txt", source.Get() / ".hidden",
                           source.Get() / "missing.txt"});
            EXPECT_THAT(Rows(w), ElementsAre("A.TXT|a.txt", "B.TXT|b.txt", "DRAWING.STP|drawing.stp"));
            w.reject();
        });
    // The copy was made on adding and stays in the folder, though the form was rejected
    // afterwards.
    EXPECT_EQ(Slurp(partner_.outDir / "drawing.stp"), "solid");
    // The three other files were left out without a question or a warning.
    EXPECT_TRUE(Dialogs().Shown().empty());
}

TEST_F(NewJobWizardTest, NoKeyEditsAnyCellButTheVirtualName) {
    Run([](NewJobWizard& w) { return w.Execute(); },
        [&](NewJobWizard& w) {
            w.Flow<JobStepSequence>(NewJobStep::partner).PartnerSelect().SetSelected(partner_.keyCode);
            w.NextClick();
            w.NextClick();
            ASSERT_EQ(w.Step(), files);
            // The local name cell has the focus and nothing is selected, so "Change virtual filename" is disabled.
            w.Flow<FileJobFlow>(NewJobStep::files)
                .Files()
                .setCurrentItem(w.Flow<FileJobFlow>(NewJobStep::files).Files().topLevelItem(0), 3);
            // Has to come after setCurrentItem, which can select the row it moves to.
            w.Flow<FileJobFlow>(NewJobStep::files).Files().clearSelection();
            // F2 is the key with which Qt's item views commonly start editing the current cell.
            QTest::keyClick(&w.Flow<FileJobFlow>(NewJobStep::files).Files(), Qt::Key_F2);
            // An open cell editor would be a QLineEdit within the viewport; none found means that
            // the key started no edit.
            EXPECT_EQ(w.Flow<FileJobFlow>(NewJobStep::files).Files().viewport()->findChild<QLineEdit*>(), nullptr);
            w.reject();
        });
}

TEST_F(NewJobWizardTest, AStandingJobFinishesOnTheTimeStep) {
    const JobPtr job =
        Run([](NewJobWizard& w) { return w.Execute(); },
            [&](NewJobWizard& w) {
                w.Flow<JobStepSequence>(NewJobStep::partner).PartnerSelect().SetSelected(partner_.keyCode);
                w.NextClick();
                w.Flow<JobStepSequence>(NewJobStep::time).TimePage().StandingJob().setChecked(true);
                // The caption changes as soon as the box is ticked, because the time step is then
                // the last one.
                EXPECT_EQ(w.NextButton().text().toStdString(), "Finish");
                // Index 6 is the choice with an interval of its own, lfIndividual in the finished
                // job; half an hour has to arrive there as 30 minutes.
                w.Flow<JobStepSequence>(NewJobStep::time).TimePage().Frequency().setCurrentIndex(6);
                w.Flow<JobStepSequence>(NewJobStep::time).TimePage().Interval().setTime(QTime(0, 30));
                Screenshot(w, "new-job-standing");
                w.NextClick();
            });
    ASSERT_TRUE(job);
    EXPECT_TRUE(job->standingJob);
    EXPECT_EQ(job->loopFrequency, TLoopFrequency::lfIndividual);
    EXPECT_EQ(job->loopIndivTime, Milliseconds(30min));
}

TEST_F(NewJobWizardTest, ATestFileJobSendsAFreshTestFile) {
    // Takes the first name, so that the new test file has to be numbered 001 and the older one is
    // neither sent nor overwritten.
    Spit(partner_.outDir / "TestFile.txt", "an older one");
    const JobPtr job =
        Run([&](NewJobWizard& w) { return w.ExecuteSendTestFile(partner_.keyCode); },
            [&](NewJobWizard& w) {
                // The partner is given by its key, so the form opens on the time step and is
                // finished by one click.
                EXPECT_EQ(w.Step(), time);
                EXPECT_FALSE(w.Flow<JobStepSequence>(NewJobStep::time).TimePage().StandingJob().isVisible());
                EXPECT_EQ(w.NextButton().text().toStdString(), "Finish");
                Screenshot(w, "new-job-test-file-time");
                w.NextClick();
            });
    ASSERT_TRUE(job);
    // The two files that wait in the folder do not go along; the new test file is the job's only
    // one.
    ASSERT_EQ(job->GetFileList().Count(), 1u);
    EXPECT_EQ(job->GetFileList().GetFileLine(0).FullFileName(), partner_.outDir / "TestFile (001).txt");
    EXPECT_THAT(Slurp(partner_.outDir / "TestFile (001).txt"), ::testing::HasSubstr("Velmora Software"));
    // With an unknown key the result is empty and the steps never run: the lambda fails the test
    // if a form is opened after all.
    EXPECT_FALSE(Run([](NewJobWizard& w) { return w.ExecuteSendTestFile("NOSUCHPARTNER"); },
                     [](NewJobWizard&) { ADD_FAILURE() << "no form for an unknown partner"; }));
}

TEST_F(NewJobWizardTest, TarKeepsTheOriginalsUnlessTheArchiveHoldsThemAll) {
    Run([](NewJobWizard& w) { return w.Execute(); },
        [&](NewJobWizard& w) {
            w.Flow<JobStepSequence>(NewJobStep::partner).PartnerSelect().SetSelected(partner_.keyCode);
            w.NextClick();
            w.NextClick();
            ASSERT_EQ(w.Step(), files);
            // These pointers are used again after the refused archive, which holds as long as the
            // refusal does not rebuild the rows.
            QTreeWidgetItem* first = w.Flow<FileJobFlow>(NewJobStep::files).Files().topLevelItem(0);
            QTreeWidgetItem* second = w.Flow<FileJobFlow>(NewJobStep::files).Files().topLevelItem(1);
            // The archive's entries are named after the virtual names, so two files called SAME
            // would fall on one entry. TarSelected has to refuse this before it writes or deletes
            // anything.
            w.Flow<FileJobFlow>(NewJobStep::files).RenameFile(*first, "SAME");
            w.Flow<FileJobFlow>(NewJobStep::files).RenameFile(*second, "SAME");
            w.Flow<FileJobFlow>(NewJobStep::files).Files().selectAll();
            w.Flow<FileJobFlow>(NewJobStep::files).TarSelected("both");
            EXPECT_THAT(Dialogs().Texts().back(), ::testing::HasSubstr("twice"));
            EXPECT_TRUE(FileExists(partner_.outDir / "a.txt") && FileExists(partner_.outDir / "b.txt"));
            EXPECT_FALSE(FileExists(partner_.outDir / "both.tar"));

            // With different names the same selection goes through: the archive replaces both
            // rows, and the originals are deleted.
            w.Flow<FileJobFlow>(NewJobStep::files).RenameFile(*second, "OTHER");
            w.Flow<FileJobFlow>(NewJobStep::files).Files().selectAll();
            w.Flow<FileJobFlow>(NewJobStep::files).TarSelected("both");
            EXPECT_FALSE(FileExists(partner_.outDir / "a.txt") || FileExists(partner_.outDir / "b.txt"));
            EXPECT_THAT(Rows(w), ElementsAre("BOTH.TAR|both.tar"));
            w.reject();
        });
    // An independent reader lists what the archive holds.
    const std::string listing = ShellOutput("tar -tf " + ShellQuote((partner_.outDir / "both.tar").native()));
    // Finding both virtual names proves that neither file was lost when the originals were
    // deleted.
    EXPECT_THAT(listing, ::testing::AllOf(::testing::HasSubstr("SAME"), ::testing::HasSubstr("OTHER")));
}

// Adds what contact data need: the security services, the own station's setup and a second partner
// to receive them.
class PDXJobWizardTest : public NewJobWizardTest {
protected:
    PDXJobWizardTest() {
        StartSecurity(GetServices());
        GetServices().Adopt<IOwnCommSetup>(std::make_unique<TOwnCommSetup>());
        // The same country code and name appear again in the issuer code "O0013OWN" of the station
        // information.
        TOwnStationInfo::ChangeOwnOdetteID("0013", "OWN", "");
        // Sets the seven security options to the same value, so the tests begin from known
        // settings; none of them sets up a certificate.
        for (const auto* usage :
             {&kPDXSecureAuthentication, &kPDXEncryptedInbound, &kPDXSignedInbound, &kPDXSignedEERPsInbound,
              &kPDXEncryptedOutbound, &kPDXSignedOutbound, &kPDXSignedEERPsOutbound})
            Settings().Set(*usage, "forbidden");
    }
    // Called only by the test that expects a file. The other leaves it out, which is what makes
    // its contact data fail.
    void GiveStationInformation() {
        // This is a copy of the own station's record, so the changes count only once Update has
        // written them back.
        TMandant own = MandantManager().GetMandant(0);
        own.hostName = "oftp.example.com";
        own.stationInfo = TStationInformation{
            .stationName = "Plant4", .issuerIDCode = "O0013OWN", .companyName = "Acme", .contacts = {{.name = "Ann"}}};
        MandantManager().Update(own);
    }

    const TestPartner receiver_ = AddOFTPPartner("Receiver");
};

TEST_F(PDXJobWizardTest, TheContactDataGoToTheChosenReceiver) {
    GiveStationInformation();
    const JobPtr job =
        Run([&](NewJobWizard& w) { return w.ExecutePDXJob(partner_.keyCode); },
            [&](NewJobWizard& w) {
                EXPECT_EQ(w.Step(), pdxValidFrom);
                ASSERT_EQ(w.Flow<PdxJobFlow>(NewJobStep::pdxValidFrom).ValidFromChoices().size(), 1u)
                    << "no certificates for later";
                EXPECT_TRUE(w.Flow<PdxJobFlow>(NewJobStep::pdxValidFrom).ValidFromChoices().front()->isChecked());
                EXPECT_EQ(w.NextButton().text().toStdString(), "Finish");
                // Choosing another receiver adds a step, and the caption changes from "Finish" to
                // "Next" at once.
                w.Flow<PdxJobFlow>(NewJobStep::pdxValidFrom).AlternativeReceiver().setChecked(true);
                EXPECT_EQ(w.NextButton().text().toStdString(), "Next");
                Screenshot(w, "new-job-pdx-certificates");
                w.NextClick();
                ASSERT_EQ(w.Step(), pdxReceiver);
                // The receiver's list is reached through the flow of the first PDX step, which
                // serves both steps.
                w.Flow<PdxJobFlow>(NewJobStep::pdxValidFrom).ReceiverSelect().SetSelected(receiver_.keyCode);
                Screenshot(w, "new-job-pdx-receiver");
                w.NextClick();
            });
    ASSERT_TRUE(job);
    // The form was opened for partner_, but the job and the written file belong to the receiver
    // chosen in the second step.
    EXPECT_EQ(job->keyCode, receiver_.keyCode);
    EXPECT_THAT(Slurp(PDXOutFile(receiver_.keyCode)), ::testing::HasSubstr("Plant4"));
}

TEST_F(PDXJobWizardTest, ContactDataThatCannotBeMadeAreReported) {
    // No station information was given, so the one click that would finish the form ends without a
    // job.
    const JobPtr job = Run([&](NewJobWizard& w) { return w.ExecutePDXJob(partner_.keyCode); },
                           [&](NewJobWizard& w) { w.NextClick(); });
    EXPECT_FALSE(job);
    // ElementsAre with a single matcher asks for exactly one dialog, and that one has to hold both
    // the failure and its reason.
    EXPECT_THAT(Dialogs().Texts(),
                ::testing::ElementsAre(::testing::AllOf(::testing::HasSubstr("could not be created"),
                                                        ::testing::HasSubstr("station information"))))
        << "with the reason";
}

} // namespace
} // namespace qx5::test
