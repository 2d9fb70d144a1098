/*
 * Drives the analyser window from outside: tests write a protocol file into the log folder, start
 * a load through command line text, and read the outcome from the job tree, the detail tree, the
 * menus and the settings. Ev builds single protocol lines, and Sessions the log that the fixture
 * stores before a test body runs; a test may write that file anew. Loading goes on while events
 * are processed, so tests wait with Loaded, and often once more for the rows they need, before
 * they select or count. CheckOrder walks a whole tree for the large ordering test.
 */
#include "common/folders/dir_manager.h"
#include "foundation/dates.h"
#include "foundation/text.h"
#include "gui/support/gui_fixture.h"
#include "gui/varnwick/analyser_window.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "support/locations.h"
#include "support/shell.h"

#include <QApplication>
#include <QCompleter>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSplitter>
#include <QTest>
#include <fstream>
#include <set>

namespace qx5::test {
namespace {

// The day is fixed to that of the fixture's clock, so these jobs are today's; a test that needs
// another day replaces the date in the finished line. The text goes in without escaping, so it
// must not hold markup characters.
std::string Ev(char letter, std::string_view time, std::string_view id, std::string_view text,
               std::string_view partner = "K1") {
    return Format("<jobev ev=\"%c\" time=\"2026-12-29 %s\" id=\"%s\" partner=\"%s\">%s</jobev>\r\n", letter, time, id,
                  partner, text);
}

// Job 200 reports an EERP whose type, file name, file time and size equal those of the file that
// job 100 sent. That is how a receipt that came in a later session can be shown below the file of
// job 100. Job 300 ends with a join into 100 and so gets no row of its own.
std::string Sessions() {
    return Ev('A', "10:00:00", "100", "Out|host|OFTP/TCP") + Ev('B', "10:00:01", "100", "Werk Nord") +
           Ev('S', "10:00:02", "7:100", "BeginSend|ORDERS|orders.edi|2026-12-29 09:59:00|120") +
           Ev('P', "10:00:03", "7:100", "EndSend|ORDERS|orders.edi|2026-12-29 09:59:00|120") +
           Ev('Z', "10:00:04", "100", "") + Ev('A', "11:00:00", "200", "In|peer|OFTP/TCP", "K2") +
           Ev('B', "11:00:01", "200", "Lager Sued", "K2") +
           Ev('N', "11:00:02", "7:200", "ReceiveEERP|ORDERS|orders.edi|2026-12-29 09:59:00|120", "K2") +
           Ev('A', "12:00:00", "300", "Out|host|OFTP/TCP") + Ev('J', "12:00:01", "300", "JobJoined|100");
}

class AnalyserWindowTest : public GuiTest {
protected:
    // The members are initialised before this body runs, so the window already exists when the
    // file is written. That works because a load starts only when a test asks for it.
    AnalyserWindowTest() { protocolFile = PutFile("$LOG$\\QX-Protocol.txt", Sessions()); }

    /// The jobs below the tree's rows, by their ids.
    std::vector<TGPID> ShownJobs() {
        std::vector<TGPID> shown;
        // Only these four ids are probed, -1 being the collecting job. The result follows this
        // list and not the tree's order, and a job with another id, such as 500, goes unnoticed.
        for (const TGPID id : {100, 200, 300, -1})
            if (window->Jobs().Contains(id))
                shown.push_back(id);
        return shown;
    }

