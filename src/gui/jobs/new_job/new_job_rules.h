#pragma once

#include "common/partners/partner_db.h"
#include "common/settings/setting.h"
#include "jobs/list/odet_job.h"

namespace qx5 {

/// The web address that test files name.
inline constexpr Setting<std::string> kTestFileWebAddress{"GUI|NewJobWizard|TestFileWebAddress",
                                                          "https://www.example.com/qx5"};

/// What the new-job wizard builds. Distinct from the job list's kinds of jobs.
enum class TJobType { jtUndef, jtNormal, jtEngdat, jtEngpart, jtCertificate, jtSendTestFile };

/// The steps of the wizard, in the order of its pages.
enum class NewJobStep {
    partner,
    time,
    files,
    pdxValidFrom,
    pdxReceiver,
    certJobType,
    certificates,
    oldCertificates,
    engdatInfo,
    engdatFiles,
    engpartInput,
    finish
};

/// The certificate jobs: send own certificates, request the partner's, send a replacement, send the contact data.
enum class CertJobType { cjtDeliver, cjtRequest, cjtReplace, cjtPDX };

/// What the wizard knows when Next or Back is pressed.
struct NewJobRoute {
    TJobType jobType = TJobType::jtNormal;
    bool passive = false;     ///< the partner calls in and is never dialled
    bool canSendFiles = true; ///< some transports only fetch
    bool standingJob = false;
};
NewJobStep NextStep(NewJobStep shown, const NewJobRoute& route);
/// The kind of job that the new-job entry makes for a partner with these features: an ENGDAT or ENGPART package, or
/// its files.
TJobType ContentKindFor(const TPartnerFeatures& features);
/// Whether the wizard's entry makes the job once the form is accepted. The build of an ENGDAT or ENGPART package makes
/// its job itself; a standing job is one for every kind, and each of its runs packs what the partner asks for.
bool JobMadeOnAccept(TJobType kind, bool standingJob);
/// The step that shows what the job kind sends: the files, or the ENGDAT or ENGPART data.
NewJobStep ContentStep(const NewJobRoute& route);
std::optional<NewJobStep> BackStep(NewJobStep shown, const NewJobRoute& route);
/// Whether Next on the time step finishes the wizard.
bool TimeStepFinishes(const NewJobRoute& route);

/// The partner's outgoing folder, made when it is missing. Throws `Exception` with the operator's message when there
/// is none or it cannot be made.
Path PrepareOutgoingFolder(const TPartnerDB& partner);

/// "TestFile.txt", or the first free "TestFile (001).txt" … "TestFile (250).txt"; none when all are taken.
std::optional<Path> CreateTestFileName(const Path& folder);
/// The test file's content, in Windows-1252 with CR LF between the lines.
std::string TestFileText(const std::string& webAddress);
/// Writes a new test file into the folder and gives its name. Throws `Exception` with the operator's message.
Path CreateTestFile(const Path& folder);

/// The archive that "Tar selected files" writes: ".tar" is appended unless the name ends so, in any case.
Path TarArchivePath(const Path& folder, const std::string& typed);

/// When the job starts, and whether and how it repeats, as the time step shows it.
struct JobTimeChoice {
    DateTime startDate; ///< its date part counts
    Milliseconds startTime{};
    bool standingJob = false;
    int repeatIndex = 2; ///< item i stands for the repetition i + 1; "each hour" by default
    Milliseconds interval{};
};
JobPtr CreateOdetJob(const std::string& keyCode, std::unique_ptr<TFileList> files, const JobTimeChoice& time);
/// A job that sends a new test file from the partner's outgoing folder. Throws `Exception` with the operator's message.
JobPtr CreateTestFileJob(const TPartnerDB& partner, const JobTimeChoice& time);

} // namespace qx5
