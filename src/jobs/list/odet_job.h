#pragma once

#include "common/partners/partner_db.h"
#include "common/transfer/job_info.h"
#include "jobs/files/file_line_cert.h"
#include "jobs/files/file_list.h"

namespace qx5 {

/// What happens to the unsent files of a job that is deleted.
enum class TJobDeleteFiles { dontDelete, moveError, doDelete };

/// A file of a job, as the job file holds it.
struct JobFileEntry {
    Path file;
    TGPID gpid = 0;
    // Certificate jobs only
    TFileLineCertCmd command = TFileLineCertCmd::ignore;
    std::string sha1{};
    std::string sfid{};
    std::string description{};
    std::string ownSFID{};
};

/// What the job file holds of a job, beside its files.
struct JobRecord {
    TOdetJobType jobType = TOdetJobType::OdetteJob;
    DateTime startDateTime; ///< the anchor of daily, weekly and monthly jobs
    DateTime dtNextTry;
    bool standingJob = false;
    TLoopFrequency loopFrequency = TLoopFrequency::lfSingleJob;
    Milliseconds loopIndivTime{0};
    std::string keyCode;
    TL3Type l3Type = TL3Type::l3tISDN;
    int tryCount = 0;
    std::string vrenJobNr; ///< of a job that a remote client has placed
    int vipPriority = 0;
    TGPID jobID = 0;
    TOdetJobState state = TOdetJobState::jsIdle;
    bool jobPrepared = false;
    std::string prepareError;
    std::string as2MdnUrl;
};

class TOdetJob;
using JobPtr = std::shared_ptr<TOdetJob>;

/// One outgoing transmission to one partner. Its maker may change it until `InsertJob`; from then on it is the job
/// list's. Between `CheckNextJob` and its report, a line may read it and has the partner record and the files to
/// itself.
class TOdetJob : public JobRecord, public std::enable_shared_from_this<TOdetJob> {
public:
    // These issue the job's id, and throw for an unknown partner. `files` may be null.
    static JobPtr Create(std::string_view keyCode, std::unique_ptr<TFileList> files, DateTime start);
    /// Sends whatever lies in the outgoing folder each time. `interval` goes with `lfIndividual`.
    static JobPtr CreateStanding(std::string_view keyCode, DateTime start, TLoopFrequency frequency,
                                 Milliseconds interval = {});
    static JobPtr CreateMDNJob(std::string_view keyCode, std::string url);
    static JobPtr CreateCertJob(std::string_view keyCode, std::unique_ptr<TFileList> certificates);
    /// From the job file, without the files that have been replaced since. Null when the partner is gone.
    static JobPtr Restore(const JobRecord& record, const std::vector<JobFileEntry>& files);

    /// The partner as it is now; null when it no longer exists.
    TPartnerDB* GetPartnerDBRecord();
    const std::string& PartnerName() const { return partnerName_; }
    TFileList& GetFileList() { return *files_; }
    /// While a line works on the files, these give them as they were when it took the job.
    std::vector<JobFileEntry> FileEntries() const;
    TJobInfo GetJobInfo() const;

    bool InErrorState() const;
    /// The job that this one was joined into; 0 while it stands on its own.
    TGPID NewJobID() const { return newJobID_; }
    /// What can be read of the job now, its files as they stand included, for whoever reads it later without the
    /// job list's lock. It has no files of its own to change.
    JobPtr Snapshot() const;

private:
    friend class TJobList;
    friend class JobListStore;
    friend class JobBooking;
    friend class JobPreparations;
    friend class JobInsertion;
    friend class JobSchedule;
    friend class JobEditing;
    friend bool MayEdit(const TOdetJob& job);
    friend std::size_t RemoveFilesOfOtherJobs(TFileList& files, std::string_view keyCode,
                                              const std::vector<JobPtr>& jobs);

    explicit TOdetJob(const JobRecord& record) : JobRecord(record) {}
    static JobPtr Make(JobRecord record, std::unique_ptr<TFileList> files, DateTime start);
    void IssueID();
    void RestoreFile(const JobFileEntry& entry);
    /// Names this job in the entry of each file.
    void TagFiles();
    /// A comma text of virtual and physical name for each file.
    std::vector<std::string> FileNameRows() const;
    void HandOut();
    void TakeBack() { handedOut_.reset(); }
    void DisposeOfUnsentFiles();

    struct HandedOut {
        std::vector<JobFileEntry> entries;
        std::vector<std::string> nameRows;
        Path destPath;
    };

    std::unique_ptr<TPartnerDB> partner_;
    std::string partnerName_;
    std::unique_ptr<TFileList> files_;
    std::optional<HandedOut> handedOut_;
    std::optional<TJobDeleteFiles> deletion_;      ///< set once it is asked for
    std::optional<TOdetJobState> stateBeforeEdit_; ///< while it is being edited
    int prepareRecover_ = 0;
    TGPID newJobID_ = 0;
    std::set<Path> delivered_; ///< files that a receipt booked while the job could not let them go
};

/// An empty list for the partner's outgoing folder, with its rules for virtual names.
std::unique_ptr<TFileList> CreateFileListFromDB(const TPartnerDB& partner);

} // namespace qx5
