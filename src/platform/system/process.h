#pragma once

#include "platform/file_descriptor.h"
#include "platform/path.h"

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace qx5 {

/// A program and its arguments. No shell ever sees them; a program name without "/" is looked up in PATH.
using CommandLine = std::vector<std::string>;

struct ProcessOptions {
    Path workingFolder = {};                   ///< empty: ours
    std::vector<std::string> environment = {}; ///< "NAME=value", added to ours
    bool captureOutput = false;                ///< collect standard output and error, up to 1 MiB
    bool ownProcessGroup = false;              ///< leads a process group of its own, which `KillGroup` ends
};

/// A started program. One that still runs when this object ends goes on running.
class Process {
public:
    /// Throws EOSError when the program cannot be started.
    explicit Process(const CommandLine& command, const ProcessOptions& options = {});
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process();

    int Id() const { return pid_; }
    /// The exit code (128 + the signal for a killed program); none when it still runs.
    std::optional<int> Wait(std::chrono::milliseconds timeout = kWaitForever, std::stop_token stop = {});
    /// Asks the program to end.
    void Terminate();
    void Kill();
    /// Kills the program and whatever it started, when it leads a process group of its own; false when that failed.
    bool KillGroup();
    /// What was captured during the waits so far.
    const std::string& Output() const { return output_; }

private:
    bool Reap();
    void ReadOutput();

    int pid_ = 0;
    bool groupLeader_ = false;
    std::optional<int> exitCode_;
    FileDescriptor outputPipe_;
    std::string output_;
};

struct ProcessResult {
    std::optional<int> exitCode; ///< none: killed at the time-out or on `stop`
    std::string output;
};

/// Runs a program to its end and collects its output.
ProcessResult RunProcess(const CommandLine& command, std::chrono::milliseconds timeout = kWaitForever,
                         std::stop_token stop = {}, ProcessOptions options = {});

/// Cuts an operator's command text into arguments at blanks. Double quotes group, and doubled within quotes stand
/// for one; backslashes are ordinary. Fill in values from outside after cutting, never before.
CommandLine SplitCommandLine(std::string_view text);

/// `command` run through pkexec, unless this process has raised rights already.
CommandLine Elevated(CommandLine command);

std::optional<Path> FindProgram(std::string_view name);
Path OwnExecutable();
int OwnProcessId();
bool IsProcessRunning(int pid);
/// Asks any process to end, and waits for it; false when it still runs after `timeout`.
bool TerminateProcess(int pid, std::chrono::milliseconds timeout);
/// Ends a process at once (SIGKILL), and waits for it; false when it still runs after `timeout`.
bool KillProcess(int pid, std::chrono::milliseconds timeout);
/// The arguments a running process was started with, its program first; none when it has ended or is not ours to see.
std::optional<CommandLine> ProcessCommandLine(int pid);
/// The executable of a running process; none when it has ended or is not ours to see.
std::optional<Path> ProcessExecutable(int pid);
/// Whether a process runs whose executable's file name, or whole path, is `nameOrPath`, compared without case.
bool IsProgramRunning(std::string_view nameOrPath);

} // namespace qx5
