#include "eps/script_runner.h"

#include "common/folders/dir_manager.h"
#include "common/settings/settings.h"
#include "eps/batch_table.h"
#include "eps/eps_partner.h"
#include "eps/eps_settings.h"
#include "eps/placeholders.h"
#include "foundation/text.h"
#include "platform/clock.h"
#include "platform/durable_file.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "platform/format.h"
#include "platform/guid.h"
#include "platform/system/process.h"

#include <filesystem>

namespace qx5 {
namespace {

using namespace std::chrono_literals;
using enum TFilterResult;

constexpr std::string_view kScriptExtension = ".sh", kParamExtension = ".txt";
constexpr auto kPoll = 100ms;
constexpr auto kOldFiles = 15min;

/// A GUID in braces followed by one of our extensions: the names that this folder may hold.
bool IsScriptFileName(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::string extension = name.substr(dot);
    return (extension == kScriptExtension || extension == kParamExtension) && name.starts_with('{') &&
           Guid::Parse(name.substr(0, dot)).has_value();
}

struct TempFiles {
    Path script;
    Path params; ///< empty when the script has no parameter text

    void Delete() const {
        DeleteFile(script);
        if (!params.empty())
            DeleteFile(params);
    }
};

TempFiles NewTempFiles(bool withParams) {
    const Path folder = ScriptFolder();
    for (;;) {
        const std::string guid = Guid::New().ToString();
        const Path script = folder / (guid + std::string(kScriptExtension));
        const Path params = folder / (guid + std::string(kParamExtension));
        if (!FileExists(script) && !FileExists(params))
            return {script, withParams ? params : Path()};
    }
}

std::string GlobalVariable(const std::string& upperName) {
    return Settings().GetGlobalDef("System|GlobalVars|" + upperName, std::string());
}

/// The variables of a script run; partner scripts also get the partner's.
ParamLines RunVariables(TBatchType type, const TEPSPartnerRead* partner, const std::string& fileName,
                        const TempFiles& files) {
    ParamLines variables;
    if (partner && type != TBatchType::btTimerBatch) {
        variables = partner->GetParams();
        const bool outbound = type == TBatchType::btSendingBatch;
        variables.SetValue("FOLDER", outbound ? partner->GetDirOutgoing() : partner->GetDirIncoming());
        if (outbound) {
            variables.SetValue("FILENAME", fileName.empty() ? partner->GetOutFile() : fileName);
            variables.SetValue("FILEMASK", partner->GetOutFile());
        } else {
            variables.SetValue("FILENAME", partner->GetInFile());
        }
    }
    variables.SetValue("BATCH", files.script.native());
    variables.SetValue("PARAMTEXT", files.params.native());
    return variables;
}

void WriteOwnerOnly(const Path& file, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    WriteFileDurably(file, text, FileRights::OwnerOnly);
}

/// Logs the complete lines of what the script wrote, and keeps the rest for the next call.
class ConsoleLog {
public:
    explicit ConsoleLog(bool enabled) : enabled_(enabled) {}

    void Take(const std::string& output) {
        if (!enabled_ || output.size() <= taken_)
            return;
        pending_ += output.substr(taken_);
        taken_ = output.size();
        const std::size_t end = pending_.find_last_of('\n');
        if (end == std::string::npos)
            return;
        Log(pending_.substr(0, end));
        pending_.erase(0, end + 1);
    }

    void Finish() {
        Log(pending_);
        pending_.clear();
    }

private:
    static void Log(const std::string& text) {
        for (const std::string& line : SplitLines(text))
            if (const std::string trimmed = Trim(line); !trimmed.empty())
                SysWatch().Status(Format(Tr("[Script output] %s"), trimmed));
    }