    // Handles events while it waits, for up to 60 seconds, and returns at once if no load is
    // running. It tells that the reading is over; tests that depend on certain rows can wait for
    // those as well.
    bool Loaded() {
        return QTest::qWaitFor([&] { return !window->Loading(); }, 60'000);
    }

    // Declared before the window, so it is set when the window is built and still there when the
    // window is destroyed.
    TestClock clock{DateTime::From({2026, 12, 29, 15})};
    Path protocolFile;
    std::unique_ptr<AnalyserWindow> window = std::make_unique<AnalyserWindow>();
};

TEST_F(AnalyserWindowTest, TheJobsPanelOpensAsWideAsItWasClosed) {
    const auto panelWidth = [](AnalyserWindow& shown) { return shown.findChild<QWidget*>("pnlProcesses")->width(); };
    int closedWith = 0;
    // The first round checks the default and drags the panel to 310, the second and third must
    // open with 310. A third round shows that a restored width is stored again without drifting.
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        // The new window is built before the assignment destroys the previous one. A width stored
        // only in the destructor would come too late for this constructor, so closing has to store
        // it.
        window = std::make_unique<AnalyserWindow>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        if (start == 0) {
            EXPECT_EQ(panelWidth(*window), 250) << "the default";
            auto* splitter = window->findChild<QSplitter*>();
            // Both sizes add up to the splitter's width: at 1000 pixels the panes get 310 and 690.
            splitter->setSizes({310, splitter->width() - 310});
            QApplication::processEvents();
        } else {
            EXPECT_EQ(panelWidth(*window), closedWith);
        }
        closedWith = panelWidth(*window);
        window->close();
    }
    EXPECT_EQ(closedWith, 310);
}

TEST_F(AnalyserWindowTest, ALoadShowsTheJobsAndASelectedJobsFilesWithTheirReceipt) {
    window->ProcessCommandLine("\"-loaddefault\"");
    ASSERT_TRUE(Loaded());
    // Waits for the number of jobs only, so that a wrong pair fails in the next check, which
    // prints the ids, and not as a bare timeout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShownJobs().size() == 2; }, 60'000));
    EXPECT_EQ(ShownJobs(), (std::vector<TGPID>{100, 200})); // 300 was joined into 100
    ASSERT_TRUE(window->Jobs().Select(100));
    TreeListModel& details = window->Details().Model();
    EXPECT_THAT(Texts(details, details.Root()), ::testing::ElementsAre("Transferred files: 1 |  | ", "Protocol |  | "));
    const TreeRow* files = Child(details, details.Root(), "Transferred files: 1");
    ASSERT_TRUE(files && !files->Children().empty());
    // The time is that of the N line in job 200, although job 100 is selected: the receipt was
    // matched to the file it confirms.
    EXPECT_EQ(files->Children()[0]->Children().back()->Content().caption, "EERP received: 12/29/2026 11:00:02");
    // Each time of the protocol shows whole, also one nested below a file's transfer.
    QTreeView& view = window->Details();
    // Lets pending layout work finish, as the rectangles and the column width are measured below.
    QApplication::processEvents();
    const QFontMetrics metrics(view.font());
    int times = 0;
    // indexBelow goes to the next row on view, down into expanded rows and back out, so rows below
    // a collapsed one are not measured.
    for (QModelIndex index = view.model()->index(0, 0); index.isValid(); index = view.indexBelow(index)) {
        const QString caption = index.data().toString();
        // Only captions that begin with a date count; the receipt's row has its date after other
        // text and is passed over.
        if (!caption.contains(QRegularExpression("^\\d\\d/\\d\\d/\\d{4} ")))
            continue;
        ++times;
        // The left edge includes the indentation, so a nested row has less room. With a left edge
        // of 60 and a text of 130 pixels, the column must be at least 190 wide.
        EXPECT_LE(view.visualRect(index).left() + metrics.horizontalAdvance(caption), view.columnWidth(0))
            << caption.toStdString() << " is cut";
    }
    // Without this the loop could pass by finding no times at all. Job 100 has five lines of its
    // own in Sessions.
    EXPECT_GT(times, 4);
    Screenshot(*window, "analyser-jobs");
}

TEST_F(AnalyserWindowTest, TheSearchOffersTheNamesOfTheLoadedFilesWhateverTheirCase) {
    Spit(protocolFile,
         Sessions() +
             Ev('R', "13:00:00", "8:200", "BeginReceive|INVOIC|Invoice_4711.edi|2026-12-29 12:59:00|530", "K2") +
             Ev('R', "13:00:05", "9:200", "BeginReceive|INVOIC|invoice_4712.edi|2026-12-29 12:59:00|530", "K2"));
    window->ProcessCommandLine("\"-loaddefault\"");
    ASSERT_TRUE(Loaded());
    QCompleter* completer = window->findChild<QLineEdit*>("aedtFilter")->completer();
    ASSERT_TRUE(completer);
    // The prefix is in capitals while the two names begin with different cases, so both are found
    // only if case is ignored; each must still be offered in its own spelling.
    completer->setCompletionPrefix("INVOICE_");
    std::vector<std::string> offered;
    // setCurrentRow returns false for a row past the last match, which ends the loop; with no
    // match at all the list stays empty.
    for (bool more = completer->setCurrentRow(0); more; more = completer->setCurrentRow(completer->currentRow() + 1))
        offered.push_back(completer->currentCompletion().toStdString());
    EXPECT_EQ(offered, (std::vector<std::string>{"Invoice_4711.edi", "invoice_4712.edi"}));
    // Differs from the loaded names in the last digit only, so an offer here would mean that the
    // prefix is not compared to its end.
    completer->setCompletionPrefix("Invoice_4713");
    EXPECT_EQ(completer->completionCount(), 0);
}

TEST_F(AnalyserWindowTest, AnIdSearchFromTheCommandLineShowsOnlyThatJob) {
    window->ProcessCommandLine("\"-loaddefault\" \"-gpids:200\"");
    ASSERT_TRUE(Loaded());
    // The whole list is compared, so the wait runs into its timeout if 100 stays on view beside
    // 200.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShownJobs() == std::vector<TGPID>{200}; }, 60'000));
}

TEST_F(AnalyserWindowTest, AnIdSearchFindsAJobWhoseIdIsLowerThanThoseReadBeforeIt) {
    // The filter's walk has passed the place where the later job with the lower id is put into the list.
    std::string lines;
    // All these lines belong to one job, 900, so the list holds a higher id for a long stretch of
    // reading before 250 turns up in the last line.
    for (int line = 0; line < 20'000; ++line)
        lines += Ev('T', "09:00:00", "900", "busy");
    Spit(protocolFile, lines + Ev('A', "10:00:00", "250", "Out|host|OFTP/TCP"));
    window->ProcessCommandLine("\"-loaddefault\" \"-gpids:250\"");
    ASSERT_TRUE(Loaded());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->Jobs().Contains(250); }, 60'000));
    // Job 900 was read but does not match the search, so finding 250 must not have come from
    // showing everything.
    EXPECT_FALSE(window->Jobs().Contains(900));
}

TEST_F(AnalyserWindowTest, RefreshingTwiceOnAGrowingProtocolListsEachLineOnce) {
    window->ProcessCommandLine("\"-loaddefault\"");
    ASSERT_TRUE(Loaded());
    // The temporary stream is closed at the end of this statement, so the line is in the file
    // before the refresh looks for it.
    std::ofstream(protocolFile, std::ios::app) << Ev('T', "13:00:00", "400", "more");
    window->RefreshProtocol();
    ASSERT_TRUE(Loaded());
    // Nothing was added since the first refresh, so this one must find no new line. If it started
    // again from the earlier position, job 400 would get its line twice.
    window->RefreshProtocol();
    ASSERT_TRUE(Loaded());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->Jobs().Contains(400); }, 60'000));
    ASSERT_TRUE(window->Jobs().Select(400));
    TreeListModel& details = window->Details().Model();
    const TreeRow* protocol = Child(details, details.Root(), "Protocol");
    ASSERT_TRUE(protocol);
    // Job 400 has a single line in the file; two children would mean that it was read twice.
    EXPECT_EQ(protocol->Children().size(), 1u);
}

TEST_F(AnalyserWindowTest, AReplacedProtocolIsReadAfreshOnRefresh) {
    window->ProcessCommandLine("\"-loaddefault\"");
    ASSERT_TRUE(Loaded());
    // Rotated: a new protocol, longer than the old one, that begins with another line.
    std::string rotated = Ev('A', "14:00:00", "500", "In|peer|OFTP2", "K3");
    // Growing past the old size matters: a shorter file would give the change away by its length
    // alone. Here a reader that only compared sizes would carry on in the middle of the new file
    // and miss its first line.
    while (rotated.size() <= Sessions().size())
        rotated += Ev('T', "14:00:01", "500", "padding");
    Spit(protocolFile, rotated);
    window->RefreshProtocol();
    ASSERT_TRUE(Loaded());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->Jobs().Contains(500); }, 60'000));
    // Job 500 is not among the ids that ShownJobs probes, so an empty list means that 100, 200 and
    // 300 are gone and that no collecting job appeared.
    EXPECT_EQ(ShownJobs(), std::vector<TGPID>{}); // the old jobs went with the old file
}

