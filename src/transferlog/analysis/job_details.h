#pragma once

#include "transferlog/analysis/job_model.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace qx5::analysis {

/// How the "Event" column of a row is drawn.
enum class TDetailColour { None, Error, Warning, Hint };

/// The small pictures of the two views.
enum class TDetailImage {
    None,
    Incoming,
    Outgoing,
    Unknown,
    Warning,
    Failed,
    Done,
    EERP,
    NERP,
    Timer,
    Day,
    Week,
    Month,
    Birthday
};

/// One row of the details view; the window draws them as they are.
struct TDetailRow {
    enum class Kind { Header, Message, Line };
    Kind kind = Kind::Message;
    std::string caption; ///< a time, or a title
    std::string event;   ///< may hold line breaks
    std::string id;
    TDetailColour colour = TDetailColour::None;
    TDetailImage image = TDetailImage::None;
    TDetailImage extra[2] = {TDetailImage::None, TDetailImage::None};
    int span = 1; ///< columns that the caption covers
    bool expanded = false;
    TGPID link = 0; ///< a job that the row's "Protocol" button selects
    std::vector<TDetailRow> children;
};

/// What the details need of the window.
struct TDetailContext {
    const TJobList::Reader* jobs = nullptr;
    TGPID selected = 0;        ///< the job selected in the jobs tree
    bool sysWatchInfo = false; ///< "GUI|SysWatchInfo": show every message's type and operation
    std::function<std::string(const std::string& keyCode)> partnerName;
};

/// The display format of every time in the views.
std::string DisplayTime(DateTime time);
/// An action as the operator reads it: its stored "label=result" with the label named and the result in words
/// ("UserImport=success" is "Import by the user: successful"); a label or result not known stays as stored.
std::string ActionText(std::string_view stored);
/// What a letter's event says; none for an event without letter.
struct TEventText {
    std::string text;
    TDetailColour colour = TDetailColour::None;
};
TEventText OdetteEventText(const TJobItem& job, char letter, const std::string& text, const std::string& linePartner,
                           const TDetailContext& context);

/// The rows of the details view for one job, read under the job list's read lock that `context.jobs` holds.
std::vector<TDetailRow> BuildJobDetails(const TJobItem& job, const TDetailContext& context);

} // namespace qx5::analysis
