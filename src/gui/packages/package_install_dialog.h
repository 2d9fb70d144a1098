#pragma once

#include "common/dialogs/dialog_back.h"
#include "packages/package.h"
#include "platform/system/process.h"

#include <functional>
#include <memory>

namespace qx5 {

/// What a program update needs of the running program; the program that hosts the screens provides it.
class IProgramUpdateHost {
public:
    virtual ~IProgramUpdateHost() = default;
    /// Runs the program's elevated task, which installs the update with raised rights, and gives its exit code.
    virtual int RunElevatedUpdate() = 0;
    /// The program ends for the update: the service must not be started when it closes.
    virtual void SetServiceStartOverride() = 0;
    virtual bool ServiceRunning() = 0;
    virtual void StopService() = 0;
    /// How to start the tools and restarter program with `arguments`.
    virtual CommandLine RestarterCommand(const CommandLine& arguments) = 0;
};

/// The elevated task's exit code that means: the update was handed over, and the program is to close.
inline constexpr int kUpdateHandedOver = 1;

/// Imports and installs packages by hand, and carries out the main program's part of a program update.
class TfmPackageInstallDialog {
public:
    /// Gives 0 when the file does not load (after a message), else the dialog's modal result.
    static int ImportPackage(const Path& file);
    static int InstallPackage(const Guid& guid);
    /// A data backup and, unless `backupOnly`, the restarter package brought up to date and the tools program
    /// started with the update. mrOk when the program is to close (or the backup was made).
    static int BackupAndInstallUpdate(bool backupOnly, const std::string& updateTo, bool restartElevated);
    /// The elevated task: the restarter update and the hand-over, without a backup.
    static int InstallUpdate(const CommandLine& parameters);
};

} // namespace qx5