TEST_F(AnalyserWindowTest, AConnectionJoinedIntoAJobOfAnotherFileShowsOnceInItsDaysCollectingJob) {
    // Job 42 has no line in this file, so the join has no row to go to and the connection lands in
    // the collecting job, -1.
    Spit(protocolFile, Ev('A', "09:00:00", "600", "In|peer|OFTP/TCP") + Ev('J', "09:00:01", "600", "JobJoined|42"));
    window->ProcessCommandLine("\"-loaddefault\"");
    ASSERT_TRUE(Loaded());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShownJobs() == std::vector<TGPID>{-1}; }, 60'000));
    EXPECT_FALSE(window->Jobs().Contains(600));
    // Another filter run shows the same events, not a second copy of them.
    window->ProcessCommandLine("\"-loaddefault\" \"-gpids:600\"");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShownJobs() == std::vector<TGPID>{-1}; }, 60'000));
    ASSERT_TRUE(window->Jobs().Select(-1));
    TreeListModel& details = window->Details().Model();
    const TreeRow* protocol = Child(details, details.Root(), "Protocol");
    ASSERT_TRUE(protocol);
    // The A line makes the one child and the J line stands below it. A second copy of the events
    // would show as a second child here or a second one below it.
    ASSERT_EQ(protocol->Children().size(), 1u); // the connection, with its join below it
    EXPECT_EQ(protocol->Children()[0]->Children().size(), 1u);
}

