/*
 * Decides the wizard's route and builds its jobs without touching any widget. The step functions
 * look only at the step shown and the route passed in, so Next and Back agree as long as their
 * cases are changed together. The job functions work on the partner's outgoing folder and report
 * trouble by throwing, which leaves the message box to the caller. A test-file job runs through
 * them in order: folder, free name, written file, file list, job.
 */
#include "gui/jobs/new_job/new_job_rules.h"

#include "common/errors/fault_report.h"
#include "common/folders/dir_manager.h"
#include "common/settings/settings.h"
#include "platform/durable_file.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/format.h"

namespace qx5 {

using enum NewJobStep;

// A one-off ENGDAT job for a dialled partner that can send files goes partner, time, engdatInfo,
// engdatFiles, finish; a passive partner skips time. Steps without a case of their own lead to
// finish.
NewJobStep NextStep(NewJobStep shown, const NewJobRoute& route) {
    switch (shown) {
    // A test-file job sends only its test file: a passive partner's outgoing files are not shown as if they went too.
    case partner:
        if (route.passive)
            return route.jobType == TJobType::jtSendTestFile ? finish : ContentStep(route);
        return time;
    case time: return TimeStepFinishes(route) ? finish : ContentStep(route);
    case engdatInfo: return engdatFiles;
    default: return finish;
    }
}

// ENGDAT is asked first, so a partner with both features gets jtEngdat.
TJobType ContentKindFor(const TPartnerFeatures& features) {
    if (features.contains(TPartnerFeature::pfENGDAT))
        return TJobType::jtEngdat;
    if (features.contains(TPartnerFeature::pfENGPART))
        return TJobType::jtEngpart;
    return TJobType::jtNormal;
}

bool JobMadeOnAccept(TJobType kind, bool standingJob) {
    return kind == TJobType::jtNormal || (standingJob && (kind == TJobType::jtEngdat || kind == TJobType::jtEngpart));
}

NewJobStep ContentStep(const NewJobRoute& route) {
    switch (route.jobType) {
    case TJobType::jtEngdat: return engdatInfo;
    case TJobType::jtEngpart: return engpartInput;
    default: return files;
    }
}

// Mirrors NextStep: the content steps return to partner when it is passive, because time was never
// shown. None means that there is no step to go back to, as on partner itself.
std::optional<NewJobStep> BackStep(NewJobStep shown, const NewJobRoute& route) {
    switch (shown) {
    case time: return partner;
    case files:
    case engdatInfo:
    case engpartInput: return route.passive ? partner : time;
    case engdatFiles: return engdatInfo;
    default: return std::nullopt;
    }
}

// A standing job needs no content step because CreateOdetJob passes no file list on for it; a test
// file has no content to choose.
bool TimeStepFinishes(const NewJobRoute& route) {
    return route.standingJob || !route.canSendFiles || route.jobType == TJobType::jtSendTestFile;
}

Path PrepareOutgoingFolder(const TPartnerDB& partner) {
    const std::string stored = partner.GetDirOutgoing();
    if (stored.empty())
        throw Exception(Tr("No outgoing directory specified for this partner."));
    const Path folder = DirMan().Decode(stored);
    if (!DirectoryExists(folder)) {
        try {
            ForceDirectories(folder);
        } catch (const std::exception&) {
            throw Exception(Format(Tr("Outgoing directory \"%s\" doesn't exist and can't be created."), folder));
        }
    }
    return folder;
}

std::optional<Path> CreateTestFileName(const Path& folder) {
    constexpr std::string_view kName = "TestFile.txt";
    if (!FileExists(folder / std::string(kName)))
        return folder / std::string(kName);
    const std::string_view stem = kName.substr(0, kName.size() - 4);
    const std::string_view extension = kName.substr(kName.size() - 4);
    // The number is padded to three digits: 7 gives "TestFile (007).txt".
    for (int number = 1; number <= 250; ++number) {
        const Path candidate = folder / (std::string(stem) + Format(" (%.3d)", number) + std::string(extension));
        if (!FileExists(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::string TestFileText(const std::string& webAddress) {
    // The first literal is split after \xFC because a hex escape takes in every hex digit that
    // follows: the "fe" of "fen" would join it.
    const std::vector<std::string> lines{
        "Dies ist eine Testdatei zum Pr\xFC"
        "fen der Verbindung.",
        "Bitte ignorieren Sie die Daten bei der Verarbeitung.",
        "Dieser Service wird von !QX5 einem Produkt von Velmora Software bereitgestellt.",
        "Besuchen Sie auch unseren Internetauftritt: " + std::string(AsBytes(ToAnsi(webAddress))),
        "",
        "This test file was sent to check the connection.",
        "Please ignore the data when processing.",
        "This service is provided by !QX5 a product of Velmora Software.",
        "Visit out website: " + std::string(AsBytes(ToAnsi(webAddress))),
    };
    std::string text;
    // The separator goes before each line but the first, so the text ends without CR LF.
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\r\n" : "") + lines[i];
    return text;
}

Path CreateTestFile(const Path& folder) {
    const std::optional<Path> name = CreateTestFileName(folder);
    if (!name)
        throw Exception(Tr("There are too many unsent test files in the outgoing directory!"));
    try {
        DurableFile file(*name);
        file.Write(TestFileText(Settings().Get(kTestFileWebAddress)));
        // The free name was only looked up; if a file has taken it since, the commit refuses, and
        // this throw is wrapped below like a write error.
        if (!file.CommitNoReplace())
            throw Exception(Format("\"%s\" exists", *name));
    } catch (const std::exception& error) {
        throw Exception(Format(Tr("Test file \"%s\" could not be created: [%s] %s!"), name->filename(), GradeTag(error),
                               error.what()));
    }
    return *name;
}

Path TarArchivePath(const Path& folder, const std::string& typed) {
    // Only a name: the archive belongs in the outgoing folder.
    std::string name = Path(typed).filename().native();
    // A name under four characters is taken whole, as size - 4 would wrap around. Only this copy
    // is lowered: "Parts.TAR" stays as typed, "parts" becomes "parts.tar".
    std::string tail = name.size() >= 4 ? name.substr(name.size() - 4) : name;
    std::ranges::transform(tail, tail.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (tail != ".tar")
        name += ".tar";
    return folder / name;
}

JobPtr CreateOdetJob(const std::string& keyCode, std::unique_ptr<TFileList> files, const JobTimeChoice& time) {
    const DateTime start = time.startDate.Date() + time.startTime;
    if (!time.standingJob)
        return TOdetJob::Create(keyCode, std::move(files), start);
    // The list index is one below the enumerator: the default 2 gives the value 3. Only
    // lfIndividual keeps an interval, cut to less than a day, so 25 hours become 1 hour.
    const auto frequency = static_cast<TLoopFrequency>(time.repeatIndex + 1);
    const Milliseconds interval =
        frequency == TLoopFrequency::lfIndividual ? time.interval % std::chrono::days(1) : Milliseconds{};
    return TOdetJob::CreateStanding(keyCode, start, frequency, interval);
}

JobPtr CreateTestFileJob(const TPartnerDB& partner, const JobTimeChoice& time) {
    const Path folder = PrepareOutgoingFolder(partner);
    auto files = CreateFileListFromDB(partner);
    files->destPath = folder;
    // The folder is not loaded into the list, so files already waiting there are not added.
    files->AddFile(CreateTestFile(folder));
    return CreateOdetJob(partner.GetKeyCode(), std::move(files), time);
}

} // namespace qx5
