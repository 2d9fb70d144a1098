/*
 * Tests the job list from its plain rules up to the working frame. The JobRows and JobEditRules
 * tests call functions that turn job data into texts, widths, permitted actions and edit values,
 * and need no window. The frame tests put real jobs into the job list, let its queued work and
 * notifications run through Settle, and then read the tree rows. Dialogs are answered in advance
 * and the edit form is replaced by a hook, so nothing waits for an operator. Column widths are
 * checked through the user settings after a frame has been destroyed.
 */
#include "common/settings/settings.h"
#include "foundation/dates.h"
#include "gui/jobs/job_edit_rules.h"
#include "gui/jobs/job_list_frame.h"
#include "gui/jobs/job_rows.h"
#include "gui/support/gui_fixture.h"
#include "gui/widgets/toolkit_language.h"
#include "jobs/register.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/format.h"
#include "support/locations.h"

#include <QHeaderView>
#include <gmock/gmock.h>
#include <map>
#include <set>

namespace qx5::test {
namespace {

using namespace std::chrono_literals;
using enum TOdetJobState;
using enum TLoopFrequency;
using ::testing::ElementsAre;

TEST(JobRows, TextsOfRepetitionStateAndNextTry) {
    // A fixed moment keeps the day boundary out of chance: three hours after 09:00 is still the
    // same day and shows the time alone, 24 hours later needs the date as well.
    const DateTime now = DateTime::From({2026, 3, 2, 9, 0});
    EXPECT_EQ(NextTryText(now + 3h, now), TimeToStr(now + 3h));
    EXPECT_EQ(NextTryText(now + 24h, now), DateTimeToStr(now + 24h));
    // The interval matters only for lfIndividual, so the other cases leave it empty. 90 minutes is
    // worded by adding it to an empty DateTime and formatting the result as a time of day.
    struct Case {
        bool standing;
        TLoopFrequency frequency;
        Milliseconds interval;
        std::string text;
    };
    for (const Case& c : {Case{false, lfDay, {}, "once"}, Case{true, lfHour, {}, "hourly"},
                          Case{true, lf30thSecond, {}, "every 30 seconds"}, Case{true, lfMonth, {}, "monthly"},
                          Case{true, lfIndividual, 90min, "every " + TimeToStr(DateTime() + 90min) + " h"}})
        EXPECT_EQ(RetryText({.standingJob = c.standing, .loopFrequency = c.frequency, .loopIndivTime = c.interval}),
                  c.text);
    EXPECT_EQ(OdetJobStateToString(jsExecFailed), "error");
    EXPECT_EQ(OdetJobStateToString(jsPreparing), "preparing");
    EXPECT_EQ(ToneOfState(jsPrepareError), JobRowTone::failed);
    EXPECT_EQ(ToneOfState(jsExecuting), JobRowTone::busy);
    // Text and tone are decided separately: this state reads "error" and still has the normal
    // tone, while jsPrepareError has the failed one.
    EXPECT_EQ(ToneOfState(jsExecFailed), JobRowTone::normal);
}

TEST(JobRows, ColumnWidthsAreSharesOfTheRealWidthAndStoredByKey) {
    // The shares are 30, 30, 15, 13 and 11 percent, 99 in all, so 10 of the 1000 pixels stay free.
    // The second list holds the least width each heading needs.
    EXPECT_THAT(DefaultJobColumnWidths(1000, {10, 10, 10, 10, 10}), ElementsAre(300, 300, 150, 130, 110));
    // Headings wider than their shares take the room from the first columns that have some to spare.
    EXPECT_THAT(DefaultJobColumnWidths(400, {100, 208, 57, 60, 111}), ElementsAre(100, 208, 57, 60, 111));
    // The last column's share is 110 but its heading needs 200, so 90 are missing. The 10 free
    // pixels cover a part, and the first column gives the other 80, from 300 down to 220.
    EXPECT_THAT(DefaultJobColumnWidths(1000, {100, 100, 100, 100, 200}), ElementsAre(220, 300, 150, 130, 200));

    // Replaces the settings with a map, so that a key that is absent can be told from one that
    // holds an unusable number.
    const auto stored = [](std::map<std::string, int> settings) {
        return StoredJobColumnWidths("P", [&](const std::string& key) -> std::optional<int> {
            const auto found = settings.find(key);
            return found == settings.end() ? std::nullopt : std::optional(found->second);
        });
    };
    using W = std::optional<int>;
    EXPECT_THAT(stored({}), ElementsAre(W(), W(), W(), W(), W()));
    // The zero under place 4 counts as not stored, since a column of no width could not be seen or
    // grabbed.
    EXPECT_THAT(stored({{"P|Sect0Width", 180}, {"P|Sect2Width", 57}, {"P|Sect4Width", 0}}),
                ElementsAre(180, W(), 57, W(), W()))
        << "widths stored by place, before the keys";
    // RetryWidth alone is enough to switch to the keys, so the 180 under place 0 is ignored. The
    // negative status width is dropped like a missing one.
    EXPECT_THAT(stored({{"P|Sect0Width", 180}, {"P|RetryWidth", 150}, {"P|StatusWidth", -3}}),
                ElementsAre(W(), W(), 150, W(), W()))
        << "once a width is stored under its key, the places are read no more";
    // Two columns sharing a key would overwrite each other's width; insert reports such a
    // duplicate with false.
    std::set<std::string> keys;
    for (const JobColumn& column : JobColumns())
        EXPECT_TRUE(keys.insert(JobColumnWidthKey("P", column)).second) << column.widthKey;
}

TEST(JobRows, ARunningJobInTheSelectionBlocksEveryAction) {
    // The flag tells a job row from a file row below it; a file row has no state text.
    const SelectedRow ready{true, "ready"}, running{true, "executing"}, file{false, ""};
    struct Case {
        std::vector<SelectedRow> selection;
        bool canDelete, canEdit;
    };
    // File rows are passed over: one job with a file selected can still be edited. Two ready jobs
    // can be deleted together but not edited, as the form takes one job. A single executing job in
    // the selection blocks both actions.
    for (const Case& c : {Case{{}, false, false}, Case{{file}, false, false}, Case{{ready}, true, true},
                          Case{{ready, file}, true, true}, Case{{ready, ready}, true, false},
                          Case{{ready, running}, false, false}, Case{{running}, false, false}}) {
        const JobActionState state = JobActionsFor(c.selection);
        EXPECT_EQ(state.canDelete, c.canDelete) << c.selection.size();
        EXPECT_EQ(state.canEdit, c.canEdit) << c.selection.size();
    }
}

TEST(JobRows, FilesAreSortedAndAnMDNJobNamesItsMessage) {
    // Puts caption, local name and the span mark into one string, so a whole list can be compared
    // at once.
    const auto captions = [](const std::vector<JobFileRow>& rows) {
        std::vector<std::string> texts;
        for (const JobFileRow& row : rows)
            texts.push_back(row.caption + "|" + row.localName + (row.spansRow ? "|span" : ""));
        return texts;
    };
    // Each entry is a caption and a path separated by a comma, with quotes around parts that
    // contain a space. The input order B, A X, C shows that the rows are sorted.
    EXPECT_THAT(captions(JobFileRows(TOdetJobType::OdetteJob, {"B,/out/b", "\"A X\",\"/out/a x\"", "C,/out/c"})),
                ElementsAre("A X|/out/a x", "B|/out/b", "C|/out/c"));
    EXPECT_THAT(captions(JobFileRows(TOdetJobType::AS2MDNJob, {"MDN,<id@example.com>"})),
                ElementsAre("Asynchronous MDN delivery for message \"<id@example.com>\"||span"));
    // Even without an entry the job gets one row, so its purpose stays visible in the tree.
    EXPECT_THAT(captions(JobFileRows(TOdetJobType::AS2MDNJob, {})),
                ElementsAre("Asynchronous MDN delivery for unknown message||span"));
    EXPECT_EQ(JobDeletedWarning(JobDeleteChoice::keepFiles), "Job deleted by user.");
    EXPECT_EQ(JobDeletedWarning(JobDeleteChoice::moveToError),
              "Job deleted by user. Moving file(s) to error directory.");
}

TEST(JobEditRules, StartAndRepetitionAreWrittenAsTheFormShowsThem) {
    const DateTime next = DateTime::From({2026, 3, 2, 14, 15});
    // A job with files and no repetition, the case in which the standing choice is locked.
    TJobInfo single{.dtNextTry = next, .files = {"/out/a"}};
    JobEditValues values = LoadJobEdit(single);
    EXPECT_FALSE(values.standingEnabled) << "a single job with files stays single";
    EXPECT_EQ(values.repeatIndex, kRepeatDaily);
    EXPECT_EQ(values.startTime, next.TimeOfDay());
    // Set against the locked control on purpose: saving goes by standingEnabled and still writes
    // false.
    values.standingJob = true;
    JobEdit edit = SaveJobEdit(values);
    EXPECT_FALSE(*edit.standingJob);
    EXPECT_EQ(*edit.loopFrequency, lfDay) << "also for a single job";

    // Individual: every 30 minutes, first at the chosen moment.
    values =
        LoadJobEdit({.dtNextTry = next, .standingJob = true, .loopFrequency = lfIndividual, .loopIndivTime = 30min});
    EXPECT_EQ(values.interval, 30min);
    // An individual job has one starting moment, so moving the date by a day moves both the next
    // try and the stored start to 3 March, 14:15.
    values.startDate = next + 24h;
    edit = SaveJobEdit(values);
    EXPECT_EQ(*edit.dtNextTry, next + 24h);
    EXPECT_EQ(*edit.startDateTime, next + 24h);
    EXPECT_EQ(*edit.loopIndivTime, 30min);

    // Daily: the second picker is the time of day of the standing job.
    values = LoadJobEdit({.dtNextTry = next, .standingJob = true, .loopFrequency = lfDay});
    EXPECT_EQ(values.interval, next.TimeOfDay()) << "it follows the start time";
    // For a daily job this value is a time of day and not a distance. 6h gives a start at 06:00 on
    // 2 March, while the next try keeps its 14:15.
    values.interval = 6h;
    edit = SaveJobEdit(values);
    EXPECT_EQ(*edit.startDateTime, next.Date() + 6h);
    EXPECT_EQ(*edit.dtNextTry, next);
}

TEST(JobEditRules, OnlyAFailedJobIsOfferedARetry) {
    // The result is optional, and an empty one means that the operator is not asked at all.
    EXPECT_FALSE(RetryQuestion({.state = jsIdle}, true));
    // These four states stand for a failed job. The reason comes from prepareError, on a line of
    // its own below the heading.
    for (const TOdetJobState state : {jsPrepareError, jsMoveToPrepError, jsMoveFromPrepError, jsExecFailed}) {
        const auto question = RetryQuestion({.state = state, .prepareError = "disk full"}, true);
        // An assertion that ends the test, because the next lines read through the optional.
        ASSERT_TRUE(question);
        EXPECT_EQ(question->title, "Retry sending now?");
        EXPECT_EQ(question->extendedText, "Last error during last try to send this job:\r\ndisk full");
    }
    // With no reason recorded the text points to the protocol instead of ending in an empty line.
    EXPECT_THAT(RetryQuestion({.state = jsPrepareError}, false)->extendedText,
                ::testing::EndsWith("Unknown (see protocol for details)"));
    // A job held after a transfer that a stop cut off, or that the partner refused, had no preparation error.
    EXPECT_THAT(RetryQuestion({.state = jsExecFailed}, false)->text,
                ::testing::StartsWith("This job is held because its last transfer failed."));
    EXPECT_THAT(RetryQuestion({.state = jsPrepareError}, false)->text, ::testing::HasSubstr("file preparation"));
}

// Pointed at, the status of a job that stopped in an error says why.
TEST(JobRows, TheStatusOfAJobInAnErrorGivesItsReason) {
    const std::string reason = "The program stopped while the job was being sent.";
    EXPECT_EQ(StatusHint({.state = jsExecFailed, .prepareError = reason}), reason);
    EXPECT_EQ(StatusHint({.state = jsPrepareError, .prepareError = "disk full"}), "disk full");
    // The old reason is still in the job data here, so the hint has to go by the state and not by
    // whether a text exists.
    EXPECT_EQ(StatusHint({.state = jsIdle, .prepareError = reason}), "") << "sent again, it no longer stands there";
}

// Holds one frame for most tests and a second partner beside partner_, for tests that need two
// jobs kept apart.
class JobListFrameTest : public GuiTest {
protected:
    // The members exist before this body runs, so the frame is already constructed here. The job
    // services are registered before InitFrame, which connects it to them.
    JobListFrameTest() {
        RegisterJobs(GetServices());
        frame_.resize(900, 400);
        frame_.InitFrame();
        // as the main window does while the page is shown
        for (QAction* action : {&frame_.EditJob(), &frame_.SendNow(), &frame_.RemoveJob()})
            action->setVisible(true);
    }

