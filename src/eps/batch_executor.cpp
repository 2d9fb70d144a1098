#include "eps/batch_executor.h"

#include "common/folders/dir_manager.h"
#include "common/partners/partners.h"
#include "eps/script_runner.h"
#include "filterengine/engine/filter_engine.h"
#include "filterengine/filters/ebcdic.h"
#include "filterengine/graph/graph_text.h"
#include "foundation/text.h"
#include "platform/durable_file.h"
#include "platform/file_stream.h"
#include "platform/folder_listing.h"
#include "platform/format.h"

#include <fstream>
#include <set>

namespace qx5 {
namespace {

constexpr std::string_view kEbcdicOriginals = "EPS_EBCDIC", kAsciiOriginals = "EPS_ASCII";
/// Which files of an outgoing folder are our own conversions, so that none is converted twice.
constexpr std::string_view kConvertedList = ".converted";

GraphText RunGraph(const std::string& scriptKey, const std::string& partnerKey) {
    GraphText graph;
    graph.Add("In", "TFilter_DirectInput")
        .Then("EPS", "TFilter_EPSExecutor", {{"ScriptKey", scriptKey}, {"PartnerKey", partnerKey}});
    return graph;
}

/// Moves the file aside into `originals` and writes its conversion under its own name.
void ConvertAside(const Path& file, const Path& originals, const std::function<void(Stream&, Stream&)>& convert) {
    ForceDirectories(originals);
    const Path original = originals / file.filename();
    try {
        MoveFileReplacing(file, original);
    } catch (const std::exception&) {
        throw Exception(Format(Tr("Moving original files to \"%s\" failed."), originals.native()));
    }
    TFileStreamEx input(original);
    DurableFile output(file);
    convert(input, output);
    output.Commit();
}

struct Sighting {
    std::int64_t size;
    std::int64_t modified;
    bool operator<=>(const Sighting&) const = default;
};

std::int64_t Stamp(const FileInfo& info) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(info.modified.time_since_epoch()).count();
}

/// The conversions that still stand in the folder as we wrote them.
std::map<std::string, Sighting> ReadConverted(const Path& list) {
    std::map<std::string, Sighting> converted;
    std::ifstream in(list);
    std::string name;
    Sighting sighting{};
    while (std::getline(in, name, '\t') && in >> sighting.size >> sighting.modified) {
        in.ignore(1);
        converted[name] = sighting;
    }
    return converted;
}

void WriteConverted(const Path& list, const std::map<std::string, Sighting>& converted) {
    std::string text;
    for (const auto& [name, sighting] : converted)
        text += name + "\t" + std::to_string(sighting.size) + " " + std::to_string(sighting.modified) + "\n";
    WriteFileDurably(list, text);
}

} // namespace

TBatchExecutor::TBatchExecutor() {
    CleanUpScriptFolder();
}

void TBatchExecutor::Run(const std::string& name, const std::string& graphText, PinItemPtr input, bool exclusive) {
    if (exclusive)
        isExclusive_ = true;
    ++execCount_;
    const auto finished = [self = std::weak_ptr(self_)](const TRunOnceData&) {
        if (const auto executor = self.lock())
            (*executor)->ExecFinished();
    };
    if (!FilterEngine().RunFilterGraphOnce(name, graphText, std::move(input), finished)) {
        // The engine is stopping: the run will never finish, so it must not count as under way.
        SysWatch().Error(Tr("The filter engine does not run."));
        ExecFinished();
    }
}

void TBatchExecutor::ExecFinished() {
    isExclusive_ = false;
    --execCount_;
}

bool TBatchExecutor::ConvertIncoming(const Path& folder) {
    try {
        const auto files = ListFolder(folder);
        if (files.empty())
            return true;
        SysWatch().Status(Format(Tr("Converting files in \"%s\" to ASCII."), folder.native()));
        for (const FileInfo& info : files) {
            const Path file = folder / info.name;
            if (!IsEbcDic(file))
                continue;
            ConvertAside(file, folder / kEbcdicOriginals,
                         [](Stream& in, Stream& out) { GermanEbcdicToAnsiStream(in, out, false); });
            if (onFileConverted)
                onFileConverted(file);
        }
    } catch (const std::exception& e) {
        SysWatch().Error(Format(Tr("Error converting files to ASCII: %s"), e.what()));
        return false;
    }
    return true;
}

bool TBatchExecutor::ConvertOutgoing(const Path& folder) {
    const Path originals = folder / kAsciiOriginals;
    const Path list = originals / kConvertedList;
    try {
        const auto files = ListFolder(folder);
        if (files.empty())
            return true;
        SysWatch().Status(Format(Tr("Converting files in \"%s\" to EBCDIC."), folder.native()));
        const std::map<std::string, Sighting> known = ReadConverted(list);
        std::map<std::string, Sighting> converted;
        for (const FileInfo& info : files) {
            const Path file = folder / info.name;
            const auto found = known.find(info.name);
            if (found != known.end() && found->second == Sighting{info.size, Stamp(info)}) {
                converted.insert(*found);
                continue;
            }
            if (IsEbcDic(file))
                continue;
            ConvertAside(file, originals,
                         [](Stream& in, Stream& out) { GermanAnsiToEbcdicStream(in, out, {}, false); });
            if (const auto written = StatFile(file))
                converted[info.name] = {written->size, Stamp(*written)};
        }
        WriteConverted(list, converted);
    } catch (const std::exception& e) {
        SysWatch().Error(Format(Tr("Error converting files to EBCDIC: %s"), e.what()));
        return false;
    }
    return true;
}

