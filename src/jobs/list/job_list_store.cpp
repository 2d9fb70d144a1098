#include "jobs/list/job_list_store.h"

#include "common/errors/fault_report.h"
#include "common/oplog/sys_watch.h"
#include "filterengine/flags/ext_file_info.h"
#include "jobs/list/job_file.h"
#include "jobs/list/preparation_journal.h"
#include "platform/durable_file.h"
#include "platform/file_names.h"
#include "platform/system_info.h"

#include <set>

namespace qx5 {
namespace {

using enum TOdetJobState;

constexpr std::chrono::seconds kDelayAfterLoading(180);

JobRecord AfterRestart(JobRecord job) {
    if (job.dtNextTry <= Now())
        job.dtNextTry = Now() + kDelayAfterLoading;
    if (job.state == jsExecuting)
        job.state = jsExecFailed;
    else if (job.state == jsWaiting || job.state == jsLockedForEditing)
        job.state = jsIdle;
    return job;
}

} // namespace

void JobListStore::Load(const std::function<void(const JobPtr& job)>& admit) {
    RemoveLeftTemporaries();
    if (const Path file = ResolveCaseBlind(file_); FileExists(file))
        LoadFrom(file, admit);
    mayWrite_ = true;
}

void JobListStore::LoadFrom(const Path& file, const std::function<void(const JobPtr& job)>& admit) {
    std::string damage;
    JobFileContent content;
    try {
        content = ReadJobFile(ReadFile(file));
        damage = content.damage;
    } catch (const Exception& error) {
        damage = error.what();
    }
    // A job that cannot be restored is that job's fault, not the file's: the others come back.
    for (const StoredJob& stored : content.jobs) {
        try {
            const JobPtr job = TOdetJob::Restore(AfterRestart(stored.record), stored.files);
            if (job && stored.record.state == jsExecuting)
                HoldInterrupted(*job);
            else if (job && stored.record.state == jsExecFailed)
                ReportHeld(*job);
            if (job)
                admit(job);
        } catch (const std::exception& error) {
            LogFault(error,
                     Format(Tr("The job %s of partner \"%s\" in \"%s\" cannot be restored and is dropped: [%s] %s"),
                            GPIDToString(stored.record.jobID), stored.record.keyCode, file, GradeTag(error),
                            error.what()));
        }
    }
    if (damage.empty())
        return;
    SysWatch().ErrorFmt(Tr("Error reading the job list \"%s\": %s"), file, damage);
    SysWatch().Hint(Format(Tr("The damaged file was kept as \"%s\"."), MoveDamagedFileAside(file)));
}

void JobListStore::RemoveLeftTemporaries() {
    // Other writers of the folder may be at work already, so only what an earlier run left goes.
    for (const Path& file : qx5::RemoveLeftTemporaries(file_.parent_path(), ProcessStartTime()))
        SysWatch().Hint(Format(Tr("Removed \"%s\", a temporary file that the end of the program left."), file));
}

namespace {

std::string FileNames(TOdetJob& job) {
    std::string files;
    for (const auto& line : job.GetFileList())
        files += (files.empty() ? "" : ", ") + line->FullFileName().string();
    return files;
}

} // namespace

void JobListStore::HoldInterrupted(TOdetJob& job) {
    job.prepareError = Tr("The program stopped while the job was being sent.");
    if (job.GetFileList().Count() == 0)
        return;
    SysWatch().Warning(Format(Tr("The job %s for partner \"%s\" was being sent when the program stopped, and is held "
                                 "with its files %s. Send it again to resume each file where the partner has kept "
                                 "it, or delete the job."),
                              GPIDToString(job.jobID), job.PartnerName(), FileNames(job)));
}

void JobListStore::ReportHeld(TOdetJob& job) {
    if (job.GetFileList().Count() == 0)
        return;
    SysWatch().Warning(Format(Tr("The job %s for partner \"%s\" is still held with its files %s: %s Send it again, or "
                                 "delete the job."),
                              GPIDToString(job.jobID), job.PartnerName(), FileNames(job), job.prepareError));
}

void JobListStore::Save(const std::vector<JobPtr>& jobs, const std::map<TGPID, JobPtr>& converting,
                        const TOdetJob* newcomer) {
    if (!mayWrite_)
        return;
    try {
        std::vector<StoredJob> stored;
        std::set<Path> folders;
        std::set<TGPID> unprepared;
        for (const JobPtr& job : jobs) {
            if (!job->deletion_) {
                stored.push_back({*job, job->FileEntries()});
                if (job->stateBeforeEdit_ == jsExecFailed)
                    stored.back().record.state = jsExecFailed;
            }
        }
        for (const auto& running : converting)
            unprepared.insert(running.first);
        if (newcomer)
            stored.push_back({*newcomer, newcomer->FileEntries()});
        for (const StoredJob& job : stored) {
            if (!job.record.jobPrepared)
                unprepared.insert(job.record.jobID);
            for (const JobFileEntry& entry : job.files)
                folders.insert(entry.file.parent_path());
        }
        // A file stays in its job after a restart only if its flags are on disk too.
        for (const Path& folder : folders)
            ExtFileInfo().Flush(folder);
        WriteFileDurably(ResolveCaseBlind(file_), WriteJobFile(stored));
        PreparationJournal::DeleteAllBut(unprepared);
    } catch (const std::exception& error) {
        LogFault(error, Format("%s %s",
                               Format(Tr("Fatal error while saving job list: [%s] %s"), GradeTag(error), error.what()),
                               Tr("The job list was not saved; it is saved again with its next change.")));
    }
}

} // namespace qx5
