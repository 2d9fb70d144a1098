#pragma once

#include "filterengine/model/filter_object.h"

#include <stop_token>
#include <string>
#include <vector>

namespace qx5 {

/// One run of a partner script.
struct ScriptRequest {
    std::string scriptKey;
    std::string partnerKey; ///< empty for a timer script
    std::string fileName;   ///< the run's file: outbound scripts get it as FILENAME
    bool debug = false;     ///< in a terminal window of its own, from the script screen
    bool ignoreActive = false;
};

/// Writes the script and its parameter file into the private script folder, fills their placeholders and runs the
/// script with /bin/sh, in a process group of its own, without input, under the time limit "Odette|EPS|Timeout".
/// The script's exit code does not count; a script that had to be killed at the time limit fails.
/// Everything is logged in the current operation.
TFilterResult ExecuteScript(const ScriptRequest& request, std::stop_token stop = {});

/// The folder of the scripts' temporary files, which only we may read.
Path ScriptFolder();
/// Deletes the scripts' temporary files that are older than a quarter of an hour.
void CleanUpScriptFolder();

} // namespace qx5
