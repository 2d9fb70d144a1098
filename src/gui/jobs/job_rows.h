#pragma once

#include "common/transfer/job_info.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qx5 {

/// What the job list shows of jobs, and what it allows for a selection of them: the rules of the screen, apart from
/// its widgets.

/// "every minute", "daily" …; empty for a single job and an individual interval.
std::string LoopFreqStr(TLoopFrequency frequency);
std::string OdetJobStateToString(TOdetJobState state);
/// Only the time when the try is due today, else date and time.
std::string NextTryText(DateTime nextTry, DateTime now);
/// "once", "every 1:30:00 h", or the repetition.
std::string RetryText(const TJobInfo& job);

/// A column of the job list: its heading, its share of the width while the operator has set none, what a job row
/// shows in it, and the key under which its width is stored. A column is added by a row of `JobColumns()`; its key
/// stays when columns are added or moved, so that no column takes another's width.
struct JobColumn {
    const char* caption; ///< untranslated
    int defaultPercent;
    std::string (*text)(const TJobInfo& job, DateTime now);
    /// What the cell says when pointed at; none where the text says it all.
    std::string (*hint)(const TJobInfo& job);
    const char* widthKey;
    /// Where widths were stored by place ("Sect0Width" …), the column's place then; none for a column added since.
    std::optional<int> formerPlace;
};
/// The job list's columns, in the order shown.
std::span<const JobColumn> JobColumns();

/// The widths of the columns where the operator has set none: each column's share of `available` pixels, never
/// narrower than its heading needs (`needed`, one for each column); where the headings need more than their shares,
/// the columns with room to spare give it up.
std::vector<int> DefaultJobColumnWidths(int available, const std::vector<int>& needed);

/// The stored width of each column below `path`, as `read` gives a stored setting (none where there is none): under
/// the column's key, or, while no column has a width under its key, under its former place. A width of 0 or less
/// counts as none.
std::vector<std::optional<int>>
StoredJobColumnWidths(std::string_view path, const std::function<std::optional<int>(const std::string& key)>& read);
/// The setting that keeps a column's width below `path`.
std::string JobColumnWidthKey(std::string_view path, const JobColumn& column);

/// A job row is drawn in the colour of its state while it is not selected.
enum class JobRowTone { normal, failed, busy };
JobRowTone ToneOfState(TOdetJobState state);

/// The captions of the rows below a single job, one for each comma text of `TJobList::GetJobFiles`.
struct JobFileRow {
    std::string caption;
    std::string localName;
    bool spansRow = false; ///< the message of an MDN job
};
std::vector<JobFileRow> JobFileRows(TOdetJobType type, const std::vector<std::string>& files);

/// A selected row of the job list: a job (with the text of its status cell) or a file of one.
struct SelectedRow {
    bool isJob = false;
    std::string statusText;
};
struct JobActionState {
    bool canDelete = false;
    bool canEdit = false; ///< also "Send/Retry job"
};
JobActionState JobActionsFor(const std::vector<SelectedRow>& selection);

/// A job that stopped in an error that an operator may clear by sending it again.
bool PreparationFailed(TOdetJobState state);
/// The details of the retry question: the job's last error, or a pointer to the log.
std::string LastErrorDetails(const std::string& prepareError);
/// What the status of a job that stopped in an error says when pointed at: why it stopped. Empty for other jobs.
std::string StatusHint(const TJobInfo& job);

/// How deleting jobs treats their files; the values are those of `TJobDeleteFiles`.
enum class JobDeleteChoice { keepFiles, moveToError, deleteFiles };
/// The log line for a job deleted by the operator.
std::string JobDeletedWarning(JobDeleteChoice choice);

} // namespace qx5