TEST_F(AnalyserWindowTest, AStartWithADateFindsTheJobInAGzipArchive) {
    const Path archive = PutFile(
        "$LOG$\\Backup\\QX-Protocol-2026-11.txt",
        ReplaceAll(Ev('A', "10:00:00", "410", "Out|host|OFTP/TCP") + Ev('A', "11:00:00", "411", "Out|host|OFTP/TCP"),
                   "2026-12-29", "2026-11-20"));
    // gzip puts a compressed file in place of the text file, so the job can only be found by
    // reading the archive.
    ShellOutput("gzip " + ShellQuote(archive.string()));
    window = std::make_unique<AnalyserWindow>(); // lists the archives when it is made
    window->ProcessCommandLine("\"-loaddefault\"");
    ASSERT_TRUE(Loaded());
    // As a second start hands it over: the date lies in the archive, which is added to what is loaded.
    window->HandleInstanceCommandLine("\"-loaddefault\" \"-gpids:410\" \"-date:20261120100500\"");
    ASSERT_TRUE(Loaded());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->Jobs().Contains(410); }, 60'000));
    // Job 411 is in the same archive and job 100 in the current protocol, so it is the id search
    // that keeps both out of the tree.
    EXPECT_FALSE(window->Jobs().Contains(411));
    EXPECT_FALSE(window->Jobs().Contains(100));
}

TEST_F(AnalyserWindowTest, TheStatusColumnShowsAJobsWarningAndErrorMarks) {
    Spit(protocolFile,
         Ev('A', "10:00:00", "700", "Out|host|OFTP/TCP") + Ev('E', "10:00:01", "700", "Warning|slow line") +
             Ev('E', "10:00:02", "700", "Error|connection lost") + Ev('A', "11:00:00", "701", "Out|host|OFTP/TCP") +
             Ev('E', "11:00:01", "701", "Warning|slow"));
    window->ProcessCommandLine("\"-loaddefault\"");
    ASSERT_TRUE(Loaded());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->Jobs().Contains(700) && window->Jobs().Contains(701); }, 60'000));
    JobsTreeModel& jobs = window->Jobs().Model();
    EXPECT_EQ(jobs.headerData(3, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(), "Status");
    // Selecting the job makes its row the current one, from which the status cell is reached. The
    // marks are two fixed places, warning first and error second, with Ico::none for a missing
    // one; job 701 therefore gives two entries and not one.
    const auto marks = [&](TGPID id) {
        EXPECT_TRUE(window->Jobs().Select(id));
        const QModelIndex row = window->Jobs().View().currentIndex();
        std::vector<Ico> shown;
        for (const QVariant& mark : row.siblingAtColumn(3).data(TreeListModel::MarksRole).toList())
            shown.push_back(static_cast<Ico>(mark.toInt()));
        EXPECT_FALSE(row.siblingAtColumn(0).data(TreeListModel::MarksRole).isValid()) << "not beside the time as well";
        return shown;
    };
    EXPECT_EQ(marks(700), (std::vector<Ico>{Ico::warning, Ico::error}));
    EXPECT_EQ(marks(701), (std::vector<Ico>{Ico::warning, Ico::none}));
    window->Jobs().View().expandAll();
    Screenshot(*window, "analyser-status-column");
}

