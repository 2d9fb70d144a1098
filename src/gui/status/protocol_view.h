#pragma once

#include "common/screens/interface_client.h"
#include "gui/status/general_protocol_rows.h"
#include "gui/status/status_rows.h"

namespace qx5 {

/// The rows of the transfer protocol: each job below its partner and again below "Connections by time", with the
/// messages of its connections below both, and what belongs to no job below "General messages". Fed by the screen
/// module "Screen Protocol", live and, once at the start, by the replay of the last days.
class ProtocolView {
public:
    explicit ProtocolView(StatusRows& rows);
    ~ProtocolView();

    /// Connects to the protocol and asks for the replay.
    void Start();
    void Stop();

    /// The final state of a job that is gone; nothing while one of its connections runs.
    void DeletePrReference(TGPID jobId);
    /// The context of the event being handled, for the operation-log view too.
    const TProtocolClient* Client() const { return client_.get(); }

private:
    TScreenEvents Handlers();
    TProtReference* Reference();
    DateTime EventTime() const;
    int Connection() const;
    TGPID Job() const;
    void AddJobMessage(TProtReference& job, const std::string& caption, const std::string& info, int span,
                       bool multiLine = true);
    void MovePartnerEntry(TProtReference& job);
    void MarkJobRows(TProtReference& job, Ico mark, std::size_t slot = 0);
    void RemoveIfEmpty(TreeRow& partner);
    /// The job's rows show its counts of files received and sent.
    void ShowFileCounts(const TProtReference& job);
    /// The row of a file that begins, below the partner and as a copy below the time; it becomes the job's current.
    void AddFileRow(TProtReference& job, TreeRow& partnerRow, const std::string& caption,
                    const std::vector<std::string>& lines);

    void PrBeginConnection(const ConnectionBegin& begin);
    void PrBeginSession();
    void PrEndConnection();
    void PrWriteLn(const std::string& text);
    void PrStartSend(const FileStart& file);
    void PrStartReceive(const FileStart& file);
    void PrFileTransferFinished(bool success);
    void PrReceipt(const ReceiptInfo& receipt, bool negative, bool incoming);
    void PrInternalError(const InternalErrorInfo& error);
    void PrExternalError(const ExternalErrorInfo& error);
    void PrJobsJoined(const JobsJoinedInfo& joined);
    void PrDeleteJobEntry(const std::string& keyCode, TGPID jobId);

    StatusRows& rows_;
    GeneralProtocolRows general_;
    std::unique_ptr<TProtocolClient> client_;
};

} // namespace qx5