    // The id is read before the job is moved into the list, because the pointer is empty
    // afterwards.
    TGPID Insert(JobPtr job) {
        const TGPID id = job->jobID;
        JobList().InsertJob(std::move(job));
        Settle();
        return id;
    }
    // The order matters: the list first works off its queue, which produces the notifications, and
    // Deliver then brings them to the frame. Looking at a row without this call shows the state
    // before the change.
    void Settle() {
        JobList().ProcessPending();
        Deliver();
    }
    /// Jobs of one partner join, so each test job has a partner of its own.
    JobPtr NewJob(const std::vector<std::string>& names, const TestPartner& partner) {
        // The first try lies an hour ahead, so the job stays ready while the test looks at it.
        JobPtr job = TOdetJob::Create(partner.keyCode, nullptr, Now() + 1h);
        for (const std::string& name : names) {
            Spit(partner.outDir / name, "data of " + name);
            job->GetFileList().AddFile(partner.outDir / name);
        }
        return job;
    }
    // Gives name, repetition, state and number of children. Column 1 is left out because it shows
    // the next try, which depends on the clock.
    static std::vector<std::string> Rows(const QTreeWidgetItem& parent) {
        std::vector<std::string> rows;
        for (int i = 0; i < parent.childCount(); ++i)
            rows.push_back((parent.child(i)->text(0) + "|" + parent.child(i)->text(2) + "|" + parent.child(i)->text(3) +
                            "|" + QString::number(parent.child(i)->childCount()))
                               .toStdString());
        return rows;
    }
    // Clears the old selection first, since the tree may hold several selected rows and the
    // actions apply to all of them. A missing row ends only this helper, not the calling test.
    void Select(TGPID id) {
        frame_.Tree().clearSelection();
        QTreeWidgetItem* row = frame_.FindTreeItem(id);
        ASSERT_TRUE(row);
        row->setSelected(true);
    }

