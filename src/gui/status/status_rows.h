#pragma once

#include "common/oplog/gpid.h"
#include "common/transfer/transport.h"
#include "gui/status/file_progress.h"
#include "gui/widgets/tree_list_model.h"

#include <map>
#include <unordered_map>

namespace qx5 {

/// A message row's data: when it happened.
struct TItemData : RowData {};

/// A job's row below its partner, and, shared, its row below "Connections by time".
struct TItemData_Job : RowData {
    TGPID jobId = 0;
    std::string keyCode; ///< empty for a partner that is not known
    std::string number;  ///< the remote party's number or address
    std::string ownNumber;
    bool incall = false;
    int filesIn = 0;
    int filesOut = 0;
    TL3Type l3Type = TL3Type::l3tTCPIP;
};

/// A node whose job rows are found by job id without a scan.
struct TItemData_Jobs : RowData {
    std::unordered_map<TGPID, WeakRow> jobs;
};

/// A partner's node, with the rows of its jobs.
struct TItemData_PartnerJobs : TItemData_Jobs {
    std::string keyCode;
};

/// What the protocol view keeps of one job, or of a connection without one. The rows are held weakly: when the
/// protocol drops or merges a job its rows go, and whatever still refers to them finds nothing.
struct TProtReference {
    WeakRow currentFile_P; ///< the current file below the partner row; its clone is `currentFile_T`
    WeakRow currentFile_T;
    bool currFileIncoming = false;
    std::string errorText;
    std::string num;     ///< the partner's number, as the connection named it
    std::string keyCode; ///< the partner's key, by which its node is found; never the number
    bool incomingCall = false;
    int itemControlCount = 0; ///< bars in the file rows
    WeakRow jobItem_Partner;
    WeakRow jobItem_Time;
    bool disconnectWarning = false;
    bool error = false;
    bool warnings = false;
    int filesIn = 0;
    int filesOut = 0;
    bool connectionRunning = false;
    TL3Type l3Type = TL3Type::l3tTCPIP;
    bool sessionEstablished = false;
    std::optional<FileProgress> fileBar;
};

/// One row below "Status": a connection that is open, or closed a moment ago.
struct TLifeReference {
    static constexpr int kTicksAfterClose = 30;

    WeakRow item;
    int count = kTicksAfterClose;
    bool closed = false;
    bool failed = false; ///< ended by an error, so that its bar is not shown as full
    std::string errorTxt;
    int connection = 0;
    FileProgress bar{100};
};

/// The rows of the status page and the state of the feeds that fill it: the top nodes, partner nodes and job rows, and
/// the references of live connections and of jobs. Main thread only.
class StatusRows {
public:
    explicit StatusRows(TreeListModel& model);

    TreeListModel& Model() { return model_; }

    /// Builds the top nodes.
    void InitFrame();
    /// Forgets every row and reference.
    void Clear();
    void Retranslate();

    TreeRow& LiveConnect() { return *liLiveConnect_; }
    TreeRow& Partner() { return *liPartner_; }
    TreeRow& Time() { return *liTime_; }
    TreeRow& General() { return *liGeneral_; }
    TreeRow& EDIMsgs() { return *liEDIMsgs_; }
    RowRef& Update() { return liUpdate_; }

    TreeRow* FindPartnerItem(const std::string& keyCode, TreeRow& parent);
    TreeRow& GetPartnerItem(const std::string& keyCode, TreeRow& parent);

    struct JobItemRequest {
        TGPID id = 0;
        TreeRow& parent;
        std::shared_ptr<TItemData_Job> data; ///< the partner row's, for a time row
        bool updateTime = true;
        DateTime time;
        int connection = 0; ///< of the event; a live connection marks the job active
    };
    TreeRow* FindJobItem(TGPID id, TreeRow& parent);
    RowRef GetJobItem(const JobItemRequest& request);
    /// The holder of a row that is in the tree.
    static RowRef Ref(const TreeRow& row);

    /// A message leaf with its time in the Details column.
    RowRef AddMessage(TreeRow& parent, std::string caption, std::string info, DateTime time, int span, bool multiLine,
                      TreeListModel::Place place = TreeListModel::Place::last);
    /// Removes a job row and takes it out of its node's index.
    void DeleteJobItem(TreeRow& row);

    bool IdInLifeReferences(int connection) const;
    /// Whether the job list still holds the job, which then may run again.
    static bool JobExists(TGPID id);
    static std::string KeycodeToPartner(const std::string& keyCode, const std::string& connType = {});
    static std::string TimeText(DateTime time);

    std::map<TGPID, TProtReference> protReferences;
    std::map<int, TProtReference> errReferences;
    std::vector<std::unique_ptr<TLifeReference>> lifeReferences;
    RowRef unknownPartner; ///< the node of connections whose partner is not known yet

private:
    RowRef AddTop(const char* caption, Ico image);

    TreeListModel& model_;
    RowRef liLiveConnect_;
    RowRef liPartner_;
    RowRef liTime_;
    RowRef liGeneral_;
    RowRef liEDIMsgs_;
    RowRef liUpdate_;
};

/// Sets a row's first mark.
void SetMark(TreeListModel& model, const WeakRow& row, Ico mark, std::size_t slot = 0);

} // namespace qx5
