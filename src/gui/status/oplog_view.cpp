/*
 * Turns operation log messages into tree rows. SysWatchHook sorts messages by type, and Text sorts
 * the textual ones further by sender. Job messages find their TProtReference in
 * rows_.protReferences, a map that ProtocolView works on as well, and the reference leads to two
 * rows: one under a partner and one under the time node. A leaf is added to one of them and cloned
 * to the other. The partner row has to come first, because the time row takes over its data
 * object. References hold rows weakly, so a row is locked and checked before use.
 */
#include "gui/status/oplog_view.h"

#include "common/oplog/sys_watch.h"
#include "foundation/text.h"
#include "jobs/list/job_list.h"
#include "platform/format.h"
#include "platform/services.h"

namespace qx5 {
namespace {

using enum TSWMessageType;

bool Contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

/// "BASE|JOBLIST|" gives "JOBLIST".
std::string ShortSender(const std::string& sender) {
    // Expects a trailing '|', since the last character is dropped whatever it is. A bare "BASE|"
    // gives an empty text, which AddItem takes as no caption.
    std::string text = sender.starts_with("BASE|") ? sender.substr(5) : sender;
    if (!text.empty())
        text.pop_back();
    return text;
}

std::optional<std::int64_t> Value(const TSWMessageData& message) {
    if (const auto* value = std::get_if<std::int64_t>(&message.extraData))
        return *value;
    return std::nullopt;
}

std::string ErrorText(const TSWMessageData& message) {
    return message.messageType == smtError ? "[" + smtToString(smtError) + "] " + message.msgText : message.msgText;
}

} // namespace

OpLogView::OpLogView(StatusRows& rows) : rows_(rows) {}

void OpLogView::Start() {
    // The handler captures this, so the view must stay alive at its address until hook_ is
    // cancelled.
    hook_ = SysWatch().RegisterHookHandle("*", TSWMessageTypes::AllExcept({smtAction}),
                                          [this](const TSWMessageData& message) { SysWatchHook(message); });
}

void OpLogView::Stop() {
    hook_.Cancel();
}

// Tries the last id first, which needs no key code. Failing that, the key code comes from the
// message or else from the job list, going from the last id to the first: with ids {7, 9} and a
// partner known just for 7, the result is job 7. Without a key code the result is empty; with
// create false, an unknown job gives its id and a null reference.
OpLogView::JobOfMessage OpLogView::GetProtRef(const TSWMessageData& message, bool create) {
    if (message.gpid.empty())
        return {};
    TGPID id = message.gpid.back();
    if (const auto found = rows_.protReferences.find(id); found != rows_.protReferences.end())
        return {&found->second, id};
    std::string keyCode = message.keyCode;
    if (keyCode.empty()) {
        id = 0;
        if (const auto* jobs = FindService<TJobList>())
            for (auto it = message.gpid.rbegin(); it != message.gpid.rend() && keyCode.empty(); ++it)
                if (keyCode = jobs->JobPartnerKeyCode(*it); !keyCode.empty())
                    id = *it;
    }
    if (keyCode.empty() || id == 0)
        return {};
    // The search above may have settled on another id than the last one, so the map is asked
    // again; otherwise a known job's key code would be overwritten below.
    if (const auto found = rows_.protReferences.find(id); found != rows_.protReferences.end())
        return {&found->second, id};
    if (!create)
        return {nullptr, id};
    TProtReference& job = rows_.protReferences[id];
    job.keyCode = keyCode;
    return {&job, id};
}

// Hands back a row that the reference already holds without touching its data or time; updateTime
// matters just when GetJobItem is called.
RowRef OpLogView::PartnerRow(TProtReference& job, TGPID jobId, const TSWMessageData& message, bool updateTime) {
    if (RowRef row = job.jobItem_Partner.lock())
        return row;
    RowRef row = rows_.GetJobItem({.id = jobId,
                                   .parent = rows_.GetPartnerItem(job.keyCode, rows_.Partner()),
                                   .updateTime = updateTime,
                                   .time = message.time});
    auto* data = row->Data<TItemData_Job>();
    // Rows made from the log start as outgoing; ProtocolView::PrBeginConnection sets the direction
    // when a connection begins.
    data->incall = false;
    data->keyCode = job.keyCode;
    job.jobItem_Partner = row;
    return row;
}

RowRef OpLogView::TimeRow(TProtReference& job, TGPID jobId, const TSWMessageData& message) {
    if (RowRef row = job.jobItem_Time.lock())
        return row;
    // Both rows share one data object, so values written through the partner row serve the time
    // row too, which ProtocolView::ShowFileCounts relies on. Callers therefore call PartnerRow
    // first; without a partner row, null is passed.
    const RowRef partnerRow = job.jobItem_Partner.lock();
    RowRef row = rows_.GetJobItem(
        {.id = jobId,
         .parent = rows_.Time(),
         .data = partnerRow ? std::dynamic_pointer_cast<TItemData_Job>(partnerRow->Content().data) : nullptr,
         .updateTime = false,
         .time = message.time});
    job.jobItem_Time = row;
    return row;
}

RowRef OpLogView::AddItem(TreeRow& parent, const std::string& caption, const std::string& info, int span,
                          const TSWMessageData& message, TreeListModel::Place place) {
    // Without a caption the info takes the caption's place and spans one column more, so a span of
    // 1 becomes 2.
    if (caption.empty())
        return rows_.AddMessage(parent, info, {}, message.time, span + 1, true, place);
    return rows_.AddMessage(parent, caption, info, message.time, span, true, place);
}

void OpLogView::SysWatchHook(const TSWMessageData& message) {
    if (message.messageType == smtEvent && message.msgText == "UpdateAvailable") {
        if (!rows_.Update())
            rows_.Update() = rows_.Model().Add(
                rows_.LiveConnect(),
                {.caption = Tr("Update available"),
                 .image = Ico::updateAvailable,
                 .buttons = {std::nullopt, std::nullopt, CellButton{Tr("Details / Install"), onShowUpdate}}});
        return;
    }
    switch (message.messageType) {
    case smtProgressInit:
    case smtProgressTo:
    case smtProgress:
    case smtProgressMax:
        // A sender that names FOREACH gets no bar, even if it names PREPROC too.
        if (Contains(message.sender, "PREPROC") && !Contains(message.sender, "FOREACH"))
            Progress(message);
        return;
    case smtNewGPID: NewJob(message); return;
    case smtStatus:
    case smtHint:
    case smtWarning:
    case smtError: Text(message); return;
    default: return;
    }
}

// Init adds a bar with the value as its maximum, later steps move it, and smtProgressMax removes
// it. After an init with 500, smtProgressTo with 120 sets the position to 120, and a following
// smtProgress makes it 121.
void OpLogView::Progress(const TSWMessageData& message) {
    const std::optional<std::int64_t> value = Value(message);
    if (message.messageType == smtProgressInit) {
        const auto [job, jobId] = value ? GetProtRef(message, true) : JobOfMessage();
        if (!job)
            return;
        const RowRef partnerRow = PartnerRow(*job, jobId, message, false);
        const std::string& sender = message.sender;
        const std::string step = Contains(sender, "SIGNMSG")    ? Tr("Signing data")
                                 : Contains(sender, "CRYPTMSG") ? Tr("Encrypting data")
                                 : Contains(sender, "GZIP")     ? Tr("Compressing data")
                                                                : Tr("Processing data");
        const RowRef row = rows_.Model().Add(
            *partnerRow, {.caption = Tr("Preparing"),
                          .texts = {step, ""},
                          .progress = {std::nullopt, std::nullopt, CellProgress{.maximum = *value, .text = {}}}});
        job->currentFile_P = row;
        job->currentFile_T = rows_.Model().AddClone(*TimeRow(*job, jobId, message), *row);
        // Counts the bar's two rows, partner and time. ProtocolView::DeletePrReference clears a
        // leftover bar if this count is above zero, so adding and removing must stay balanced.
        job->itemControlCount += 2;
        return;
    }
    TProtReference* job = GetProtRef(message, false).reference;
    const RowRef row = job ? job->currentFile_P.lock() : nullptr;
    if (!row)
        return;
    if (message.messageType == smtProgressMax) {
        if (const RowRef clone = job->currentFile_T.lock())
            rows_.Model().Remove(*clone);
        rows_.Model().Remove(*row);
        job->currentFile_P.reset();
        job->currentFile_T.reset();
        // Clamped at zero, because ProtocolView lowers the same counter when a file transfer ends.
        job->itemControlCount = std::max(0, job->itemControlCount - 2);
        return;
    }
    if (message.messageType == smtProgressTo && !value)
        return;
    rows_.Model().Update(*row, [&](RowContent& content) {
        if (auto& bar = content.progress[2])
            bar->position = message.messageType == smtProgressTo ? *value : bar->position + 1;
    });
}

// Works with the first id of the message, while GetProtRef begins at the last. The key code is the
// third part of the text, so "JOB|5|ABC" gives "ABC". It is read just for an unknown job; a known
// reference keeps its own.
void OpLogView::NewJob(const TSWMessageData& message) {
    if (!message.msgText.starts_with("JOB|") || message.gpid.empty())
        return;
    const TGPID jobId = message.gpid.front();
    if (!rows_.protReferences.contains(jobId)) {
        const std::vector<std::string> parts = SplitStrings(message.msgText, '|');
        if (parts.size() <= 2)
            return;
        rows_.protReferences[jobId].keyCode = parts[2];
    }
    TProtReference& job = rows_.protReferences[jobId];
    const RowRef partnerRow = PartnerRow(job, jobId, message, true);
    auto* data = partnerRow->Data<TItemData_Job>();
    data->incall = false;
    data->keyCode = job.keyCode;
    const auto markOutgoing = [&](const RowRef& row) {
        rows_.Model().Update(*row, [](RowContent& content) {
            content.image = Ico::outgoing;
            // A mark that is already there, such as an error, is kept.
            if (content.marks[0] == Ico::none)
                content.marks[0] = Ico::active;
        });
    };
    markOutgoing(partnerRow);
    const std::string& sender = message.sender;
    const std::string caption = Contains(sender, "|USER|")      ? Tr("New job created by user")
                                : Contains(sender, "|EDIUser|") ? Tr("New job created by user via EDI")
                                : Contains(sender, "|HTTP|")    ? Tr("New job created by user via HTTP Client")
                                : Contains(sender, "|EERPJOB|") ? Tr("New job created for EERP/NERP sending")
                                                                : Tr("New job created");
    const RowRef leaf = AddItem(*partnerRow, caption, {}, 2, message, TreeListModel::Place::first);
    const RowRef timeRow = TimeRow(job, jobId, message);
    markOutgoing(timeRow);
    rows_.Model().AddClone(*timeRow, *leaf, TreeListModel::Place::first);
}

// The order of the tests decides where a message goes. One that PostProcessing or Preparation
// cannot place is dropped, as their results are not used here; only UserOrJobList passes a message
// on to General, by returning false.
void OpLogView::Text(const TSWMessageData& message) {
    const std::string& sender = message.sender;
    if (sender.starts_with("BASE|EDI")) {
        const RowRef row =
            AddItem(rows_.EDIMsgs(), Format("[%s] %s", sender.substr(5), message.msgText), {}, 2, message);
        TreeRow& node = rows_.EDIMsgs();
        if (message.messageType == smtError)
            rows_.Model().Update(*row, [](RowContent& content) { content.image = Ico::warning; });
        // New messages are appended, so the front child is the one to go: with 201 children, one
        // is removed.
        while (node.Children().size() > kMaxEDIMessages)
            rows_.Model().Remove(*node.Children().front());
        return;
    }
    if (Contains(sender, "POSTPROC|") || Contains(sender, "GLOBALPROC|")) {
        PostProcessing(message);
        return;
    }
    if (Contains(sender, "PREPROC|")) {
        Preparation(message);
        return;
    }
    if (UserOrJobList(message))
        return;
    General(message);
}

// Finds the rows by id in the tree and not through the reference, so it still works after
// ProtocolView has erased the reference. The first id with a row under the time node takes the
// message, and later ids are ignored.
bool OpLogView::PostProcessing(const TSWMessageData& message) {
    for (const TGPID id : message.gpid) {
        TreeRow* timeRow = rows_.FindJobItem(id, rows_.Time());
        if (!timeRow)
            continue;
        const RowRef leaf = AddItem(*timeRow, Tr("Processing"), ErrorText(message), 1, message);
        if (message.messageType == smtError) {
            SetMark(rows_.Model(), StatusRows::Ref(*timeRow), Ico::error);
            // The flag is kept besides the mark, because DeletePrReference chooses the final mark
            // from the flags.
            if (TProtReference* job = GetProtRef(message, false).reference)
                job->error = true;
        }
        // Partner nodes are searched in turn, and the leaf is cloned to the first one that holds
        // the job.
        for (const RowRef& partner : rows_.Partner().Children())
            if (TreeRow* row = rows_.FindJobItem(id, *partner)) {
                rows_.Model().AddClone(*row, *leaf);
                break;
            }
        return true;
    }
    return false;
}

bool OpLogView::Preparation(const TSWMessageData& message) {
    const auto [job, jobId] = GetProtRef(message, true);
    if (!job)
        return false;
    const bool error = message.messageType == smtError;
    const RowRef partnerRow = PartnerRow(*job, jobId, message, false);
    const RowRef leaf = AddItem(*partnerRow, Tr("Preparing"), ErrorText(message), 1, message);
    if (error) {
        SetMark(rows_.Model(), partnerRow, Ico::error);
        job->error = true;
    }
    const RowRef timeRow = TimeRow(*job, jobId, message);
    if (error)
        SetMark(rows_.Model(), timeRow, Ico::error);
    rows_.Model().AddClone(*timeRow, *leaf);
    return true;
}

// Returns false for a message that is not tied to a job, including one whose first id is 0, and so
// sends it to General. For a job without a reference it returns true but adds nothing, which keeps
// the message out of the general node.
bool OpLogView::UserOrJobList(const TSWMessageData& message) {
    const std::string& sender = message.sender;
    const bool user = Contains(sender, "|USER|");
    const bool jobList = !user && Contains(sender, "JOBLIST|");
    if ((!user && !jobList) || message.gpid.empty() || message.gpid.front() == 0)
        return false;
    const auto found = rows_.protReferences.find(message.gpid.front());
    if (found == rows_.protReferences.end())
        return true;
    TProtReference& job = found->second;
    const RowRef partnerRow = job.jobItem_Partner.lock();
    const RowRef timeRow = job.jobItem_Time.lock();
    // The flag stays set, so later user messages of other types mark the rows as well.
    if (user && message.messageType == smtWarning)
        job.warnings = true;
    RowRef leaf;
    if (partnerRow) {
        leaf = user ? AddItem(*partnerRow, message.msgText, {}, 2, message)
                    : AddItem(*partnerRow, ShortSender(sender), message.msgText, 1, message);
        if (user && job.warnings)
            SetMark(rows_.Model(), partnerRow, Ico::warning);
    }
    if (timeRow && leaf) {
        rows_.Model().AddClone(*timeRow, *leaf);
        if (user && job.warnings)
            SetMark(rows_.Model(), timeRow, Ico::warning);
    }
    return true;
}

void OpLogView::General(const TSWMessageData& message) {
    // Messages older than this start, as a replay may bring them, are left out.
    if (message.time < SysWatch().Startup())
        return;
    RowRef row;
    const std::string& text = message.msgText;
    if (message.sender.starts_with("BASE|INIT|") &&
        (Contains(text, "Starte !QX5") || Contains(text, "Initializing !QX5") || text.starts_with("OS: ")))
        row = rows_.AddMessage(rows_.General(), text, {}, message.time, 2, false);
    else
        row = AddItem(rows_.General(), ShortSender(message.sender), text, 1, message);
    if (message.messageType == smtError)
        rows_.Model().Update(*row, [](RowContent& content) { content.image = Ico::error; });
}

} // namespace qx5
