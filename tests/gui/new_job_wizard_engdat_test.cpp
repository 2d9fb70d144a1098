/*
 * Drives the new-job form from the choice of a partner to the built package, for partners with
 * ENGDAT and with ENGPART, and then checks the file rows, the job document, the messages shown and
 * the jobs that reached the job list. Each test hands the operator's clicks to Run as a lambda,
 * which is executed inside the wizard's own Execute. A package's build inserts its job itself, so
 * Run returns no job for it and the tests read `inserted`, filled by a handler on the job list.
 * Finish has to keep the job list working until the build has ended, and is called only after the
 * click that leads to the finish step.
 */
#include "common/folders/dir_manager.h"
#include "common/settings/own_station_info.h"
#include "common/startup/odette_init.h"
#include "edi/register_edi.h"
#include "ediprocessing/register.h"
#include "engdat/engdat_processing.h"
#include "engdat/engpart/engpart_profile.h"
#include "engdat/register_engdat.h"
#include "foundation/xml_helpers.h"
#include "gui/engdat/engdat_edit_frame.h"
#include "gui/engdat/select_engpart_frame.h"
#include "gui/jobs/new_job/engdat_job_flow.h"
#include "gui/jobs/new_job/engpart_job_flow.h"
#include "gui/jobs/new_job/job_step_sequence.h"
#include "gui/jobs/new_job/job_time_page.h"
#include "gui/jobs/new_job/new_job_wizard.h"
#include "gui/jobs/new_job/package_build_flow.h"
#include "gui/partner_widgets/partner_select.h"
#include "gui/support/gui_fixture.h"
#include "gui/widgets/toolkit_language.h"
#include "jobs/list/job_list.h"
#include "jobs/register.h"
#include "jobs/support/jobs_fixture.h"
#include "partners/oftp_partner_edit.h"
#include "platform/files.h"
#include "support/locations.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <filesystem>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using enum NewJobStep;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::SizeIs;

