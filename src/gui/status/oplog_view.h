#pragma once

#include "common/oplog/message_data.h"
#include "common/subscription.h"
#include "gui/status/status_rows.h"

namespace qx5 {

/// What the operation log says about jobs (creation, preparation with its bars, post-processing, job-list and user
/// messages) on the jobs' rows, and general, EDI and update messages below their nodes.
class OpLogView {
public:
    static constexpr std::size_t kMaxEDIMessages = 200;

    explicit OpLogView(StatusRows& rows);

    /// Listens to every message but actions.
    void Start();
    void Stop();
    /// One message of the log, live or from the replay.
    void SysWatchHook(const TSWMessageData& message);

    std::function<void()> onShowUpdate; ///< the update notice's button

private:
    /// The job that a message speaks of, with its reference; with `create`, a reference is made for a job that has
    /// none yet.
    struct JobOfMessage {
        TProtReference* reference = nullptr; ///< none when the message names no job of a partner
        TGPID id = 0;
    };
    JobOfMessage GetProtRef(const TSWMessageData& message, bool create);
    RowRef PartnerRow(TProtReference& job, TGPID jobId, const TSWMessageData& message, bool updateTime);
    RowRef TimeRow(TProtReference& job, TGPID jobId, const TSWMessageData& message);
    RowRef AddItem(TreeRow& parent, const std::string& caption, const std::string& info, int span,
                   const TSWMessageData& message, TreeListModel::Place place = TreeListModel::Place::last);

    void Progress(const TSWMessageData& message);
    void NewJob(const TSWMessageData& message);
    void Text(const TSWMessageData& message);
    bool PostProcessing(const TSWMessageData& message);
    bool Preparation(const TSWMessageData& message);
    bool UserOrJobList(const TSWMessageData& message);
    void General(const TSWMessageData& message);

    StatusRows& rows_;
    Subscription hook_;
};

} // namespace qx5