    JobListFrame frame_;
    const TestPartner supplier_ = AddOFTPPartner("Supplier");
};

TEST_F(JobListFrameTest, JobsAppearInTheirGroupsAndMoveWhenTheyChange) {
    int counted = 0;
    // Replaced on the frame itself, so the count is the one a main window would be told.
    frame_.OnJobCountChange = [&](JobListFrame& frame) { counted = frame.JobCount(); };
    const TGPID single = Insert(NewJob({"c.txt", "a.txt", "b.txt"}, partner_));
    const TGPID standing = Insert(TOdetJob::CreateStanding(partner_.keyCode, Now() + 1h, lfHour));
    EXPECT_EQ(counted, 2);
    EXPECT_THAT(Rows(frame_.SingleJobs()), ElementsAre("Werk|once|ready|3"));
    EXPECT_THAT(Rows(frame_.StandingJobs()), ElementsAre("Werk|hourly|ready|0"));
    const QTreeWidgetItem& files = *frame_.FindTreeItem(single);
    // The files went in as c, a, b; the tree sorts them and shows the names in capitals.
    EXPECT_EQ(files.child(0)->text(0).toStdString(), "A.TXT");
    EXPECT_EQ(files.child(2)->text(0).toStdString(), "C.TXT");
    Screenshot(frame_, "job-list");

    Select(standing);
    EXPECT_TRUE(frame_.EditJob().isEnabled() && frame_.SendNow().isEnabled() && frame_.RemoveJob().isEnabled());
    // The hook takes the place of the modal dialog: it works the form's controls and returns the
    // result that closing it would give.
    frame_.runEditForm = [](JobEditForm& form) {
        form.StandingJob().setChecked(false);
        return int(QDialog::Accepted);
    };
    frame_.EditJobExecute();
    Settle();
    // Without its repetition the job moves to the other group, behind the job already there. It
    // has no files and so no children.
    EXPECT_THAT(Rows(frame_.SingleJobs()), ElementsAre("Werk|once|ready|3", "Werk|once|ready|0"));
    EXPECT_EQ(frame_.StandingJobs().childCount(), 0);
    EXPECT_TRUE(frame_.FindTreeItem(standing)->isSelected()) << "the moved row stays selected";

    // Deleted in the list and not through the frame, so the row can vanish only if the
    // notification arrives.
    JobList().DeleteJob(TJobDeleteFiles::dontDelete, standing);
    Settle();
    EXPECT_EQ(counted, 1);
    EXPECT_EQ(frame_.FindTreeItem(standing), nullptr);
}

TEST_F(JobListFrameTest, ANewLanguageWordsTheJobRowsAnew) {
    BindCatalogues(BuildDir() / "share/qx5/locale");
    Insert(NewJob({"a.txt"}, partner_));
    SetMessageLanguage("de");
    // Words the rows while German is set. They keep these texts until they are worded again, so
    // English can be restored before the comparison.
    frame_.Retranslate();
    SetMessageLanguage("en");
    EXPECT_THAT(Rows(frame_.SingleJobs()), ElementsAre("Werk|einmalig|bereit|1"));
}

TEST_F(JobListFrameTest, EveryHeadingShowsWholeAtTheFirstStartInEitherLanguage) {
    BindCatalogues(BuildDir() / "share/qx5/locale");
    Insert(NewJob({"a.txt"}, partner_));
    frame_.resize(760, 400); // the page of the first start's window on a small screen
    frame_.show();
    // German headings differ in length from the English ones, so widths that suit one language
    // could cut the other.
    for (const char* language : {"en", "de"}) {
        SCOPED_TRACE(language);
        UseLanguage(language);
        frame_.Retranslate();
        QHeaderView& header = *frame_.Tree().header();
        // The size hint is the width a heading needs to show whole, so no section may be smaller.
        for (int column = 0; column < header.count(); ++column)
            EXPECT_GE(header.sectionSize(column), header.sectionSizeHint(column))
                << frame_.Tree().headerItem()->text(column).toStdString();
        // Making each heading wide enough must not push the last column out of sight.
        EXPECT_LE(header.length(), frame_.Tree().viewport()->width()) << "no heading lies beyond the right edge";
        Screenshot(frame_, std::string("job-list-headings-") + language);
    }
    // Restored because the language outlives this frame.
    UseLanguage("en");
}

// Asks whether the value exists before reading it, so an absent width stays distinct from a stored
// 0. Only the user's own level counts.
std::optional<int> StoredWidth(const std::string& key) {
    const std::string path = "GUI|Main|Window|JobList|" + key;
    if (!Settings().ValueExists(path, TSettingMode::smUser))
        return std::nullopt;
    return Settings().GetUserDef(path, 0);
}

TEST_F(JobListFrameTest, DefaultWidthsAreSharesOfThePageAsItIsFirstShown) {
    {
        // The block destroys the frame before the settings are read, so a width written at its end
        // would be noticed.
        JobListFrame unseen;
        unseen.InitFrame();
    }
    EXPECT_EQ(StoredWidth("RetryWidth"), std::nullopt) << "a page never shown stores no guess";

    // Declared outside the block because the settings are compared with it after the frame is
    // gone.
    int retry = 0;
    {
        JobListFrame frame;
        frame.resize(1200, 400);
        frame.InitFrame();
        // Fed to the frame directly, without a job in the list; the long interval text is what the
        // column must have room for.
        frame.OnJobChanged({.jobID = 7,
                            .beschreib = "Werk",
                            .dtNextTry = Now() + 1h,
                            .standingJob = true,
                            .loopFrequency = lfIndividual,
                            .loopIndivTime = 90min},
                           TJobListAction::jlaJobInserted);
        frame.show();
        const QTreeWidget& tree = frame.Tree();
        retry = tree.header()->sectionSize(2);
        // 15 percent of the width inside the border, rounded down: a tree of 1200 with a border of
        // 1 gives 1198 * 15 / 100 = 179.
        EXPECT_EQ(retry, (tree.width() - 2 * tree.frameWidth()) * 15 / 100);
        const QString text = frame.StandingJobs().child(0)->text(2);
        EXPECT_GT(retry, tree.fontMetrics().horizontalAdvance(text)) << text.toStdString() << " is not cut";
        Screenshot(frame, "job-list-default-widths");
    }
    EXPECT_EQ(StoredWidth("RetryWidth"), retry) << "stored under the column's key";
    // The older key by place is not written any more, so the two forms cannot disagree later.
    EXPECT_EQ(StoredWidth("Sect2Width"), std::nullopt);
}

TEST_F(JobListFrameTest, WidthsStoredByPlaceAreTakenOverUnderTheColumnsKeys) {
    std::vector<SettingChange> old;
    // Width settings as they were kept by column position. They have to be in place before the
    // frame below is built.
    for (const auto& [place, width] : {std::pair{0, 180}, {1, 208}, {2, 57}, {3, 82}, {4, 111}})
        old.push_back(
            {Format("GUI|Main|Window|JobList|Sect%dWidth", place), SettingValue(width), TSettingMode::smUser});
    Settings().Write(std::move(old));
    {
        JobListFrame frame;
        frame.resize(1200, 400);
        frame.InitFrame();
        frame.show();
        // The share for this column would be about 180 at this size, so 57 can only come from the
        // stored value.
        EXPECT_EQ(frame.Tree().header()->sectionSize(2), 57) << "the operator's widths stay";
    }
    // Read after the frame is gone: place 0 has become the partner column, 2 the repetition and 3
    // the status.
    EXPECT_EQ(StoredWidth("PartnerWidth"), 180);
    EXPECT_EQ(StoredWidth("RetryWidth"), 57);
    EXPECT_EQ(StoredWidth("StatusWidth"), 82);
}

TEST_F(JobListFrameTest, TheEditFormChangesStartAndRepetitionAndCancelChangesNothing) {
    // The fixed start gives the form's time picker a known 07:08 to compare with. The job has no
    // files, which leaves the standing choice open.
    const TGPID id = Insert(TOdetJob::Create(partner_.keyCode, nullptr, DateTime::From({2030, 5, 6, 7, 8})));
    Select(id);
    frame_.runEditForm = [](JobEditForm& form) {
        EXPECT_TRUE(form.StandingJob().isEnabled()) << "a job without files may become a standing job";
        // The frequency can be chosen only once the job is a standing one, so the check box has to
        // be set first.
        EXPECT_FALSE(form.Frequency().isEnabled());
        form.StandingJob().setChecked(true);
        EXPECT_TRUE(form.Frequency().isEnabled());
        // The choice changes what the second picker means: a distance between two runs here, the
        // daily starting time in the next form.
        form.Frequency().setCurrentIndex(kRepeatIndividual);
        EXPECT_EQ(form.IntervalLabel().text().toStdString(), "Repeat interval");
        form.Interval().setTime(QTime(0, 30));
        EXPECT_EQ(form.StartTime().time(), QTime(7, 8)) << "an individual interval is no start time";
        Screenshot(form, "job-edit");
        return int(QDialog::Accepted);
    };
    frame_.EditJobExecute();
    Settle();
    EXPECT_THAT(Rows(frame_.StandingJobs()), ElementsAre("Werk|every " + TimeToStr(DateTime() + 30min) + " h|ready|0"));

    // Changes several controls and then cancels, so a form that wrote through to the job before
    // closing would be caught.
    frame_.runEditForm = [](JobEditForm& form) {
        form.Frequency().setCurrentIndex(kRepeatDaily);
        EXPECT_EQ(form.IntervalLabel().text().toStdString(), "Start standing job at");
        form.Interval().setTime(QTime(9, 0));
        EXPECT_EQ(form.StartTime().time(), QTime(9, 0)) << "the pickers follow each other";
        return int(QDialog::Rejected);
    };
    frame_.EditJobExecute();
    Settle();
    // The job is taken out of the idle state for editing, so a cancel that failed to hand it back
    // would keep it from being sent.
    EXPECT_EQ(JobList().JobStatus(id), jsIdle) << "the job is back in the list";
    // Still the half-hour interval of the first edit, not the daily choice of the cancelled one.
    EXPECT_EQ(frame_.FindTreeItem(id)->text(2).toStdString(), "every " + TimeToStr(DateTime() + 30min) + " h");
    EXPECT_TRUE(Dialogs().Shown().empty()) << "a job that did not fail is not offered a retry";
}

TEST_F(JobListFrameTest, DeletingAsksHowToTreatTheFiles) {
    // The jobs belong to different partners because jobs of one partner would join into one.
    const TGPID empty = Insert(TOdetJob::Create(partner_.keyCode, nullptr, Now() + 1h));
    const TGPID withFiles = Insert(NewJob({"a.txt"}, supplier_));

    Select(empty);
    // The answer has to be queued before the action, which does not return until its dialog is
    // closed.
    Dialogs().Answer(TModalResult::mrCancel);
    frame_.RemoveJobExecute();
    Settle();
    EXPECT_TRUE(JobList().JobExists(empty));
    Dialogs().Answer(TModalResult::mrYes);
    frame_.RemoveJobExecute();
    Settle();
    EXPECT_FALSE(JobList().JobExists(empty));
    // A job without files gets a plain yes or no question, as there is nothing to decide about its
    // files.
    EXPECT_EQ(Dialogs().Shown().back().text, "Do you really want to delete the selected job(s)?");

    Select(withFiles);
    Dialogs().Answer(TModalResult::mrCancel);
    frame_.RemoveJobExecute();
    Settle();
    EXPECT_TRUE(JobList().JobExists(withFiles));
    // With files the dialog offers numbered choices instead of Yes; this one removes the job
    // together with its file.
    Dialogs().Answer(2);
    frame_.RemoveJobExecute();
    Settle();
    EXPECT_FALSE(JobList().JobExists(withFiles));
    EXPECT_FALSE(FileExists(supplier_.outDir / "a.txt")) << "deleted from the outgoing folder";
    EXPECT_EQ(frame_.JobCount(), 0);
}

TEST_F(JobListFrameTest, AJobStoppedInItsPreparationIsSentAgainOnlyWhenTheOperatorSaysSo) {
    // Files for this partner are converted before sending, so its jobs pass through the
    // preparation folder, where the failure is staged.
    const TestPartner converting =
        AddOFTPPartner("Host", [](TOFTPPartnerEdit& partner) { partner.ChangeSpecialFuncs().ebcDicSend = true; });
    // A plain file under the folder's name keeps the folder from being created. It must be there
    // before the insert, which already runs the preparation.
    const Path obstacle = converting.outDir / std::string(kPrepareFolder);
    Spit(obstacle, "a file where the preparation wants its folder");
    const TGPID id = Insert(NewJob({"a.txt"}, converting));
    // The rest of the test starts from this error, so it ends here if the error did not occur.
    ASSERT_EQ(JobList().JobStatus(id), jsMoveToPrepError);
    EXPECT_EQ(frame_.FindTreeItem(id)->text(3).toStdString(), "error");
    EXPECT_EQ(frame_.FindTreeItem(id)->foreground(0).color(), QColor(Qt::red));

    Select(id);
    Dialogs().Answer(TModalResult::mrNo);
    frame_.SendNowExecute();
    Settle();
    EXPECT_EQ(Dialogs().Shown().back().title, "Retry sending?");
    EXPECT_EQ(JobList().JobStatus(id), jsMoveToPrepError) << "No hands the job back as it was";

    // The form is accepted first and the retry question comes afterwards, so the new date is saved
    // even when that question is answered with No.
    frame_.runEditForm = [](JobEditForm& form) {
        form.StartDate().setDate(QDate(2031, 1, 2));
        return int(QDialog::Accepted);
    };
    Dialogs().Answer(TModalResult::mrNo);
    frame_.EditJobExecute();
    Settle();
    EXPECT_EQ(Dialogs().Shown().back().title, "Retry sending now?");
    EXPECT_EQ(JobList().JobStatus(id), jsMoveToPrepError) << "the error stays, with the new start";
    EXPECT_THAT(frame_.FindTreeItem(id)->text(1).toStdString(), ::testing::HasSubstr("2031"));

    // Without this the retry would run into the same obstacle and end in the same state, which
    // could not be told from no retry at all.
    ASSERT_TRUE(DeleteFile(obstacle));
    Dialogs().Answer(TModalResult::mrYes);
    frame_.SendNowExecute();
    Settle();
    // Its files now reach the preparation folder; converting them needs a filter engine, which this fixture lacks.
    EXPECT_NE(JobList().JobStatus(id), jsMoveToPrepError) << "Yes prepares it again";
}

TEST_F(JobListFrameTest, SendNowMovesTheNextTryToNow) {
    // Puts the clock at 07:08 for the length of the test, so the expected text does not depend on
    // when it runs.
    const TestClock clock{DateTime::From({2030, 5, 6, 7, 8})};
    const TGPID id = Insert(TOdetJob::Create(partner_.keyCode, nullptr, Now() + 5h));
    Select(id);
    frame_.SendNowExecute();
    Settle();
    // The next try moves from 12:08 to 07:08, and being on the current day it shows the time
    // alone.
    EXPECT_EQ(frame_.FindTreeItem(id)->text(1).toStdString(), TimeToStr(Now()));
}

} // namespace
} // namespace qx5::test
