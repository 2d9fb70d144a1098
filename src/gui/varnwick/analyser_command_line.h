#pragma once

#include "platform/path.h"
#include "transferlog/analysis/protocol_files.h"

#include <optional>
#include <string>
#include <vector>

namespace qx5 {

/// What the analyser holds when a command line arrives.
struct CommandLineContext {
    Path currentFile; ///< none while nothing is loaded
    Path defaultProtocol;
    DateTime currentStart; ///< when the current protocol began
    const std::vector<analysis::TBackupItem>* backups = nullptr;
};

/// What a command line asks of the analyser ("loaddefault", "file:", "gpids:", "date:"), with the errors to tell
/// first. Read without a widget; the window carries it out.
struct CommandLinePlan {
    enum class Step {
        Default,    ///< no option: show what is loaded, or load the default protocol
        Show,       ///< nothing to load: show what is loaded
        Load,       ///< load `file`, and search for `ids` in it
        Loaded,     ///< `file` is loaded already: search for `ids`, or read on where there are none
        SearchOnly, ///< search for `ids` in what is loaded; its file is missing or the archive is loaded
    };
    Step step = Step::Default;
    Path file;
    std::string ids;
    bool byDate = false;               ///< the file was found by the date: it is added to what is loaded
    std::optional<std::size_t> backup; ///< the archive that the date lies in, which counts as loaded now
    bool currentOnAdd = false;         ///< the date lies in the current protocol, added as the current file
    std::vector<std::string> errors;
};

CommandLinePlan PlanCommandLine(const std::string& text, const CommandLineContext& context);

/// The first option of a command line that the analyser does not know, as an option is written ("-h"); none when it
/// knows them all.
std::optional<std::string> FirstUnknownAnalyserOption(const std::string& text);

} // namespace qx5
