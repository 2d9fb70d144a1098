#pragma once

#include "platform/system/process.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx5 {

/// What the tools program was started for. The order is kept: the names appear in error texts.
enum class TRestartMode {
    rmManual,        ///< the choice page: restore a data backup, roll back, or install an update package
    rmRestart,       ///< start the main program once it has closed
    rmInstallUpdate, ///< install an update package, then start the main program
    rmRollback,      ///< roll back to an earlier version, chosen on the choice page
    rmKill,          ///< wait up to 60 seconds for the main program to close, then end it
    rmRestore,       ///< restore a data backup, chosen on the choice page
    rmDataUpdate,    ///< run the data updater, then start the main program
};

std::string_view RestartModeName(TRestartMode mode);

/// The command line of the tools program, as the main program writes it.
struct StartOptions {
    TRestartMode mode = TRestartMode::rmManual;
    bool dataUpdate = false;
    /// Start the main program directly rather than as the desktop user.
    bool restartElevated = false;
    int killPid = 0;
    /// The package of "pack=", or empty for the waiting update of "update".
    std::optional<std::string> packageFile;
    std::string language;
    /// The words and names that are none of the above, which change nothing: a typing error, most likely.
    std::vector<std::string> ignored;
};

/// Reads the parameters: each word is compared without case; a value is what follows the first "=", unchanged.
/// A later mode word overrides an earlier one, except after "rollback", "restore" and "pack=".
StartOptions GetStartMode(const CommandLine& parameters);

} // namespace qx5
