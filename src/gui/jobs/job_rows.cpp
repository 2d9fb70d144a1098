/*
 * Turns a job record into the texts, hints and colour tone of its row, and works out column widths
 * and permitted actions from plain values, without touching a widget. One column table ties each
 * heading to the functions that word its cells, and both default and stored widths come back in
 * that table's order. The status words have a second use: a selection carries only the text of its
 * status cells, and the rule for deleting and editing compares that text with the current word for
 * an executing job.
 */
#include "gui/jobs/job_rows.h"

#include "foundation/dates.h"
#include "foundation/text.h"
#include "platform/format.h"

#include <algorithm>

namespace qx5 {

using enum TOdetJobState;

// An individual interval has no word here and comes out empty, so RetryText() deals with it before
// calling this.
std::string LoopFreqStr(TLoopFrequency frequency) {
    switch (frequency) {
    case TLoopFrequency::lf30thSecond: return Tr("every 30 seconds");
    case TLoopFrequency::lfMinute: return Tr("every minute");
    case TLoopFrequency::lfHour: return Tr("hourly");
    case TLoopFrequency::lfDay: return Tr("daily");
    case TLoopFrequency::lfWeekly: return Tr("weekly");
    case TLoopFrequency::lfMonth: return Tr("monthly");
    default: return {};
    }
}

// Several states share a word, so a state cannot be read back from its text. The word for
// jsExecuting must stay its own, in translations too, because JobActionsFor() recognises a running
// job by it.
std::string OdetJobStateToString(TOdetJobState state) {
    switch (state) {
    case jsIdle: return Tr("ready");
    case jsWaiting: return Tr("waiting");
    case jsExecuting: return Tr("executing");
    case jsLockedForEditing: return Tr("editing");
    case jsNeedsPreparing:
    case jsPreparing: return Tr("preparing");
    case jsMoveToPrepError:
    case jsPrepareError:
    case jsMoveFromPrepError:
    case jsExecFailed: return Tr("error");
    case jsDoesntExist:
    case jsToBeDeleted: break;
    }
    return Tr("unknown");
}

// The calendar day decides, not the distance: at 23:50 a try due at 00:10 is shown with its date.
std::string NextTryText(DateTime nextTry, DateTime now) {
    return nextTry.Date() == now.Date() ? TimeToStr(nextTry) : DateTimeToStr(nextTry);
}

std::string RetryText(const TJobInfo& job) {
    if (!job.standingJob)
        return Tr("once");
    // The interval is a span, so it is added to a default DateTime to give TimeToStr() a time of
    // day to format.
    if (job.loopFrequency == TLoopFrequency::lfIndividual)
        return Format(Tr("every %s h"), TimeToStr(DateTime() + job.loopIndivTime));
    return LoopFreqStr(job.loopFrequency);
}

namespace {

std::string PartnerText(const TJobInfo& job, DateTime) {
    return job.beschreib;
}

std::string PartnerHint(const TJobInfo& job) {
    return job.beschreib; // a long partner name does not fit the column
}

std::string NextConnectText(const TJobInfo& job, DateTime now) {
    return NextTryText(job.dtNextTry, now);
}

std::string RetryColumnText(const TJobInfo& job, DateTime) {
    return RetryText(job);
}

std::string StatusText(const TJobInfo& job, DateTime) {
    return OdetJobStateToString(job.state);
}

std::string FailedAttemptsText(const TJobInfo& job, DateTime) {
    return std::to_string(job.tryCount);
}

// The former places are fixed names of old settings: they must not be renumbered when a row moves
// or is added.
constexpr JobColumn kJobColumns[] = {
    {TrNoop("Partner / Virtual file name"), 30, PartnerText, PartnerHint, "Partner", 0},
    {TrNoop("Next connect / Local file name"), 30, NextConnectText, nullptr, "NextConnect", 1},
    {TrNoop("Retry"), 15, RetryColumnText, nullptr, "Retry", 2},
    {TrNoop("Status"), 13, StatusText, StatusHint, "Status", 3},
    {TrNoop("Failed attempts"), 11, FailedAttemptsText, nullptr, "FailedAttempts", 4},
};

} // namespace

std::span<const JobColumn> JobColumns() {
    return kJobColumns;
}

// With 400 pixels and needs of 50, 50, 50, 50 and 100, the shares are 120, 120, 60, 52 and 44; the
// last is raised to 100. The sum of 452 is 52 too wide, which the first column gives up, leaving
// 68.
std::vector<int> DefaultJobColumnWidths(int available, const std::vector<int>& needed) {
    const std::span<const JobColumn> columns = JobColumns();
    std::vector<int> widths(columns.size());
    // Counting from minus the available width leaves the overrun after the loop; a negative result
    // is spare room that no column receives.
    int excess = -available;
    for (std::size_t column = 0; column < columns.size(); ++column) {
        widths[column] = std::max(available * columns[column].defaultPercent / 100, needed.at(column));
        excess += widths[column];
    }
    // Columns give from the left, each down to its need at most. If the needs alone exceed the
    // page, every column ends at its need and the sum stays too wide.
    for (std::size_t column = 0; column < columns.size() && excess > 0; ++column) {
        const int given = std::min(widths[column] - needed[column], excess);
        widths[column] -= given;
        excess -= given;
    }
    return widths;
}

std::string JobColumnWidthKey(std::string_view path, const JobColumn& column) {
    return Format("%s|%sWidth", path, column.widthKey);
}

std::vector<std::optional<int>>
StoredJobColumnWidths(std::string_view path, const std::function<std::optional<int>(const std::string& key)>& read) {
    const auto positive = [&](const std::string& key) -> std::optional<int> {
        const std::optional<int> width = read(key);
        return width && *width > 0 ? width : std::nullopt;
    };
    std::vector<std::optional<int>> widths;
    for (const JobColumn& column : JobColumns())
        widths.push_back(positive(JobColumnWidthKey(path, column)));
    // A single width under a new key rules out all the old ones, so widths from the two schemes
    // are never mixed. Columns without a width stay in the result as empty entries, keeping the
    // positions in step with the columns.
    if (std::ranges::any_of(widths, [](const std::optional<int>& width) { return width.has_value(); }))
        return widths;
    widths.clear();
    for (const JobColumn& column : JobColumns())
        widths.push_back(column.formerPlace ? positive(Format("%s|Sect%dWidth", path, *column.formerPlace))
                                            : std::nullopt);
    return widths;
}

// The tone follows the state, not its word: jsNeedsPreparing reads "preparing" like jsPreparing,
// but is drawn in the normal tone.
JobRowTone ToneOfState(TOdetJobState state) {
    if (PreparationFailed(state))
        return JobRowTone::failed;
    if (state == jsExecuting || state == jsPreparing)
        return JobRowTone::busy;
    return JobRowTone::normal;
}

std::vector<JobFileRow> JobFileRows(TOdetJobType type, const std::vector<std::string>& files) {
    // A comma text with too few fields yields an empty string instead of an access past the end.
    const auto field = [](const std::string& row, std::size_t index) {
        const std::vector<std::string> fields = ParseCommaText(row);
        return index < fields.size() ? fields[index] : std::string();
    };
    // An MDN job gets exactly one row, worded from the second field of its first entry; further
    // entries are ignored.
    if (type == TOdetJobType::AS2MDNJob) {
        const std::string caption =
            files.empty() ? Tr("Asynchronous MDN delivery for unknown message")
                          : Format(Tr("Asynchronous MDN delivery for message \"%s\""), field(files.front(), 1));
        return {{.caption = caption, .spansRow = true}};
    }
    std::vector<JobFileRow> rows;
    for (const std::string& file : files)
        rows.push_back({.caption = field(file, 0), .localName = field(file, 1)});
    std::ranges::sort(rows, {}, &JobFileRow::caption);
    return rows;
}

// Selected file rows do not count: one ready job together with its files can be edited and
// deleted. Two ready jobs can only be deleted, and one executing job in the selection blocks both
// actions.
JobActionState JobActionsFor(const std::vector<SelectedRow>& selection) {
    const std::string executing = OdetJobStateToString(jsExecuting);
    const auto jobs = std::ranges::count_if(selection, &SelectedRow::isJob);
    const bool busy = std::ranges::any_of(
        selection, [&](const SelectedRow& row) { return row.isJob && row.statusText == executing; });
    return {.canDelete = jobs > 0 && !busy, .canEdit = jobs == 1 && !busy};
}

bool PreparationFailed(TOdetJobState state) {
    return state == jsMoveToPrepError || state == jsPrepareError || state == jsMoveFromPrepError;
}

std::string LastErrorDetails(const std::string& prepareError) {
    return Format(Tr("Last error during last try to send this job:\r\n%s"),
                  prepareError.empty() ? Tr("Unknown (see protocol for details)") : prepareError);
}

// PreparationFailed() leaves out jsExecFailed, so that state is added here to give it a hint as
// well.
std::string StatusHint(const TJobInfo& job) {
    return PreparationFailed(job.state) || job.state == jsExecFailed ? job.prepareError : std::string();
}

std::string JobDeletedWarning(JobDeleteChoice choice) {
    // The leading space belongs to the optional sentence, so keeping the files leaves no trailing
    // space in the log line.
    std::string what;
    if (choice == JobDeleteChoice::moveToError)
        what = " " + Tr("Moving file(s) to error directory.");
    else if (choice == JobDeleteChoice::deleteFiles)
        what = " " + Tr("Deleting file(s) from outgoing directory.");
    return Format(Tr("Job deleted by user.%s"), what);
}

} // namespace qx5