TEST_F(AnalyserWindowTest, TheLanguageMenuTranslatesTheWindowAndReadsTheProtocolAgainWithoutTheSearch) {
    BindCatalogues(BuildDir() / "share/qx5/locale");
    // Built anew so that the window is created with the catalogues already bound.
    window = std::make_unique<AnalyserWindow>();
    window->ProcessCommandLine("\"-loaddefault\" \"-gpids:200\"");
    ASSERT_TRUE(Loaded());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShownJobs() == std::vector<TGPID>{200}; }, 60'000));
    std::vector<std::string> offered;
    for (const QAction* item : window->LanguageMenu().actions())
        offered.push_back(item->text().toStdString() + (item->isChecked() ? " (checked)" : ""));
    // The order matters below, where front() is taken for German and back() for English.
    EXPECT_THAT(offered, ::testing::ElementsAre("German", "English (checked)"));

    // The checks up to the search text do not wait, so the menus, the column heading and the
    // setting must have changed by the time trigger returns.
    window->LanguageMenu().actions().front()->trigger();
    EXPECT_EQ(window->menuBar()->actions().front()->text().toStdString(), "&Datei");
    EXPECT_EQ(window->LanguageMenu().title().toStdString(), "Sprache");
    EXPECT_EQ(window->Jobs().Model().headerData(0, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(), "Zeit");
    EXPECT_EQ(Settings().Get(kAnalyserLanguage), "de");
    EXPECT_TRUE(window->LanguageMenu().actions().front()->isChecked());
    // Read again in the new language, with every job and no search.
    EXPECT_TRUE(window->SearchText().empty());
    // The search for 200 has to be dropped from the filter too, and not just from the text field;
    // otherwise job 100 would stay hidden after the new load.
    EXPECT_FALSE(window->Filter().ExistsGPID());
    ASSERT_TRUE(Loaded());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShownJobs() == std::vector<TGPID>{100, 200}; }, 60'000));
    // The first row is the newest span, the day of the clock, and so its caption begins with the
    // German word for today.
    const QString first = window->Jobs().Model().index(0, 0, {}).data().toString();
    EXPECT_TRUE(first.startsWith("Heute ")) << first.toStdString();
    ASSERT_TRUE(window->Jobs().Select(100));
    Screenshot(*window, "analyser-german");

    window->LanguageMenu().actions().back()->trigger();
    EXPECT_EQ(window->menuBar()->actions().front()->text().toStdString(), "&File");
    EXPECT_EQ(Settings().Get(kAnalyserLanguage), "en");
}

// Gives the form of the protocol's time attribute, such as 2026-12-01 06:03:30 for the first job
// of the large log, and serves the failure messages too.
std::string Moment(DateTime time) {
    return DateTimeToStrFmt("YYYY-MM-DD hh:nn:ss", time);
}

/// Checks below `parent` that every row knows its place and its parent, and that the rows stand in order: spans
/// newest first, and the jobs of a day within it, after its collecting job, by their time.
void CheckOrder(const JobsTreeModel& model, const QModelIndex& parent, int& jobRows) {
    // Null at the top level, where only spans may stand; a job found there fails the check of the
    // owner below. A failed ASSERT leaves just this call, and the levels above go on.
    const analysis::TTimeSpanItem* owner = model.SpanAt(parent);
    std::optional<DateTime> previous;
    for (int position = 0; position < model.rowCount(parent); ++position) {
        const QModelIndex index = model.index(position, 0, parent);
        const std::string caption = index.data().toString().toStdString();
        ASSERT_EQ(model.parent(index), parent) << caption;
        if (const analysis::TTimeSpanItem* span = model.SpanAt(index)) {
            EXPECT_EQ(index.data(TreeListModel::PainterRole).toInt(), static_cast<int>(RowPainter::header));
            // Strictly earlier, so two spans with the same start fail as well. Jobs, compared
            // further down, may share a time.
            EXPECT_TRUE(!previous || span->StartDate() < *previous) << caption;
            previous = span->StartDate();
            CheckOrder(model, index, jobRows);
            continue;
        }
        ++jobRows;
        ASSERT_TRUE(owner);
        const std::optional<TGPID> job = model.JobAt(index);
        ASSERT_TRUE(job) << caption;
        ASSERT_EQ(model.IndexOf(*job), index) << caption;
        const DateTime time = *model.TimeAt(index);
        const DateTime day = owner->StartDate();
        // The day is half open: 23:59:59 still belongs to it, midnight at its end to the next one.
        EXPECT_TRUE(day <= time && time < day + Milliseconds(std::chrono::hours(24)))
            << Moment(time) << " below " << owner->Caption();
        // Skipped only after it was counted and checked to lie in its day. Its time is not kept as
        // the previous one, so the first real job is compared with nothing.
        if (position == 0 && caption == "Unassigned")
            continue; // the day's collecting job stands first
        EXPECT_TRUE(!previous || *previous <= time) << Moment(time) << " after " << Moment(*previous);
        previous = time;
    }
}

