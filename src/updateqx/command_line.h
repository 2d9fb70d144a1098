#pragma once

#include "updateqx/import_run.h"

#include <optional>
#include <string>
#include <vector>

namespace qx5 {

// The exit codes of the importer, for the programs that start it.
inline constexpr int kExitUpdateFailed = 1; ///< a step failed; the data is not up to date
/// Nothing was done: the main program runs, or the command line, or the folder it names, was refused.
inline constexpr int kExitRefused = 2;
inline constexpr int kExitNothingDone = 3; ///< the window was closed before a run

/// What the importer's command line asks for. Its words are compared as they stand.
struct UpdaterCommandLine {
    bool onlyUpdate = false;                  ///< "ONLYUPDATE": the updates, no import
    bool autoUpdate = false;                  ///< "AUTOUPDATE": the updates at once, unattended
    std::optional<std::string> language;      ///< "lang=de"
    bool console = false;                     ///< "-console": without a window
    ImportSource import = ImportSource::None; ///< "-import v2|v3|v4", without a window
    std::optional<Path> source;               ///< "-source DIR": the older installation's folder
};

/// Throws for an unknown generation or a missing folder after "-import" or "-source".
UpdaterCommandLine ParseUpdaterCommandLine(const std::vector<std::string>& arguments);
/// The language that "lang=xx" asks for, read before anything else so that every message is in it.
std::optional<std::string> LanguageArgument(const std::vector<std::string>& arguments);

/// Whether the importer runs in a window: not with "-console", and not without a display when it runs unattended
/// ("AUTOUPDATE", as the tools program starts it).
bool WantsWindow(const std::vector<std::string>& arguments, bool displayPresent);

} // namespace qx5
