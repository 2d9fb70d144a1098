#pragma once

#include "platform/path.h"
#include "transferlog/analysis/job_model.h"
#include "transferlog/analysis/protocol_partners.h"
#include "transferlog/analysis/time_spans.h"
#include "transferlog/protocol_reader.h"

#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <thread>
#include <unordered_map>
#include <variant>

namespace qx5::analysis {

/// What a load tells the window, which holds only job ids: a job can be joined into another at any time.
struct TLoadNotice {
    enum class Code { NewJob = 32769, ErrorText = 32771, JobChanged = 32772, RemoveJob = 32773 };
    Code code;
    int flags = 0; ///< of `JobChanged`: the `TJobChange` bits
    TGPID job = 0;
    std::string text;
};
using TLoadNoticeSink = std::function<void(TLoadNotice)>;

/// What changed in a job that the window shows.
enum TJobChange : int {
    jcDirection = 1,   ///< direction or link state known
    jcFiles = 2,       ///< file records changed
    jcPartner = 4,     ///< partner changed or became known
    jcFirstMark = 8,   ///< first warning or error mark
    jcNewKeyCode = 16, ///< a partner key code new to the protocol
    jcRenamed = 32,    ///< a known partner's name changed
};

enum class TLogLoadMode { llmFile, llmRefresh, llmAddBackup };

/// The transferred files that wait for, or already have, an EERP or NERP in another job, across loads.
class TFileXERPList {
public:
    struct Receipt {
        DateTime date;
        TGPID job = 0;
        bool success = false;
    };

    /// The file went out or came in completely in `job`. Gives a receipt that was read before.
    std::optional<Receipt> AddFile(TGPID file, TGPID job);
    /// A receipt for a file whose transfer is not known yet.
    void AddxERP(TGPID file, const Receipt& receipt);
    /// The job that transferred the file; none while only a receipt is known.
    std::optional<TGPID> GetFile(TGPID file) const;
    void RemoveFile(TGPID file) { files_.erase(file); }
    void Clear() { files_.clear(); }

private:
    std::map<TGPID, std::variant<TGPID, Receipt>> files_;
};

/// The indexes that successive loads of one protocol fill.
struct TLoadedProtocol {
    TJobList jobs;
    TTimeSpanList spans;
    TSource2GPID sources;
    TProtocolPartnerList partners;
    TFileXERPList receipts; ///< used by one load at a time
};

/// Builds the jobs from protocol elements, one at a time. The job list stays locked for a batch of elements, and
/// what a batch changed is told when it ends, once for each job: the window, which reads the jobs under the same
/// lock, would otherwise take turns with the reader at every line.
class TJobBuilder {
public:
    TJobBuilder(TLoadedProtocol& protocol, TLoadNoticeSink notify, std::string fileName)
        : p_(protocol), notify_(std::move(notify)), fileName_(std::move(fileName)) {}
    ~TJobBuilder() { Flush(); }

    void Add(const ProtocolElement& element);
    /// Ends the batch: lets the job list go and tells what the batch changed.
    void Flush();

private:
    struct Result {
        std::optional<TLoadNotice::Code> code;
        int flags = 0;
    };
    void AddJobEvent(TJobList::Writer& jobs, const ProtocolElement& line, Result& result, TGPID& jobId);
    void AddSWEvent(TJobList::Writer& jobs, const ProtocolElement& line, Result& result, TGPID& jobId);
    /// The one job of the second is linked into the first; false when either is missing or both are one.
    bool Merge(TJobList::Writer& jobs, TGPID into, TGPID merged, bool prepend);
    int ApplyOdetteEvent(TJobList::Writer& jobs, TJobItem& job, const ProtocolElement& line);
    int ApplyReceipt(TJobList::Writer& jobs, TJobItem& job, const ProtocolElement& line, bool eerp, bool sent);
    int ApplyTransferEnd(TJobItem& job, const ProtocolElement& line);
    TProtocolPartnerList::Rekey Rekey(TJobList::Writer& jobs);

    /// Keeps the notice for the end of the batch, merged into one that the batch has for the same job already.
    void Notify(TLoadNotice notice);

    TLoadedProtocol& p_;
    TLoadNoticeSink notify_;
    std::string fileName_;
    std::optional<TJobList::Writer> batch_;
    int batchLines_ = 0;
    std::vector<TLoadNotice> pending_;
    std::unordered_map<TGPID, std::size_t> pendingOfJob_; ///< where in `pending_` a job's notice stands
    /// The fields of the line being added, into its text.
    void Split(std::string_view text);
    std::vector<std::string_view> fields_;
};

/// Reads one protocol file, or an archive of one, on a thread of its own into the jobs of a loaded protocol.
/// Destroying it stops it at the next element and waits for it.
class TLogReader {
public:
    struct Setup {
        Path file;
        TLogLoadMode mode = TLogLoadMode::llmFile;
        std::int64_t offset = 0;
        TLoadedProtocol* protocol = nullptr;
        TLoadNoticeSink notify;
        /// Called on the reader's thread when it ends, with where the next incremental load starts and whether
        /// it ran to its end.
        std::function<void(std::int64_t nextOffset, bool complete)> finished;
        /// Called on the reader's thread as the reading goes on: the steps done of how many there are.
        std::function<void(std::int64_t position, std::int64_t steps)> progress;
    };

    explicit TLogReader(Setup setup);
    ~TLogReader();
    TLogReader(const TLogReader&) = delete;
    TLogReader& operator=(const TLogReader&) = delete;

    void RequestStop() { thread_.request_stop(); }
    const Setup& Settings() const { return setup_; }

private:
    void Execute(std::stop_token stop);

    Setup setup_;
    std::jthread thread_;
};

} // namespace qx5::analysis