void TBatchExecutor::ExecuteReceivingBatch(const std::string& partnerKey, const TFileStringList& files, TGPID gpid) {
    const auto operation = SysWatch().BeginOperation("EPSRCV", partnerKey, gpid);
    SysWatch().Status(Format(Tr("%d new inbound file(s) for partner \"%s\" detected."), files.size(),
                             Partners().KeyCodeToName(partnerKey)));
    if (!partner_.SetPartner(partnerKey)) {
        SysWatch().Error(Format(Tr("Partner ID \"%s\" not found"), partnerKey));
        return;
    }
    if (!partner_.GetEnabled()) {
        SysWatch().Hint(Format(Tr("Partner \"%s\" is deactivated."), partner_.GetName()));
        return;
    }
    const std::string scriptKey = partner_.GetInBatch();
    if (!scriptKey.empty() && !batches_.SetBatch(scriptKey)) {
        SysWatch().Error(Format(Tr("Inbound script of partner \"%s\" not found."), partner_.GetName()));
        return;
    }
    const Path folder = DirMan().Decode(partner_.GetDirIncoming());
    if (partner_.HasFlag(TEPSPartnerRead::flagEbcDicIn) && !ConvertIncoming(folder))
        return;
    if (files.empty())
        return;

    GraphText graph = RunGraph(scriptKey, partnerKey);
    graph.Then("EDI", "TFilter_EPSEDI");
    auto item = CreatePinItem(folder / files.front().name, gpid);
    {
        const auto fileOperation = SysWatch().BeginOperation("FILE", partnerKey);
        for (const FileToSend& file : files) {
            const Path path = folder / file.name;
            item->AddFile(path, SysWatch().GetNewGPID(path.native()));
        }
    }
    item->metaData.SetValue("EPScript", scriptKey);
    item->metaData.SetValue("Partner", partnerKey);
    Run("EPSRECEIVE", graph.Text(), std::move(item), !scriptKey.empty() && batches_.GetExclusiveExec());
}

bool TBatchExecutor::ExecuteSendingBatch(const std::string& partnerKey, const TFileStringList& files, TGPID gpid) {
    const auto operation = SysWatch().BeginOperation("EPSSEND", partnerKey, gpid);
    SysWatch().Status(Format(Tr("Processing %d outbound file(s) for partner \"%s\"."), files.size(),
                             Partners().KeyCodeToName(partnerKey)));
    if (!partner_.SetPartner(partnerKey)) {
        SysWatch().Error(Format(Tr("Partner ID \"%s\" not found"), partnerKey));
        return false;
    }
    const std::string name = partner_.GetName();
    if (!partner_.GetEnabled()) {
        SysWatch().Hint(Format(Tr("Partner \"%s\" is deactivated."), name));
        return false;
    }
    const std::string scriptKey = partner_.GetOutBatch();
    if (scriptKey.empty()) {
        SysWatch().Hint(Format(Tr("No outbound script selected for partner \"%s\"."), name));
        return true;
    }
    if (!batches_.SetBatch(scriptKey)) {
        SysWatch().Error(Format(Tr("Outbound script for partner \"%s\" not found."), name));
        return false;
    }
    if (!batches_.GetActive()) {
        SysWatch().Warning(Format(Tr("Outbound script for partner \"%s\" is deactived."), name));
        return false;
    }
    if (partner_.HasFlag(TEPSPartnerRead::flagEbcDicOut) &&
        !ConvertOutgoing(DirMan().Decode(partner_.GetDirOutgoing())))
        return false;

    auto item = CreatePinItem(files.empty() ? Path() : Path(files.front().name), gpid);
    for (const FileToSend& file : files)
        if (file.fileId != 0)
            item->AddFile(file.name, file.fileId);
    item->metaData.SetValue("EPScript", scriptKey);
    item->metaData.SetValue("Partner", partnerKey);
    Run("EPSSEND", RunGraph(scriptKey, partnerKey).Text(), std::move(item), batches_.GetExclusiveExec());
    return true;
}

void TBatchExecutor::ExecuteTimerBatch(const std::string& batchKey, TGPID gpid) {
    const auto operation = SysWatch().BeginOperation("EPSTIMER", {}, gpid);
    SysWatch().Status(Tr("Perparing timer script."));
    if (!batches_.SetBatch(batchKey)) {
        SysWatch().Error(Format(Tr("Timer script \"%s\" not found."), batchKey));
        return;
    }
    auto item = CreatePinItem(Path(), gpid);
    item->metaData.SetValue("EPScript", batchKey);
    Run("EPSTIMER", RunGraph(batchKey, "").Text(), std::move(item), batches_.GetExclusiveExec());
}

} // namespace qx5
