// A job's cost must grow with the number of its files, and no faster.

#include "bench/support/measure.h"
#include "common/support/core_fixture.h"
#include "filterengine/register.h"
#include "jobs/files/sent_folder.h"
#include "jobs/register.h"
#include "jobs/support/jobs_fixture.h"
#include "partners/register.h"
#include "platform/file_names.h"

namespace {

using namespace qx5;

/// Books each file as a session does, and then its receipt.
void Send(TFileList& files) {
    const auto sent = AllSentFolders().GetSentFolder(files.destPath);
    // The flags are kept from the first loop because receipts are booked only once every file of
    // the job is booked as sent, and each receipt needs the same flags that its file was booked
    // with.
    std::vector<TSentFileFlags> waiting;
    for (const auto& line : files) {
        line->Validate();
        waiting.push_back({0, line->GID(), line->FileSize(), line->PhysicalFileName(), "", line->GetVirtualFileName(),
                           line->GetEERPDate(), line->GetEERPTime()});
        line->SetTransferState(TFileTransferState::ftsSendSuccess);
        sent->AddFileToSent(waiting.back());
        line->MoveFileTo(files.destPath / kSentFolder, {.namesake = Namesake::Replace});
    }
    for (const TSentFileFlags& receipt : waiting)
        sent->MoveFileToBackup(receipt).value();
}

// Each call builds its own services, partner and job, so the larger run doesn't start with entries
// left by the smaller. All of that stays outside the timed lambda, which covers only the job's way
// through the list.
double JobSeconds(int fileCount) {
    test::CoreServices core;
    RegisterFilterEngine(core.GetServices());
    RegisterPartners(core.GetServices());
    RegisterJobs(core.GetServices());
    std::vector<std::string> names;
    for (int i = 0; i < fileCount; ++i)
        names.push_back(Format("file%d", i));
    const JobPtr job = test::NewJob(test::AddOFTPPartner("Acme"), names);
    return bench::Seconds(
        [&] {
            JobList().InsertJob(job);
            JobList().ProcessPending();
            Send(JobList().CheckNextJob(false, job->l3Type)->GetFileList());
            JobList().Success(job->jobID);
            JobList().ProcessPending();
        },
        1);
}

} // namespace

int main() {
    const double small = JobSeconds(2'000);
    // Four times the files should take about four times as long. The goal of 5 leaves a quarter
    // for noise, while a quadratic cost would show as about 16.
    bench::ReportRatio("a job of 8,000 files against one of 2,000", JobSeconds(8'000), small, 5);
}