    bool enabled_;
    std::size_t taken_ = 0;
    std::string pending_;
};

enum class BatchOutcome { Finished, NotStarted, TimedOut, Stopped };

BatchOutcome ExecuteBatch(const Path& script, const std::vector<std::string>& environment, bool logConsole,
                          const std::string& scriptName, std::stop_token stop) {
    std::optional<Process> process;
    try {
        process.emplace(CommandLine{"/bin/sh", script.native()}, ProcessOptions{.workingFolder = script.parent_path(),
                                                                                .environment = environment,
                                                                                .captureOutput = true,
                                                                                .ownProcessGroup = true});
    } catch (const Exception& e) {
        SysWatch().Error(Format(Tr("Error executing script \"%s\": %s"), scriptName, e.what()));
        return BatchOutcome::NotStarted;
    }
    const int timeout = Settings().Get(kEPSTimeout);
    const SteadyTime start = SteadyNow();
    ConsoleLog console(logConsole);
    BatchOutcome outcome = BatchOutcome::Finished;
    for (;;) {
        const std::optional<int> exitCode = process->Wait(kPoll, stop);
        console.Take(process->Output());
        if (exitCode)
            break;
        const bool stopped = stop.stop_requested();
        if (stopped || std::chrono::duration_cast<std::chrono::seconds>(SteadyNow() - start).count() > timeout) {
            if (!stopped)
                SysWatch().Error(
                    Format(Tr("Script timeout reached (%ss). Terminating script execution."), std::to_string(timeout)));
            if (!process->KillGroup())
                SysWatch().Error(
                    Format(Tr("Error while trying to terminate script execution: %s"), SysErrorMessage(errno)));
            process->Wait(5s);
            outcome = stopped ? BatchOutcome::Stopped : BatchOutcome::TimedOut;
            break;
        }
    }
    console.Take(process->Output());
    console.Finish();
    return outcome;
}

/// Opens a terminal window that runs the script and waits for a key before it closes.
bool DebugExecute(const Path& script, const std::vector<std::string>& environment, const std::string& scriptName) {
    try {
        const Process terminal(
            {"x-terminal-emulator", "-e", "/bin/sh", "-c", "/bin/sh \"$1\"; echo; echo '[Enter]'; read -r _", "sh",
             script.native()},
            {.workingFolder = script.parent_path(), .environment = environment, .ownProcessGroup = true});
        return true;
    } catch (const Exception& e) {
        SysWatch().Error(Format(Tr("Error executing script \"%s\": %s"), scriptName, e.what()));
        return false;
    }
}

} // namespace

Path ScriptFolder() {
    const Path folder = DirMan().MakeFolder("$STATE$\\Batches");
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    return folder;
}

void CleanUpScriptFolder() {
    try {
        const Path folder = ScriptFolder();
        const SystemTime before = SystemNow() - kOldFiles;
        for (const FileInfo& file : ListFolder(folder, "*", {.internalNames = true}))
            if (IsScriptFileName(file.name) && file.modified < before)
                DeleteFile(folder / file.name);
    } catch (const std::exception& e) {
        SysWatch().Error(Format(Tr("EPS cleanup error: %s"), e.what()));
    }
}

TFilterResult ExecuteScript(const ScriptRequest& request, std::stop_token stop) {
    if (request.scriptKey.empty()) {
        SysWatch().Hint(Tr("No script selected."));
        return frOK;
    }
    TBatchManager scripts;
    if (!scripts.SetBatch(request.scriptKey)) {
        SysWatch().Error(Format(Tr("Script key \"%s\" not found."), request.scriptKey));
        return frError;
    }
    if (!scripts.GetActive() && !request.ignoreActive) {
        SysWatch().Hint(Tr("Script not active."));
        return frOK;
    }
    const TBatchType type = scripts.GetType();
    std::optional<TEPSPartnerRead> partner;
    if (type != TBatchType::btTimerBatch) {
        if (request.partnerKey.empty()) {
            SysWatch().Error(Tr("Missing partner key"));
            return frError;
        }
        partner.emplace();
        if (!partner->SetPartner(request.partnerKey)) {
            SysWatch().Error(Format(Tr("Partner ID \"%s\" not found"), request.partnerKey));
            return frError;
        }
    }
    const std::string name = scripts.GetName();
    SysWatch().Status(Format(scripts.GetExclusiveExec() ? Tr("Executing EP Script \"%s\" (exclusive)")
                                                        : Tr("Executing EP Script \"%s\""),
                             name));
    const std::vector<std::string> scriptLines = SplitLines(Trim(scripts.GetScript()));
    if (scriptLines.empty())
        return frError;
    const std::vector<std::string> paramLines = SplitLines(scripts.GetParams());

    const TempFiles files = NewTempFiles(!paramLines.empty());
    PlaceholderExpander expander(RunVariables(type, partner ? &*partner : nullptr, request.fileName, files),
                                 {"FILENAME"}, GlobalVariable);
    try {
        std::vector<std::string> filled;
        for (const std::string& line : paramLines)
            filled.push_back(expander.Expand(line, PlaceholderTarget::ParameterFile, true));
        if (!files.params.empty())
            WriteOwnerOnly(files.params, filled);
        filled.clear();
        for (const std::string& line : scriptLines)
            filled.push_back(expander.Expand(line, PlaceholderTarget::Script, true));
        WriteOwnerOnly(files.script, filled);
    } catch (const std::exception& e) {
        SysWatch().Error(Format(Tr("Executing EP Script \"%s\" failed."), name) + " " + e.what());
        files.Delete();
        return frError;
    }

    if (request.debug) {
        // The terminal window reads the files; the clean-up removes them later.
        if (!DebugExecute(files.script, expander.Environment(), name))
            return frError;
        SysWatch().Status(Format(Tr("Executing EP Script \"%s\" finished."), name));
        return frOK;
    }
    const BatchOutcome outcome =
        ExecuteBatch(files.script, expander.Environment(), scripts.GetLogConsole(), name, std::move(stop));
    files.Delete();
    switch (outcome) {
    case BatchOutcome::Finished:
        SysWatch().Status(Format(Tr("Executing EP Script \"%s\" finished."), name));
        return frOK;
    case BatchOutcome::NotStarted: SysWatch().Error(Format(Tr("Executing EP Script \"%s\" failed."), name)); break;
    case BatchOutcome::TimedOut:
    case BatchOutcome::Stopped: break;
    }
    return frError;
}

} // namespace qx5
