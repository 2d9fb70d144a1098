/*
 * Starts the operator's program for received files, with command lines built from two templates in
 * the settings. The end of a received file arrives as an event in `FileReceived`, which either
 * runs the program right away or puts the file on a list kept with the connection.
 * `PostProcFinished` later works through that list. Both end in `DoExecute`, which reads the
 * templates anew for each file. The start-up module creates the object that listens for the events
 * and drops it again on stopping.
 */
#include "oftp/postproc/external_op.h"

#include "common/oplog/protocol_patterns.h"
#include "common/oplog/sys_watch.h"
#include "common/settings/settings.h"
#include "common/startup/odette_init.h"
#include "foundation/text.h"
#include "platform/files.h"
#include "platform/services.h"

namespace qx5 {
namespace {

/// Received files that configure the connection itself; no program of the operator's is meant for them.
bool IsSpecialFile(std::string_view virtualName) {
    // The whole name has to match, capitals included; a name that merely begins like one of these
    // counts as an ordinary file.
    constexpr std::string_view kSpecial[] = {"ODETTE_CERTIFICATE_REQUEST", "ODETTE_CERTIFICATE_DELIVER",
                                             "ODETTE_CERTIFICATE_REPLACE", "OFTP_COMMUNICATION_SETUP"};
    return std::ranges::find(kSpecial, virtualName) != std::end(kSpecial);
}

struct ExtOpHolder {
    std::unique_ptr<TExternalOp> executor;
};

// Only a program name without "%d" and "%p" can be tested before a file arrives; one that has them
// is first resolved in `DoExecute`, once the values are known.
void CheckProgram() {
    if (!Settings().Get(kExecuteBatch) || !TExternalOp::FileIsConstAndDoesntExist())
        return;
    const std::string consequence = Settings().Get(kNoErrorIfFileIsMissing)
                                        ? Tr("Postprocessing will not be executed until the file is present and "
                                             "accessible.")
                                        : Tr("Postprocessing will fail until the file is present and accessible.");
    SysWatch().ErrorFmt(Tr("External postprocessing program \"%s\" not found. Either the file doesn't exists or !QX5 "
                           "can't access it. %s"),
                        Settings().Get(kPostProcProgram), consequence);
}

} // namespace

TExternalOp::TExternalOp() {
    module_ = OdetteInterface().RegisterModule({
        .name = "External Operation",
        .OnEndReceivingFile = [this](bool success, int) { FileReceived(success); },
        .OnPostProcFinished = [this](const TFileInfoList& files) { PostProcFinished(files); },
    });
}

std::string TExternalOp::Substitute(std::string_view text, const ExtOpValues& values, std::string_view allowed) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char key = i + 1 < text.size() ? static_cast<char>(std::tolower(text[i + 1])) : '\0';
        // An unknown or disallowed key loses nothing: only the "%" is copied here, and the next
        // turn takes the character after it. With "dnpf" allowed and the name "a.edi", "%x%N"
        // becomes "%xa.edi". Doubling is no escape: "%%n" gives "%a.edi".
        if (text[i] != '%' || key == '\0' || allowed.find(key) == std::string_view::npos) {
            result += text[i];
            continue;
        }
        switch (key) {
        case 'd': result += values.partner; break;
        case 'p': result += values.path; break;
        case 'n': result += values.name; break;
        case 'f': result += (Path(values.path) / values.name).native(); break;
        }
        // Together with the loop's own increment this passes both characters of the placeholder.
        ++i;
    }
    return result;
}

std::optional<CommandLine> TExternalOp::BuildCommand(const std::string& program, const std::string& parameters,
                                                     const ExtOpValues& values) {
    // The program setting may hold arguments too: its first word becomes the executable, and the
    // rest come before those of `parameters`.
    CommandLine command = SplitCommandLine(program);
    if (command.empty())
        return std::nullopt;
    // `FileIsConstAndDoesntExist` looks for the same two keys, so a key added here has to be added
    // there.
    for (std::string& part : command)
        part = Substitute(part, values, "dp");
    for (const std::string& argument : SplitCommandLine(parameters))
        command.push_back(Substitute(argument, values, "dnpf"));
    return command;
}

