#include "transferlog/main_protocol.h"

#include "common/backup/backup_manager.h"
#include "common/folders/dir_manager.h"
#include "common/settings/settings.h"
#include "filterengine/engine/filter_engine.h"
#include "filterengine/graph/graph_text.h"
#include "foundation/dates.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/services.h"
#include "transferlog/protocol_lines.h"

namespace qx5 {
namespace {

using namespace std::chrono_literals;
using enum JobEvent;

constexpr std::string_view kProtocolFile = "$LOG$\\QX-Protocol.txt";
constexpr std::string_view kArchiveFolder = "$LOG$\\Backup";

int MonthsOfPeriod() {
    const int interval = Settings().Get(kBackupInterval);
    return interval == 0 ? 12 : interval == 1 ? 3 : 1;
}

DateTime StartOfPeriod() {
    const DateTimeParts today = Now().Parts();
    const int months = MonthsOfPeriod();
    return DateTime::From({today.year, (today.month - 1) / months * months + 1, 1});
}

DateTime StartOfNextPeriod() {
    return StartOfPeriod().PlusMonths(MonthsOfPeriod());
}

/// A free name for the period before the current one.
Path ArchiveName(const Path& folder) {
    const DateTimeParts day = (StartOfPeriod() - 24h).Parts();
    const int months = MonthsOfPeriod();
    std::string stem = Format("QX-Protocol-%d", day.year);
    if (months < 12)
        stem += months == 3 ? Format("-Q%d", (day.month - 1) / 3 + 1) : Format("-%.2d", day.month);
    for (int clash = 0;; ++clash) {
        const std::string name = stem + (clash > 0 ? Format("~%d", clash) : "") + ".txt";
        if (!FileExists(folder / name) && !FileExists(folder / (name + ".gz")))
            return folder / name;
    }
}

/// Zero when the first line has no time.
DateTime FirstLineTime(const Path& file) {
    constexpr std::string_view kKey = "time=\"";
    Bytes line = TFileStreamEx(file).ReadUpTo(4096);
    line.resize(std::min(line.size(), line.find('\n')));
    const std::size_t found = line.find(kKey);
    if (found == line.npos)
        return {};
    return StrToDateTimeFmt(kProtocolTimeFormat, line.substr(found + kKey.size())).value_or(DateTime());
}

bool HasContent(const Path& file) {
    const auto info = StatFile(file);
    return info && info->size > 0;
}

Path TemporaryName(const Path& file) {
    return file.parent_path() / ("~" + file.filename().string());
}

/// The plain file is deleted only after the compressed one has been written.
std::string CompressionGraph(const Path& archive) {
    GraphText graph;
    graph.Add("DInput", "TFilter_DirectInput")
        .Then("Splitter", "TFilter_Splitter", {{"OutPinCount", 2}})
        .Then("GZip", "TFilter_GZip")
        .Then("WriteZip", "TFilter_FileWriter", {{"FileName", archive.string() + ".gz"}})
        .Add("IfGZip", "TFilter_Conditional", {{"ConditionalPinCount", 1}})
        .Then("Delete", "TFilter_PADeleteFile")
        .Connect("Splitter.1", "IfGZip.0")
        .Connect("WriteZip", "IfGZip.1");
    return graph.Text();
}

} // namespace

void TQXMainProtocol::Open() {
    file_ = DirMan().Locate(kProtocolFile);
    if (FileExists(TemporaryName(file_))) {
        MoveToArchive();
        AdoptTemporaryFile();
    }
    if (HasContent(file_) && FirstLineTime(file_) < StartOfPeriod())
        MoveToArchive();
    mainWriter_.emplace(file_);
    nextArchiveDate_ = StartOfNextPeriod();

    TRegisterModule module =
        CreateProtocolModule("Main protocol", [this](JobEvent event, std::string line) { Route(event, line); });
    module.OnOptionsChange = [this] {
        if (Now() < nextArchiveDate_) // or else an archive that is due would be skipped
            nextArchiveDate_ = StartOfNextPeriod();
    };
    module.OnTimer = [this] { TimerProc(); };
    module_ = OdetteInterface().RegisterModule(std::move(module));

    // Lines are only appended and archives appear whole, so a backup needs no lock.
    Backup().RegisterFile(std::string(kProtocolFile), TBackupType::btManualAndDaily);
    Backup().RegisterDirectory(std::string(kArchiveFolder), "*.gz", TBackupType::btManualAndDaily, true);
}

void TQXMainProtocol::Close() {
    module_.ReleaseModule();
    mainWriter_.reset();
    newWriter_.reset();
}

void TQXMainProtocol::Route(JobEvent event, std::string_view line) {
    const ConnectionId connection = OdetteInterface().GetInternalID();
    const bool ends = event == JOBEV_EndConnSuccess || event == JOBEV_EndConnFail;
    if (event == JOBEV_BeginConn)
        openConnections_.insert(connection);
    else if (ends)
        openConnections_.erase(connection);

    const bool isNew =
        event == JOBEV_ListenStateChange || event == JOBEV_JobJoined ||
        (event != JOBEV_InterfaceError && connection != kNoConnection && !oldConnections_.contains(connection));
    if (!newWriter_ && !mainWriter_)
        mainWriter_.emplace(file_); // it could not be opened again after the last archive
    (newWriter_ && isNew ? newWriter_ : mainWriter_)->WriteLine(line);

    if (ends && oldConnections_.erase(connection) > 0 && oldConnections_.empty())
        EndArchive();
}

void TQXMainProtocol::TimerProc() {
    if (Now() > nextArchiveDate_ + 10s)
        BeginArchive();
}

void TQXMainProtocol::BeginArchive() {
    if (newWriter_)
        return;
    if (openConnections_.empty())
        return EndArchive();
    newWriter_.emplace(TemporaryName(file_));
    oldConnections_ = openConnections_;
}

void TQXMainProtocol::EndArchive() {
    nextArchiveDate_ = StartOfNextPeriod();
    mainWriter_.reset();
    newWriter_.reset();
    MoveToArchive();
    AdoptTemporaryFile();
    mainWriter_.emplace(file_);
}

/// When that fails, the file is simply continued.
void TQXMainProtocol::MoveToArchive() {
    if (!HasContent(file_))
        return;
    try {
        const Path archive = ArchiveName(DirMan().MakeFolder(kArchiveFolder));
        MoveFile(file_, archive);
        DoArchiveGZip(archive);
    } catch (const Exception& error) {
        SysWatch().ErrorFmt(Tr("The transfer protocol could not be archived: %s"), error.what());
    }
}

void TQXMainProtocol::AdoptTemporaryFile() const {
    const Path temporary = TemporaryName(file_);
    if (!FileExists(temporary))
        return;
    if (!HasContent(file_))
        return MoveFileReplacing(temporary, file_);
    TFileStreamEx lines(temporary);
    TFileStreamEx continued(file_, FileMode::Append);
    CopyStream(lines, continued);
    continued.Sync();
    DeleteFile(temporary);
}

void TQXMainProtocol::DoArchiveGZip(const Path& archive) {
    if (!FilterEngine().RunFilterGraphOnce("Protocol archive", CompressionGraph(archive), CreatePinItem(archive)))
        delayedArchives_.push_back(archive);
}

void TQXMainProtocol::CompressDelayedArchives() {
    for (const Path& archive : std::exchange(delayedArchives_, {}))
        DoArchiveGZip(archive);
}

TQXMainProtocol& QXMainProtocol() {
    return Service<TQXMainProtocol>();
}

} // namespace qx5