// Sets up the services and the two processing modules for each test and records which jobs get
// inserted. The ENGPART tests build on it and add contact profiles.
class EngdatJobWizardTest : public GuiTest {
protected:
    EngdatJobWizardTest() {
        // The build needs an own Odette ID: the test that empties it again gets its package
        // refused for that reason.
        TOwnStationInfo::ChangeOwnOdetteID("0013", "OWN", "");
        // The package's message is written by the shipped conversions.
        std::filesystem::copy(BuildDir() / "share/qx5", Root(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
        RegisterEdi(GetServices());
        RegisterEdiProcessing(GetServices());
        RegisterJobs(GetServices());
        RegisterEngdat(GetServices());
        // The order counts: || stops at the first failure, so ENGDATMAN is not started when
        // FilterEngine did not come up. The exception fails the test before its body runs.
        if (!OdetteInit().InitModule("FilterEngine") || !OdetteInit().InitModule("ENGDATMAN"))
            throw Exception("The ENGDAT processing did not start");
        // Insertions alone are recorded; other actions of the list are passed over. The job's info
        // is stored by value, so a test can still look at the file paths after the form has gone.
        watch = JobList().AddActionHandler(false, [this](auto action, const TOdetJob& job, bool) {
            if (action == TJobListAction::jlaJobInserted)
                inserted.push_back(job.GetJobInfo());
        });
    }
    // Stops the modules in the reverse of the order in which they were started.
    ~EngdatJobWizardTest() override {
        OdetteInit().FinalizeModule("ENGDATMAN");
        OdetteInit().FinalizeModule("FilterEngine");
    }

    /// Runs "New job..." with `steps` as the operator, on a form that is never shown.
    JobPtr Run(std::function<void(NewJobWizard&)> steps) {
        NewJobWizard wizard;
        wizard.resize(760, 560);
        // Takes the place of the modal loop: the steps run to their end in one go, and the form's
        // result at that point is what Execute goes on with. Steps that neither finish nor reject
        // the form leave the result at 0, which counts as rejected. The captured steps must not
        // keep references to the form, as it is destroyed when Run returns.
        wizard.runModal = [&](NewJobWizard& shown) {
            // Shown, so that its pages are laid out as the operator sees them.
            shown.show();
            steps(shown);
            return shown.result();
        };
        return wizard.Execute();
    }

    /// Partner and time chosen: the wizard shows the step of the partner's kind.
    static void ToContentStep(NewJobWizard& w, const std::string& keyCode) {
        // The form has to stand on the partner step. The partner's kind then decides where the
        // second click ends: engdatInfo for ENGDAT, engpartInput for ENGPART. A failed ASSERT
        // leaves only this helper and not the caller, which is why many callers check the step
        // again.
        w.Flow<JobStepSequence>(NewJobStep::partner).PartnerSelect().SetSelected(keyCode);
        w.NextClick();
        ASSERT_EQ(w.Step(), time);
        w.NextClick();
    }

    static std::vector<std::string> Rows(NewJobWizard& w) {
        std::vector<std::string> rows;
        // Reads the first column from top to bottom without sorting, so expectations also check
        // the order the operator sees.
        for (int i = 0; i < w.Flow<EngdatJobFlow>(NewJobStep::engdatInfo).EngdatFiles().topLevelItemCount(); ++i)
            rows.push_back(
                w.Flow<EngdatJobFlow>(NewJobStep::engdatInfo).EngdatFiles().topLevelItem(i)->text(0).toStdString());
        return rows;
    }

    /// The original names of the job document's file descriptions, by sequence number.
    static std::vector<std::string> Descriptions(NewJobWizard& w) {
        // Joins number and name, as in "2:axle.stp". The entries keep the order of the nodes in
        // the document, so a description that is misplaced shows up as well as one with a wrong
        // number.
        std::vector<std::string> names;
        for (const XmlNode efc :
             w.Flow<EngdatJobFlow>(NewJobStep::engdatInfo).XMLData()->SelectNodes("/partner/engdat/efc"))
            names.push_back(GetAttribute("filesequencenumber", efc) + ":" + efc.SelectNode("originalfilename").Text());
        return names;
    }

    // Waits on the finish step until the build is over, whether it succeeded or was refused, and
    // then closes the form. Going back is already barred when the step appears.
    void Finish(NewJobWizard& w) {
        ASSERT_EQ(w.Step(), finish);
        EXPECT_FALSE(w.BackButton().isEnabled());
        // The job list is worked on in each round of waiting, so that what the build hands to it
        // is taken in before the tests look at `inserted`.
        ASSERT_TRUE(RunUntil([&] {
            JobList().ProcessPending();
            return !w.Flow<PackageBuildFlow>(NewJobStep::finish).Processing();
        }));
        w.reject();
        EXPECT_EQ(w.result(), QDialog::Accepted) << "closing after the end finishes the form";
    }

    // The two version flags choose the way through the form: '3' with the default '0' leads to the
    // ENGDAT steps, '0' with '3' to the ENGPART step.
    TestPartner AddEngdatPartner(const char* name, char engdat, char engpart = '0') {
        return AddOFTPPartner(name, [&](TOFTPPartnerEdit& edit) {
            edit.SetFlagsField(PartnerFlag::EngDatVersion, engdat);
            edit.SetFlagsField(PartnerFlag::EngPartVersion, engpart);
        });
    }

    std::vector<TJobInfo> inserted;
    // Declared after `inserted` and therefore destroyed before it, so the subscription goes while
    // the vector its handler writes to still exists.
    std::optional<Subscription> watch;
};

TEST_F(EngdatJobWizardTest, AnAddedFileShowsItsSizeWithItsUnit) {
    const TestPartner works = AddEngdatPartner("Works", '3');
    const Path drawing = Spit(Root() / "cad/axle.stp", "axle");
    Run([&](NewJobWizard& w) {
        ToContentStep(w, works.keyCode);
        w.NextClick();
        ASSERT_EQ(w.Step(), engdatFiles);
        EXPECT_TRUE(w.NextButton().isEnabled()) << "without files the job calls the partner, who may send";
        w.Flow<EngdatJobFlow>(NewJobStep::engdatInfo).AddFiles({drawing});
        EXPECT_TRUE(w.NextButton().isEnabled());
        // The file holds the four characters "axle", hence 4; column 2 is the size.
        EXPECT_EQ(w.Flow<EngdatJobFlow>(NewJobStep::engdatInfo).EngdatFiles().topLevelItem(0)->text(2).toStdString(),
                  "4 Bytes")
            << "a size with its unit";
        // The form is given up here, and the check after Run shows that adding a file by itself
        // inserts no job.
        w.reject();
    });
    EXPECT_THAT(inserted, ::testing::IsEmpty());
}

TEST_F(EngdatJobWizardTest, AnEngdatJobListsItsFilesWithADescriptionEachAndBuildsOnePackage) {
    const TestPartner works = AddEngdatPartner("Works", '3');
    // Written as axle, wheel, hub but expected as axle, hub, wheel: the form sorts what it finds
    // in the outgoing folder.
    for (const char* name : {"axle.stp", "wheel.igs", "hub.stp"})
        Spit(works.outDir / name, std::string("data of ") + name);
    const Path elsewhere = Root() / "cad";
    // These two lie outside the outgoing folder and join the list only through AddFiles, behind
    // the files found there.
    const Path bolt = Spit(elsewhere / "bolt.stp", "bolt");
    const Path nut = Spit(elsewhere / "nut.stp", "nut");
    const JobPtr job = Run([&](NewJobWizard& w) {
        ToContentStep(w, works.keyCode);
        ASSERT_EQ(w.Step(), engdatInfo);
        EXPECT_EQ(w.Title().text().toStdString(), "ENGDAT");
        EXPECT_FALSE(w.Flow<EngdatJobFlow>(NewJobStep::engdatInfo).EngdatEdit().ComboBox_EngDatVersion->isVisibleTo(&w))
            << "the partner's version is given";
        Screenshot(w, "new-job-engdat-info");
        w.NextClick();
        ASSERT_EQ(w.Step(), engdatFiles);
        EXPECT_EQ(w.NextButton().text().toStdString(), "Create job");
        EXPECT_THAT(Rows(w), ElementsAre("axle.stp", "hub.stp", "wheel.igs"));
        // Numbers start at 2 because the package's message takes the first place among the job's
        // files. A row with index i therefore has the number i + 2.
        EXPECT_THAT(Descriptions(w), ElementsAre("2:axle.stp", "3:hub.stp", "4:wheel.igs"));

        w.Flow<EngdatJobFlow>(NewJobStep::engdatInfo).AddFiles({bolt, nut});
        // The answer has to be waiting before the call, because bolt.stp is already in the list
        // and adding it a second time raises a question.
        Dialogs().Answer(TModalResult::mrYes);
        w.Flow<EngdatJobFlow>(NewJobStep::engdatInfo).AddFiles({bolt});
        EXPECT_THAT(Rows(w), ElementsAre("axle.stp", "hub.stp", "wheel.igs", "bolt.stp", "nut.stp"))
            << "a file added twice has one row";
        EXPECT_THAT(Descriptions(w), ElementsAre("2:axle.stp", "3:hub.stp", "4:wheel.igs", "5:bolt.stp", "6:nut.stp"));

        // Index 3 is bolt.stp, so by the rule of index plus 2 the description to change is number
        // 5. A mix-up of row and number would rename a neighbour.
        w.Flow<EngdatJobFlow>(NewJobStep::engdatInfo).EngdatFiles().topLevelItem(3)->setSelected(true);
        EXPECT_TRUE(w.Flow<EngdatJobFlow>(NewJobStep::engdatInfo).EditEfcAction().isEnabled());
        // Stands in for the operator in the dialog for one description: it gets the dialog's
        // frame, changes the field that holds the file name and accepts by returning true. The
        // field is found by its present text, so nothing is changed if the dialog was opened for
        // another file.
        w.Flow<EngdatJobFlow>(NewJobStep::engdatInfo).queryEfc = [](QWidget& frame) {
            for (QLineEdit* edit : frame.findChildren<QLineEdit*>())
                if (edit->text().toStdString() == "bolt.stp")
                    edit->setText("bolt-rev2.stp");
            return true;
        };
        w.Flow<EngdatJobFlow>(NewJobStep::engdatInfo).EditEfc();
        EXPECT_THAT(Descriptions(w),
                    ElementsAre("2:axle.stp", "3:hub.stp", "4:wheel.igs", "5:bolt-rev2.stp", "6:nut.stp"))
            << "the fourth row is the fifth description";
        Screenshot(w, "new-job-engdat-files");
        // Puts the name back. The search for "bolt-rev2.stp" succeeds only if the first edit was
        // stored and is read again when the dialog opens.
        w.Flow<EngdatJobFlow>(NewJobStep::engdatInfo).queryEfc = [](QWidget& frame) {
            for (QLineEdit* edit : frame.findChildren<QLineEdit*>())
                if (edit->text().toStdString() == "bolt-rev2.stp")
                    edit->setText("bolt.stp");
            return true;
        };
        w.Flow<EngdatJobFlow>(NewJobStep::engdatInfo).EditEfc();

        w.NextClick();
        // Both ways of closing are tried right after the click that starts the build, before
        // Finish lets it run to its end.
        w.reject();
        EXPECT_EQ(w.result(), 0) << "not closed while the package is built";
        EXPECT_FALSE(w.close()) << "nor by the window's own close button";
        Finish(w);
        EXPECT_THAT(w.Flow<PackageBuildFlow>(NewJobStep::finish).Messages().toPlainText().toStdString(),
                    HasSubstr("Job successfully created."));
        Screenshot(w, "new-job-engdat-finish");
    });
    EXPECT_FALSE(job) << "the package's build made the job";
    ASSERT_THAT(inserted, SizeIs(1));
    // The message and five data files. The list follows the sequence numbers less one: axle.stp is
    // at 1, hub.stp at 2, wheel.igs at 3, bolt.stp (number 5) at 4 and nut.stp at 5.
    ASSERT_THAT(inserted[0].files, SizeIs(6));
    // The message is the first file and names the data files; nut.stp was added last, so its name
    // shows that the added ones are described too.
    EXPECT_THAT(Slurp(inserted[0].files[0]), HasSubstr("nut.stp"));
    EXPECT_EQ(Slurp(inserted[0].files[4]), "bolt");
}

// A package refused before its build leaves nothing in the outgoing folder that a later job would send without its
// envelope: the file copied in for it goes again, its original stays, and the page says what was refused.
TEST_F(EngdatJobWizardTest, ARefusedPackageTakesItsCopiesBackAndSaysWhatWasRefused) {
    // Takes away the ID that the fixture set, which makes the build refuse the package before it
    // begins.
    TOwnStationInfo::ChangeOwnOdetteID("", "", "");
    const TestPartner works = AddEngdatPartner("Works", '3');
    // One file waits in the outgoing folder beforehand and one comes from elsewhere, since a
    // refusal has to treat them differently: the first stays, the copy of the second goes.
    const Path waiting = Spit(works.outDir / "hub.stp", "hub");
    const Path drawing = Spit(Root() / "cad/axle.stp", "axle");
    Run([&](NewJobWizard& w) {
        ToContentStep(w, works.keyCode);
        w.NextClick();
        ASSERT_EQ(w.Step(), engdatFiles);
        w.Flow<EngdatJobFlow>(NewJobStep::engdatInfo).AddFiles({drawing});
        // The copy is made when the file is added and not when the build starts, so a refusal has
        // something to take back.
        EXPECT_TRUE(FileExists(works.outDir / "axle.stp"));
        w.NextClick();
        // A refusal ends on the same finish step as a success, and the form closes in the same
        // way.
        Finish(w);
        const std::string shown = w.Flow<PackageBuildFlow>(NewJobStep::finish).Messages().toPlainText().toStdString();
        EXPECT_THAT(shown, HasSubstr("No ENGDAT job was created: the own station has no Odette ID."));
        EXPECT_THAT(shown, HasSubstr("\"axle.stp\" was taken out of the outgoing folder again"));
        // The names come in the order of the list: the file found in the folder first, the added
        // one after it.
        EXPECT_THAT(shown, HasSubstr("The package of hub.stp, axle.stp was refused: no job was created."));
        EXPECT_THAT(shown, Not(HasSubstr("Error creating Job.")));
        EXPECT_EQ(w.Flow<PackageBuildFlow>(NewJobStep::finish).FileOfFiles().text().toStdString(), "")
            << "no \"Processing file 0 of 0\"";
        // isVisible() is false for every widget of a form that is not shown, so this check has
        // meaning only because Run shows the form.
        EXPECT_FALSE(w.Flow<PackageBuildFlow>(NewJobStep::finish).FileProgress().isVisible());
        Screenshot(w, "new-job-engdat-refused");
    });
    EXPECT_FALSE(FileExists(works.outDir / "axle.stp")) << "no job takes it without its package";
    EXPECT_EQ(Slurp(drawing), "axle") << "the original stays";
    EXPECT_TRUE(FileExists(waiting)) << "what waited in the outgoing folder before stays";
    EXPECT_THAT(inserted, SizeIs(0));
}

TEST_F(EngdatJobWizardTest, ArchivingRenumbersTheDescriptionsAndAnotherPartnerStartsAfresh) {
    // The versions differ so that the document at the end of the test tells which partner it was
    // made for.
    const TestPartner works = AddEngdatPartner("Works", '2');
    const TestPartner other = AddEngdatPartner("Other", '1');
    for (const char* name : {"a.stp", "b.stp", "c.stp"})
        Spit(works.outDir / name, name);
    Spit(other.outDir / "z.stp", "z");
    Run([&](NewJobWizard& w) {
        ToContentStep(w, works.keyCode);
        w.NextClick();
        ASSERT_EQ(w.Step(), engdatFiles);
        // Selects a.stp and c.stp and leaves out b.stp between them, so that the archive leaves a
        // gap in the numbers.
        w.Flow<EngdatJobFlow>(NewJobStep::engdatInfo).EngdatFiles().topLevelItem(0)->setSelected(true);
        w.Flow<EngdatJobFlow>(NewJobStep::engdatInfo).EngdatFiles().topLevelItem(2)->setSelected(true);
        EXPECT_FALSE(w.Flow<EngdatJobFlow>(NewJobStep::engdatInfo).EditEfcAction().isEnabled()) << "only for one row";
        w.Flow<EngdatJobFlow>(NewJobStep::engdatInfo).TarSelected("pair");
        EXPECT_FALSE(FileExists(works.outDir / "a.stp"));
        EXPECT_THAT(Rows(w), ElementsAre("b.stp", "pair.tar"));
        // b.stp moves up from 3 to 2 and the archive follows as 3. Without renumbering the
        // document would still count the files that are now inside pair.tar.
        EXPECT_THAT(Descriptions(w), ElementsAre("2:b.stp", "3:pair.tar"));

        // Three steps back: from the files to the ENGDAT data, to the time and to the partner,
        // where ToContentStep can begin again.
        w.BackClick();
        EXPECT_EQ(w.Step(), engdatInfo);
        w.BackClick();
        w.BackClick();
        ASSERT_EQ(w.Step(), partner);
        ToContentStep(w, other.keyCode);
        w.NextClick();
        EXPECT_THAT(Rows(w), ElementsAre("z.stp"));
        EXPECT_THAT(Descriptions(w), ElementsAre("2:z.stp"));
        // The version comes from the second partner, '1', and not from the first, '2': the
        // document was made anew along with the list.
        EXPECT_EQ(GetAttribute("version",
                               w.Flow<EngdatJobFlow>(NewJobStep::engdatInfo).XMLData()->SelectNode("/partner/engdat")),
                  "1");
        w.reject();
    });
}

TEST_F(EngdatJobWizardTest, WithoutFilesOrWithAStandingJobAPlainJobIsMade) {
    const TestPartner works = AddEngdatPartner("Works", '3');
    JobPtr job = Run([&](NewJobWizard& w) {
        ToContentStep(w, works.keyCode);
        w.NextClick();
        ASSERT_EQ(w.Step(), engdatFiles);
        EXPECT_THAT(Rows(w), SizeIs(0));
        // With an empty list this click makes the job and ends the form. No package is built, so
        // Finish is not called and the job comes back from Run.
        w.NextClick();
    });
    ASSERT_TRUE(job);
    EXPECT_EQ(job->GetFileList().Count(), 0u);

    job = Run([&](NewJobWizard& w) {
        w.Flow<JobStepSequence>(NewJobStep::partner).PartnerSelect().SetSelected(works.keyCode);
        w.NextClick();
        // A standing job ends the form on the time step. No ENGDAT step is visited, and the job
        // comes back from Run as for a plain job.
        w.Flow<JobStepSequence>(NewJobStep::time).TimePage().StandingJob().setChecked(true);
        w.NextClick();
    });
    ASSERT_TRUE(job) << "the standing job packs on each run";
    EXPECT_TRUE(job->standingJob);
}

/// The own profile has a department with one end receiver; the partner's has one at a location that compresses.
class EngpartJobWizardTest : public EngdatJobWizardTest {
protected:
    // `works` is initialised before this body runs, so its key code can already name the partner's
    // profile at the end.
    EngpartJobWizardTest() {
        using namespace engpart;
        Absender own;
        EndEmpf3 mia;
        mia.Name = "Mia";
        mia.refFirma = 1;
        mia.refWerk = 1;
        mia.countFormat = 1;
        // The 5 is the Nummer of a format and not a position: that format is the first in its
        // list, so a lookup by index would miss it. The CAD system, number 3 in first place, is
        // set up in the same way.
        mia.refFormat[0] = 5;
        own.departments = {{.Nummer = 1, .AbtBez = "Design", .names = {mia}}};
        own.formats = {{.Nummer = 5, .ExchForm = "STEP", .ExchVersion = "AP214", .ExchFormCode = "STP"}};
        own.cadSystems = {{.Nummer = 3, .CADSys = "CATIA", .CADVersion = "V5"}};
        // Both profiles have to be on disk before a form opens: the own one under a fixed name,
        // the partner's under its key code.
        own.SaveToFile(DirMan().Decode("$DATA$\\Engpart\\Engpart_own.dat"));
        Empfaenger theirs;
        // Relies on a new Empfaenger having at least one firm with one plant; front() on an empty
        // list would be undefined.
        Anschrift3& plant = theirs.firmen.front().werke.front();
        plant.VerEngDat = "3";
        plant.Firma = "Works AG";
        // Gives the form a second choice of compression, which the package test selects by its
        // index 1.
        plant.KompPartner.Compression = "GZIP";
        EndEmpf3 ann;
        ann.Name = "Ann";
        ann.refFirma = 1;
        ann.refWerk = 1;
        theirs.departments = {{.Nummer = 1, .AbtBez = "Body", .names = {ann}}};
        theirs.SaveToFile(DirMan().Decode("$DATA$\\Engpart\\" + works.keyCode + ".dat"));
    }

    const TestPartner works = AddEngdatPartner("Works", '0', '3');
};

TEST_F(EngpartJobWizardTest, TheChosenContactsAndFileDataBecomeThePackage) {
    Spit(works.outDir / "door.stp", "door");
    // "ENG" and 23 digits make a name of 26 characters, by which the form takes the file for a
    // package and leaves it out of the list.
    Spit(works.outDir / ("ENG" + std::string(23, '7')), "an old package");
    const JobPtr job = Run([&](NewJobWizard& w) {
        ToContentStep(w, works.keyCode);
        ASSERT_EQ(w.Step(), engpartInput);
        EXPECT_EQ(w.Title().text().toStdString(), "ENGPART");
        TFrSelectEngpart& frame = w.Flow<EngpartJobFlow>(NewJobStep::engpartInput).SelectEngpart();
        EXPECT_TRUE(w.NextButton().isEnabled());
        // Ann is the partner's one end receiver and is current without a click, which is also why
        // Next is enabled from the start.
        EXPECT_EQ(frame.EmpEndEmpf().currentItem()->text().toStdString(), "Ann");
        EXPECT_EQ(frame.ComboKompr().count(), 2) << "the location's method is offered from the start";
        frame.EditFileCode().setText("X9");
        Screenshot(w, "new-job-engpart-parties");
        frame.Pages().setCurrentIndex(1);
        ASSERT_EQ(frame.Lb_Files().count(), 1) << "packages are not sent again";
        // Index 1 is the location's GZIP; the message is searched for it at the end.
        frame.ComboKompr().setCurrentIndex(1);
        frame.Edit(EngFileInfo::DNumber)->setText("D-100");
        Screenshot(w, "new-job-engpart-files");
        // ENGPART has a single content step, so this click already starts the build.
        w.NextClick();
        Finish(w);
        EXPECT_THAT(w.Flow<PackageBuildFlow>(NewJobStep::finish).Messages().toPlainText().toStdString(),
                    HasSubstr("Job successfully created."));
        // A file too small for a step of the compression's bar still fills it, and no bar looks busy at the end.
        for (const QProgressBar* bar : {&w.Flow<PackageBuildFlow>(NewJobStep::finish).FileProgress(),
                                        &w.Flow<PackageBuildFlow>(NewJobStep::finish).GZipProgress()}) {
            // A QProgressBar whose minimum and maximum are both 0 shows a busy indicator, so the
            // maximum has to be above 0 as well as reached.
            EXPECT_GT(bar->maximum(), 0);
            EXPECT_EQ(bar->value(), bar->maximum());
        }
    });
    EXPECT_FALSE(job);
    ASSERT_THAT(inserted, SizeIs(1));
    // The message and door.stp; the old package in the folder was not sent along.
    ASSERT_THAT(inserted[0].files, SizeIs(2));
    const std::string message = Slurp(inserted[0].files[0]);
    // The CAD system's version shows that its record was found by number.
    for (const char* expected : {"<ExchangedFileFormatCode>STP<", "<GeneratingSystemVersion>V5<", ">GZIP<", "Works AG"})
        EXPECT_THAT(message, HasSubstr(expected));
    // The file code typed on the first page becomes part of the message file's name.
    EXPECT_THAT(inserted[0].files[0].filename().native(), HasSubstr("X9"));
}

TEST_F(EngpartJobWizardTest, WhatWasTypedForAFileStaysWhenThePartnerDepartmentChanges) {
    using namespace engpart;
    const Path partnerFile = DirMan().Decode("$DATA$\\Engpart\\" + works.keyCode + ".dat");
    Empfaenger theirs;
    // Loads the saved profile and extends it, so Ann's department stays in first place and Bob's
    // gets index 1 in the form.
    theirs.LoadFromFile(partnerFile);
    EndEmpf3 bob;
    bob.Name = "Bob";
    bob.refFirma = 1;
    bob.refWerk = 1;
    theirs.departments.push_back({.Nummer = 2, .AbtBez = "Paint", .names = {bob}});
    theirs.SaveToFile(partnerFile);
    Spit(works.outDir / "door.stp", "door");
    Run([&](NewJobWizard& w) {
        ToContentStep(w, works.keyCode);
        TFrSelectEngpart& frame = w.Flow<EngpartJobFlow>(NewJobStep::engpartInput).SelectEngpart();
        frame.Pages().setCurrentIndex(1);
        frame.Edit(EngFileInfo::DNumber)->setText("D-200");
        // Goes back to the parties page, as an operator would, before the department changes; the
        // file data were typed on the other page.
        frame.Pages().setCurrentIndex(0);
        // The change has to refill the receivers, which Bob's name shows, while the drawing number
        // typed for the file stays as it was.
        frame.EmpFachAbt().setCurrentIndex(1);
        EXPECT_EQ(frame.EmpEndEmpf().currentItem()->text().toStdString(), "Bob");
        EXPECT_EQ(frame.Edit(EngFileInfo::DNumber)->text().toStdString(), "D-200");
    });
}

TEST_F(EngpartJobWizardTest, FilesThatAnotherJobSendsAreNotPackedAgain) {
    Spit(works.outDir / "door.stp", "door");
    // Puts a job for the same partner into the list, and ProcessPending lets the list work on it
    // before the form looks up which files are taken.
    JobList().InsertJob(NewJob(works, {"held.stp"}));
    JobList().ProcessPending();
    Run([&](NewJobWizard& w) {
        ToContentStep(w, works.keyCode);
        // One row is left, door.stp: held.stp belongs to the job in the list.
        ASSERT_EQ(w.Flow<EngpartJobFlow>(NewJobStep::engpartInput).SelectEngpart().Lb_Files().count(), 1);
        EXPECT_EQ(
            w.Flow<EngpartJobFlow>(NewJobStep::engpartInput).SelectEngpart().Lb_Files().item(0)->text().toStdString(),
            "door.stp");
    });
}

TEST_F(EngpartJobWizardTest, AMissingOutgoingFolderIsMadeAndAFailedBuildIsShown) {
    // The folder is removed before the form opens; entering the content step has to make it again
    // without a dialog.
    std::filesystem::remove_all(works.outDir);
    Run([&](NewJobWizard& w) {
        ToContentStep(w, works.keyCode);
        ASSERT_EQ(w.Step(), engpartInput);
        EXPECT_TRUE(DirectoryExists(works.outDir)) << "tried before it is reported";
        EXPECT_THAT(Dialogs().Texts(), SizeIs(0));
        EXPECT_EQ(w.Flow<EngpartJobFlow>(NewJobStep::engpartInput).SelectEngpart().FileCount(), 0u);
    });
    Spit(works.outDir / "door.stp", "door");
    Run([&](NewJobWizard& w) {
        ToContentStep(w, works.keyCode);
        // The file code goes into the message file's name, and a slash cannot be part of a file
        // name, so the build fails and has to say so.
        w.Flow<EngpartJobFlow>(NewJobStep::engpartInput).SelectEngpart().EditFileCode().setText("a/b");
        w.NextClick();
        Finish(w);
        EXPECT_THAT(w.Flow<PackageBuildFlow>(NewJobStep::finish).Messages().toPlainText().toStdString(),
                    HasSubstr("[Error] "));
        EXPECT_THAT(w.Flow<PackageBuildFlow>(NewJobStep::finish).Messages().toPlainText().toStdString(),
                    HasSubstr("The package was refused: no job was created."));
    });
    // The file was in the folder before the form opened, so a failed build leaves it there for a
    // later job.
    EXPECT_TRUE(FileExists(works.outDir / "door.stp"));
    EXPECT_THAT(inserted, SizeIs(0));
}

TEST_F(EngpartJobWizardTest, TheStepsSpeakGerman) {
    // The catalogues are bound before the language is chosen and before a form is made, so that
    // its captions are made in German.
    BindCatalogues(BuildDir() / "share/qx5/locale");
    UseLanguage("de");
    Spit(works.outDir / "door.stp", "door");
    // A second partner, with ENGDAT, lets one form show the steps of both kinds.
    const TestPartner v3 = AddEngdatPartner("Plant3", '3');
    Spit(v3.outDir / "axle.stp", "axle");
    Run([&](NewJobWizard& w) {
        ToContentStep(w, works.keyCode);
        ASSERT_EQ(w.Step(), engpartInput);
        EXPECT_EQ(w.Flow<EngpartJobFlow>(NewJobStep::engpartInput).SelectEngpart().Pages().tabText(0).toStdString(),
                  "Absender / Empfänger");
        EXPECT_EQ(w.NextButton().text().toStdString(), "Auftrag anlegen");
        Screenshot(w, "new-job-engpart-parties-de");
        w.Flow<EngpartJobFlow>(NewJobStep::engpartInput).SelectEngpart().Pages().setCurrentIndex(1);
        Screenshot(w, "new-job-engpart-files-de");
        // Two clicks lead from the ENGPART step over the time step to the partner.
        w.BackClick();
        w.BackClick();
        ToContentStep(w, v3.keyCode);
        ASSERT_EQ(w.Step(), engdatInfo);
        Screenshot(w, "new-job-engdat-info-de");
        w.NextClick();
        EXPECT_EQ(w.Title().text().toStdString(), "ENGDAT-Dateien");
        Screenshot(w, "new-job-engdat-files-de");
        w.NextClick();
        Finish(w);
        EXPECT_THAT(w.Flow<PackageBuildFlow>(NewJobStep::finish).Messages().toPlainText().toStdString(),
                    HasSubstr("Auftrag erfolgreich angelegt."));
        Screenshot(w, "new-job-engdat-finish-de");
    });
    // Later tests in the same process expect English captions. An ASSERT that fails inside the
    // lambda leaves only the lambda, so this line is still reached.
    UseLanguage("en");
}

} // namespace
} // namespace qx5::test