TEST_F(AnalyserWindowTest, TenThousandJobsInTheOrderOfTheLogStandEachBelowItsDayInTheOrderOfTime) {
    // Four weeks of sessions as the log brings them, one every three and a half minutes: weeks and days of their
    // own. The clock went back two hours now and then, so that jobs come after later ones; now and then a listener
    // event without an id goes to its day's collecting job.
    std::string lines;
    DateTime time = DateTime::From({2026, 12, 1, 6});
    std::set<int> daysWithListener;
    for (int job = 1; job <= 10'000; ++job) {
        // Fifty jobs gain 49 times 210 seconds and lose two hours, 51.5 minutes in all. The 200
        // such rounds lead from 1 December 06:00 to 8 December 09:40.
        time =
            job % 50 == 0 ? time - Milliseconds(std::chrono::hours(2)) : time + Milliseconds(std::chrono::seconds(210));
        const std::string at = Moment(time);
        lines += Format("<jobev ev=\"A\" time=\"%s\" id=\"%d\" partner=\"K%d\">Out|host|OFTP/TCP</jobev>\r\n", at,
                        1'000 + job, job % 7);
        if (job % 100 == 0) {
            lines += Format("<jobev ev=\"L\" time=\"%s\">Listen|0|Listener started|OFTP2|6619</jobev>\r\n", at);
            // The day of the month is enough as a key, since the log stays within one December.
            // Several listener events of a day count once, as they share one collecting job.
            daysWithListener.insert(time.Parts().day);
        }
    }
    Spit(protocolFile, lines);
    window->ProcessCommandLine("\"-loaddefault\"");
    ASSERT_TRUE(Loaded());
    for (int job = 1; job <= 10'000; ++job)
        ASSERT_TRUE(window->Jobs().Contains(1'000 + job)) << job;
    int jobRows = 0;
    CheckOrder(window->Jobs().Model(), {}, jobRows);
    // Equality also rules out a job that is shown twice, which the search for each id above would
    // not notice.
    EXPECT_EQ(jobRows, 10'000 + static_cast<int>(daysWithListener.size()));
}

TEST_F(AnalyserWindowTest, WhileALoadPutsItsJobsInTheMonthsStandNewestFirst) {
    // A load appends each day's jobs and puts them in order now and then; the months, weeks and days, which are few,
    // stand in order all the while.
    std::string lines;
    for (int month = 1; month <= 4; ++month)
        lines += Format("<jobev ev=\"A\" time=\"2025-%02d-10 08:00:00\" id=\"%d\" partner=\"K1\">Out|host|OFTP/TCP"
                        "</jobev>\r\n",
                        month, 100 + month);
    Spit(protocolFile, lines);
    window->ProcessCommandLine("\"-loaddefault\"");
    ASSERT_TRUE(Loaded());
    JobsTree& jobs = window->Jobs();
    jobs.Clear(false);
    jobs.SetBulk(true);
    // The months come in rising order, so each new one has to go in above those already there;
    // plain appending would leave them oldest first.
    for (int month = 1; month <= 4; ++month)
        ASSERT_TRUE(jobs.Add(100 + month, {}));
    const JobsTreeModel& model = jobs.Model();
    std::vector<DateTime> starts;
    for (int row = 0; row < model.rowCount({}); ++row)
        starts.push_back(model.SpanAt(model.index(row, 0, {}))->StartDate());
    // Bulk mode ends before the first check that can leave the test, while the starts were
    // gathered with it still on.
    jobs.SetBulk(false);
    ASSERT_EQ(starts.size(), 4u);
    EXPECT_TRUE(std::ranges::is_sorted(starts, std::greater<>())) << Moment(starts.front());
}

TEST_F(AnalyserWindowTest, ClosingInTheMiddleOfALoadEndsTheReaderCleanly) {
    {
        std::ofstream out(protocolFile, std::ios::app);
        // Writes 59,000 jobs, enough to keep the reader busy; the enclosing block closes the
        // stream, so the file is complete before the load begins.
        for (int job = 1'000; job < 60'000; ++job)
            out << Ev('A', "14:00:00", std::to_string(job), "In|peer|OFTP2");
    }
    window->ProcessCommandLine("\"-loaddefault\"");
    // Makes sure that the reader is still at work, since closing an idle window would prove
    // nothing. No events are handled between this and the reset, and the test passes if
    // destruction neither hangs nor crashes.
    EXPECT_TRUE(window->Loading());
    window.reset();
}

} // namespace
} // namespace qx5::test