bool TExternalOp::FileIsConstAndDoesntExist(std::string name) {
    if (name.empty())
        name = Settings().Get(kPostProcProgram);
    const std::string lower = LowerCase(name);
    if (lower.find("%d") != std::string::npos || lower.find("%p") != std::string::npos)
        return false;
    const CommandLine words = SplitCommandLine(name);
    // A name without words counts as missing, which also keeps `front()` from being called on an
    // empty list.
    return words.empty() || !FileExists(Path(words.front()));
}

void TExternalOp::DoExecute(const std::string& fileName, const Path& folder, TGPID gpid, const std::string& partner) {
    const ExtOpValues values{.partner = partner, .path = folder.native(), .name = fileName};
    const auto command = BuildCommand(Settings().Get(kPostProcProgram), Settings().Get(kPostProcParameter), values);
    // The test comes after the substitution, because the program's path may depend on the partner
    // or the folder. With the setting off, a missing program goes on to the start below, and an
    // exception from there is logged.
    if (!command || (Settings().Get(kNoErrorIfFileIsMissing) && !FileExists(Path(command->front()))))
        return;
    const auto operation = SysWatch().BeginOperation("EXEC", {}, gpid);
    SysWatch().Status(Format(Tr("External postprocessing of file \"%s\""), fileName));
    SysWatch().Status(Format(Tr("Executing command line: %s"), JoinStrings(*command, " ")));
    try {
        // Not waited for: the program runs on its own.
        const Process started(*command);
    } catch (const std::exception& error) {
        SysWatch().ErrorFmt(Tr("Command line execution failed: %s"), error.what());
    }
}

void TExternalOp::FileReceived(bool success) {
    TOdetteInterface& events = OdetteInterface();
    if (!Settings().Get(kExecuteBatch) || !success || IsSpecialFile(events.GetCurrentVirt()))
        return;
    const TFileInfo& file = events.CurrentFileInfo();
    FileItem item{.fileName = file.name, .path = file.targetDir, .partner = file.partnerDesc, .gpid = file.fileId};
    // The session marks a file that still waits for its post-processing with FILEFLAG_NEEDSPOSTPROC.
    if (events.GetCurrentFileFlags() <= 0) {
        const auto operation = SysWatch().BeginOperation("GLOBALPROC", {}, events.GetJobID());
        DoExecute(item.fileName, item.path, item.gpid, item.partner);
        return;
    }
    Deferred* deferred = events.GetUserObject<Deferred>();
    if (!deferred) {
        // Created with the connection's first deferred file and then read back, because `deferred`
        // has to point at the object kept with the connection.
        events.SetUserObject(Deferred{.jobId = events.GetJobID()});
        deferred = events.GetUserObject<Deferred>();
    }
    deferred->items.push_back(std::move(item));
}

/// One end event comes for each group of the connection's files: each file is handed over once, after the end of
/// its group, and only when it was written (a file that ended in a NERP was not).
void TExternalOp::PostProcFinished(const TFileInfoList& /*files*/) {
    Deferred* deferred = OdetteInterface().GetUserObject<Deferred>();
    if (!deferred || deferred->items.empty())
        return;
    const auto operation = SysWatch().BeginOperation("POSTPROC", {}, deferred->jobId);
    std::vector<FileItem> waiting;
    for (FileItem& item : deferred->items) {
        // The disk decides, not the event's list. With three files listed and two of them written,
        // two are run and the third stays for a later end event.
        if (FileExists(item.path / item.fileName))
            DoExecute(item.fileName, item.path, item.gpid, item.partner);
        else
            waiting.push_back(std::move(item));
    }
    // Replacing the list drops the files just run, so that the next end event does not run them
    // again.
    deferred->items = std::move(waiting);
}

void RegisterExternalOp(Services& services) {
    // The start and stop functions below keep a reference to this holder, so it has to outlive
    // them.
    auto& holder = services.Add<ExtOpHolder>();
    OdetteInit().RegisterInitProc("ExtOps", TZazadiZAInitState::oisRegLoaded,
                                  StartAndStop(
                                      [&holder] {
                                          // A repeated start keeps the object that is already
                                          // registered for the events.
                                          if (!holder.executor)
                                              holder.executor = std::make_unique<TExternalOp>();
                                          if (auto* patterns = FindService<IProtocolPatterns>())
                                              patterns->AddPattern("*|GLOBALPROC|*");
                                          CheckProgram();
                                      },
                                      [&holder] { holder.executor.reset(); }));
}

} // namespace qx5
