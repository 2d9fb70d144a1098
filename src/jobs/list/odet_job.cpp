/*
 * Builds outgoing jobs, fresh or from saved records, and answers questions about them. The Create
 * variants end in Make, which looks up the partner, attaches a file list and issues the id;
 * Restore keeps the stored id and rebuilds the file lines instead. Queries for files, name rows
 * and target folder read the live list until HandOut fills handedOut_, then give that frozen copy
 * until TakeBack clears it. Snapshot uses the same mechanism to give readers a detached copy.
 */
#include "jobs/list/odet_job.h"

#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "common/partners/partners.h"
#include "foundation/text.h"
#include "partners/oftp_partner_read.h"
#include "platform/clock.h"
#include "platform/file_names.h"
#include "platform/files.h"

namespace qx5 {

using enum TExtFileVar;
using enum TOdetJobState;
using enum TOdetJobType;

std::unique_ptr<TFileList> CreateFileListFromDB(const TPartnerDB& partner) {
    auto list = std::make_unique<TFileList>();
    list->destPath = DirMan().Decode(partner.GetDirOutgoing());
    // For a partner of another kind the cast gives null, and both name flags keep the defaults of
    // the list.
    if (const auto* oftp = dynamic_cast<const TOFTPPartnerRead*>(&partner)) {
        list->useFullWinChars = oftp->GetSpecialFuncs().extendedFileName;
        list->fixedFileNames = oftp->GetSpecialFuncs().fixedFileName;
    }
    return list;
}

JobPtr TOdetJob::Make(JobRecord record, std::unique_ptr<TFileList> files, DateTime start) {
    record.startDateTime = record.dtNextTry = start;
    JobPtr job(new TOdetJob(record));
    const TPartnerDB* partner = job->GetPartnerDBRecord();
    if (!partner)
        throw Exception(Format(Tr("Partner \"%s\" not found."), record.keyCode));
    // The type must be set before IssueID, which puts it into the text the id is requested with.
    job->l3Type = partner->GetL3Type();
    job->vipPriority = partner->GetPriority();
    job->files_ = files ? std::move(files) : CreateFileListFromDB(*partner);
    job->IssueID();
    job->files_->LoadExtInfos(ExtInfo::LoadOrCreate);
    return job;
}

JobPtr TOdetJob::Create(std::string_view keyCode, std::unique_ptr<TFileList> files, DateTime start) {
    JobRecord record;
    record.keyCode = keyCode;
    return Make(record, std::move(files), start);
}

JobPtr TOdetJob::CreateStanding(std::string_view keyCode, DateTime start, TLoopFrequency frequency,
                                Milliseconds interval) {
    JobRecord record;
    record.keyCode = keyCode;
    record.standingJob = true;
    record.loopFrequency = frequency;
    record.loopIndivTime = interval;
    return Make(record, nullptr, start);
}

JobPtr TOdetJob::CreateMDNJob(std::string_view keyCode, std::string url) {
    JobPtr job = Create(keyCode, nullptr, Now() + std::chrono::seconds(1));
    // Make has run by now with the default type, so nothing in it may depend on jobType.
    job->jobType = AS2MDNJob;
    job->as2MdnUrl = std::move(url);
    return job;
}

JobPtr TOdetJob::CreateCertJob(std::string_view keyCode, std::unique_ptr<TFileList> certificates) {
    JobPtr job = Create(keyCode, std::move(certificates), Now());
    job->jobType = OdetteCertJob;
    return job;
}

JobPtr TOdetJob::Restore(const JobRecord& record, const std::vector<JobFileEntry>& files) {
    JobPtr job(new TOdetJob(record));
    const TPartnerDB* partner = job->GetPartnerDBRecord();
    if (!partner)
        return nullptr;
    job->files_ = CreateFileListFromDB(*partner);
    for (const JobFileEntry& entry : files)
        job->RestoreFile(entry);
    return job;
}

// Adds one stored file to files_ or drops it. A certificate line is rebuilt wholly from the entry.
// Another file joins normally when its flags are found by gpid; without them it joins only in
// state jsPrepareError and if it still exists. Otherwise an existing file is left out with a
// warning, a missing one silently.
void TOdetJob::RestoreFile(const JobFileEntry& entry) {
    if (jobType == OdetteCertJob) {
        auto line = std::make_unique<TFileLineCert>(TFileLineCertType::ownCert, entry.gpid, entry.file, entry.command);
        line->sha1 = entry.sha1;
        line->SetSFID(entry.sfid);
        line->SetStr(efv_Description, entry.description);
        line->SetOwnSFID(entry.ownSFID);
        files_->AddFile(std::move(line));
    } else if (auto line = std::make_unique<TFileLine>(entry.file); line->AttachExtInfo(entry.gpid)) {
        files_->AddFile(std::move(line));
    } else if (state == TOdetJobState::jsPrepareError && FileExists(entry.file)) {
        // A file held back because it changed after preparation has lost its flags on purpose: it stays in the job,
        // which prepares it anew when the operator sends it again.
        files_->AddFile(std::move(line));
    } else if (FileExists(entry.file)) {
        // Without its flags the file cannot be sent as it was prepared.
        SysWatch().Warning(
            Format(Tr("The file \"%s\" leaves job %s: its per-file flags are gone."), entry.file, GPIDToString(jobID)));
    }
}

void TOdetJob::IssueID() {
    // A standing job with key code K1 asks for its id as "SJOB|<type>|K1", another job as
    // "JOB|<type>|K1", so standingJob, l3Type and keyCode must be final here.
    jobID = SysWatch().GetNewGPID(Format("%s|%s|%s", standingJob ? "SJOB" : "JOB", L3TypeToString(l3Type), keyCode));
}

TPartnerDB* TOdetJob::GetPartnerDBRecord() {
    // The partner record may be refreshed while the job is handed out, but the cached name is left
    // alone, since PartnerName and GetJobInfo may be reading it meanwhile.
    if (Partners().UpdatePartnerInstance(partner_, keyCode) && !handedOut_)
        partnerName_ = partner_->GetName();
    return partner_.get();
}

std::vector<JobFileEntry> TOdetJob::FileEntries() const {
    if (handedOut_)
        return handedOut_->entries;
    std::vector<JobFileEntry> entries;
    for (const auto& line : *files_) {
        if (const auto* cert = dynamic_cast<const TFileLineCert*>(line.get()))
            entries.push_back({cert->FullFileName(), cert->GID(), cert->CertCmd(), cert->sha1, cert->GetSFID(),
                               cert->GetStr(efv_Description), cert->GetOwnSFID()});
        else
            entries.push_back({line->FullFileName(), line->GID()});
    }
    return entries;
}

std::vector<std::string> TOdetJob::FileNameRows() const {
    if (handedOut_)
        return handedOut_->nameRows;
    std::vector<std::string> rows;
    for (const auto& line : *files_)
        rows.push_back(ToCommaText(std::vector{line->GetVirtualFileName(), line->PhysicalFileName()}));
    return rows;
}

TJobInfo TOdetJob::GetJobInfo() const {
    std::vector<Path> paths;
    for (JobFileEntry& entry : FileEntries())
        paths.push_back(std::move(entry.file));
    return {.jobID = jobID,
            .jobType = jobType,
            .state = state,
            .beschreib = partnerName_,
            .keyCode = keyCode,
            .startDateTime = startDateTime,
            .dtNextTry = dtNextTry,
            .standingJob = standingJob,
            .loopFrequency = loopFrequency,
            .loopIndivTime = loopIndivTime,
            .vip = vipPriority,
            .tryCount = tryCount,
            .prepareError = prepareError,
            .files = std::move(paths),
            .destPath = handedOut_ ? handedOut_->destPath : files_->destPath,
            .newJobID = newJobID_};
}

bool TOdetJob::InErrorState() const {
    return state == jsMoveToPrepError || state == jsPrepareError || state == jsMoveFromPrepError;
}

void TOdetJob::TagFiles() {
    for (const auto& line : *files_)
        line->SetStr(efv_JID, GPIDToString(jobID));
}

// FileEntries and FileNameRows answer from handedOut_ while it is set, so a second call without
// TakeBack in between would keep the old rows instead of reading the list again.
void TOdetJob::HandOut() {
    handedOut_ = HandedOut{FileEntries(), FileNameRows(), files_->destPath};
}

JobPtr TOdetJob::Snapshot() const {
    // The constructor copies just the JobRecord part; private members follow one by one, so a new
    // one that readers need must be added here too.
    JobPtr copy(new TOdetJob(static_cast<const JobRecord&>(*this)));
    copy->partnerName_ = partnerName_;
    // The empty list keeps GetFileList valid, while the file data sit in handedOut_, which the
    // queries read first.
    copy->files_ = std::make_unique<TFileList>();
    copy->handedOut_ = HandedOut{FileEntries(), FileNameRows(), handedOut_ ? handedOut_->destPath : files_->destPath};
    copy->deletion_ = deletion_;
    copy->stateBeforeEdit_ = stateBeforeEdit_;
    copy->newJobID_ = newJobID_;
    return copy;
}

// Acts only once deletion_ is set: an empty optional equals neither value below, so the files stay
// where they lie, as they do with dontDelete. With moveError, a file of the same name in the error
// folder is replaced.
void TOdetJob::DisposeOfUnsentFiles() {
    for (const auto& line : *files_) {
        // A certificate's file belongs to the certificate folder, not to the job.
        if (line->TransferState() == TFileTransferState::ftsSendSuccess || dynamic_cast<TFileLineCert*>(line.get()))
            continue;
        if (deletion_ == TJobDeleteFiles::moveError)
            line->MoveFileTo(files_->destPath / kErrorFolder, {.namesake = Namesake::Replace});
        else if (deletion_ == TJobDeleteFiles::doDelete)
            line->DeleteFile();
    }
}

} // namespace qx5
