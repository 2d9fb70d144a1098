#include "gui/jobs/job_rows.h"

#include "foundation/dates.h"
#include "foundation/text.h"
#include "platform/format.h"

#include <algorithm>

namespace qx5 {

using enum TOdetJobState;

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

std::string NextTryText(DateTime nextTry, DateTime now) {
    return nextTry.Date() == now.Date() ? TimeToStr(nextTry) : DateTimeToStr(nextTry);
}

std::string RetryText(const TJobInfo& job) {
    if (!job.standingJob)
        return Tr("once");
    if (job.loopFrequency == TLoopFrequency::lfIndividual)
        return Format(Tr("every %s h"), TimeToStr(DateTime() + job.loopIndivTime));
    return LoopFreqStr(job.loopFrequency);
}

JobRowTone ToneOfState(TOdetJobState state) {
    if (PreparationFailed(state))
        return JobRowTone::failed;
    if (state == jsExecuting || state == jsPreparing)
        return JobRowTone::busy;
    return JobRowTone::normal;
}

std::vector<JobFileRow> JobFileRows(TOdetJobType type, const std::vector<std::string>& files) {
    const auto field = [](const std::string& row, std::size_t index) {
        const std::vector<std::string> fields = ParseCommaText(row);
        return index < fields.size() ? fields[index] : std::string();
    };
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

std::string StatusHint(const TJobInfo& job) {
    return PreparationFailed(job.state) || job.state == jsExecFailed ? job.prepareError : std::string();
}

std::string JobDeletedWarning(JobDeleteChoice choice) {
    std::string what;
    if (choice == JobDeleteChoice::moveToError)
        what = " " + Tr("Moving file(s) to error directory.");
    else if (choice == JobDeleteChoice::deleteFiles)
        what = " " + Tr("Deleting file(s) from outgoing directory.");
    return Format(Tr("Job deleted by user.%s"), what);
}

} // namespace qx5
