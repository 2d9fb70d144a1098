/*
 * Starts child processes with chosen descriptors, signals and environment, waits for them or ends
 * them, and looks up other processes through /proc. The constructor of Process spawns the child,
 * Wait polls for its end and drains its output on the way, and the destructor hands a child not
 * yet reaped to CollectAbandoned, where a later start can collect it. Once exitCode_ is set, the
 * system may give pid_ to another process, so Terminate and Kill then send nothing. The functions
 * that take a process id poll /proc, because waitpid covers only the caller's own children.
 */
#include "platform/system/process.h"

#include "platform/error.h"
#include "platform/format.h"
#include "platform/scope_exit.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <spawn.h>
#include <sstream>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qx5 {

using namespace std::chrono_literals;

namespace {

constexpr std::size_t kMaxOutput = 1 << 20;

/// Children that outlived their Process object. Each start collects those that have ended since.
void CollectAbandoned(std::optional<int> another = std::nullopt) {
    static std::mutex mutex;
    static std::vector<int> abandoned;
    const std::lock_guard lock(mutex);
    if (another)
        abandoned.push_back(*another);
    // waitpid gives 0 while the child still runs. A reaped child and an error both take the entry
    // off the list, so that no id is waited for again after it may have been reused.
    std::erase_if(abandoned, [](int pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

// The result borrows the characters of `texts`, which must outlive it. The null at the end is what
// the exec functions expect.
std::vector<char*> Pointers(const std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (const std::string& text : texts)
        result.push_back(const_cast<char*>(text.c_str()));
    result.push_back(nullptr);
    return result;
}

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& additions) {
    std::vector<std::string> result = additions;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text = *entry;
        // The name keeps its "=", so that an added "PATHS=x" does not displace an inherited
        // "PATH=/bin".
        const std::string_view name = text.substr(0, text.find('=') + 1);
        if (std::ranges::none_of(additions, [&](const std::string& added) { return added.starts_with(name); }))
            result.emplace_back(text);
    }
    return result;
}

int Spawn(const CommandLine& command, const ProcessOptions& options, int outputFd) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    const ScopeExit cleanUp([&] {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    });
    // The child carries out the file actions in the order in which they are added. The output must
    // be duplicated before the descriptors above 2 are closed, as the pipe's own descriptor is
    // among those.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (outputFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, outputFd, STDERR_FILENO);
    }
    // Libraries open sockets without close-on-exec; a child must not keep our ports or locks.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    if (!options.workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.workingFolder.c_str());

    // A blocked or ignored signal would stay so across exec, and the child might then not react to
    // SIGTERM. It starts with nothing blocked and with default handling.
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.ownProcessGroup) {
        posix_spawnattr_setpgroup(&attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attributes, flags);

    const std::string program = command.empty() ? "" : command.front();
    const auto environment = EnvironmentWith(options.environment);
    pid_t pid = 0;
    // posix_spawnp returns its error code and does not report through errno, so the code is passed
    // to the exception.
    if (const int error = posix_spawnp(&pid, program.c_str(), &actions, &attributes, Pointers(command).data(),
                                       Pointers(environment).data()))
        throw EOSError(Format(Tr("Cannot start \"%s\""), program), error);
    return pid;
}

} // namespace

Process::Process(const CommandLine& command, const ProcessOptions& options) {
    CollectAbandoned();
    FileDescriptor writeEnd;
    if (options.captureOutput) {
        std::array<int, 2> ends{};
        if (pipe2(ends.data(), O_CLOEXEC) != 0)
            throw EOSError("pipe");
        outputPipe_ = FileDescriptor(ends[0]);
        writeEnd = FileDescriptor(ends[1]);
        // ReadOutput must not block when the pipe is empty, as Wait calls it between its checks
        // for the child's end.
        fcntl(outputPipe_.Get(), F_SETFL, O_NONBLOCK);
    }
    pid_ = Spawn(command, options, writeEnd.Get());
    groupLeader_ = options.ownProcessGroup;
}

Process::~Process() {
    if (!exitCode_)
        CollectAbandoned(pid_);
}

bool Process::Reap() {
    int status = 0;
    if (exitCode_)
        return true;
    const pid_t ended = waitpid(pid_, &status, WNOHANG);
    if (ended < 0)
        throw EOSError("waitpid");
    // A child ended by a signal gets 128 plus its number, as in a shell: SIGKILL, 9, gives 137.
    if (ended == pid_)
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return exitCode_.has_value();
}

void Process::ReadOutput() {
    std::vector<char> buffer(outputPipe_ ? 65536 : 0); // all that a pipe holds
    const ssize_t count = outputPipe_ ? read(outputPipe_.Get(), buffer.data(), buffer.size()) : -1;
    // A count of 0 means that no write end is open any more. Output beyond kMaxOutput is still
    // read but dropped, since a full pipe would block the child.
    if (count == 0)
        outputPipe_.Close();
    else if (count > 0)
        output_.append(buffer.data(), std::min(static_cast<std::size_t>(count), kMaxOutput - output_.size()));
}

std::optional<int> Process::Wait(std::chrono::milliseconds timeout, std::stop_token stop) {
    const auto start = std::chrono::steady_clock::now();
    // The pauses grow from 1 ms through 2, 4, 8 and 16 to 20 ms. Reap comes before the time check,
    // so a timeout of 0 still finds a child that has ended; a negative one sets no limit.
    for (auto pause = 1ms; !Reap(); pause = std::min(pause * 2, 20ms)) {
        if (timeout >= 0ms && std::chrono::steady_clock::now() - start >= timeout)
            break;
        if (WaitReadable(outputPipe_.Get(), pause, stop) == WaitResult::Stopped)
            break;
        ReadOutput();
    }
    // Picks up what the child wrote between the last read and its end.
    ReadOutput();
    return exitCode_;
}

void Process::Terminate() {
    if (!exitCode_)
        kill(pid_, SIGTERM);
}

void Process::Kill() {
    if (!exitCode_)
        kill(pid_, SIGKILL);
}

bool Process::KillGroup() {
    if (!groupLeader_) {
        Kill();
        return true;
    }
    // The group outlives its leader while any of its children run, so its id stays theirs.
    return kill(-pid_, SIGKILL) == 0 || errno == ESRCH;
}

ProcessResult RunProcess(const CommandLine& command, std::chrono::milliseconds timeout, std::stop_token stop,
                         ProcessOptions options) {
    options.captureOutput = true;
    Process process(command, options);
    const std::optional<int> exitCode = process.Wait(timeout, std::move(stop));
    // After the kill, the second Wait reaps the child and takes its last output. `exitCode` stays
    // empty, which tells the caller that the program did not end by itself in time.
    if (!exitCode) {
        process.Kill();
        process.Wait(1s);
    }
    return {exitCode, process.Output()};
}

// Splits at blanks and control characters outside double quotes. Within quotes, a doubled quote
// stands for one: "a""b" gives a"b, and "" alone gives an empty argument. Backslashes and single
// quotes are ordinary characters.
CommandLine SplitCommandLine(std::string_view text) {
    CommandLine arguments;
    bool inArgument = false;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!quoted && static_cast<unsigned char>(text[i]) <= ' ') {
            inArgument = false;
            continue;
        }
        if (!std::exchange(inArgument, true))
            arguments.emplace_back();
        if (text[i] != '"')
            arguments.back() += text[i];
        else if (quoted && text.substr(i + 1).starts_with('"'))
            arguments.back() += text[i++];
        else
            quoted = !quoted;
    }
    return arguments;
}

CommandLine Elevated(CommandLine command) {
    if (geteuid() != 0)
        command.insert(command.begin(), "pkexec");
    return command;
}

std::optional<Path> FindProgram(std::string_view name) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const Path candidate = Path(folder) / name;
        std::error_code ignored;
        // Folders can pass the X_OK test too, hence the check for a regular file.
        if (std::filesystem::is_regular_file(candidate, ignored) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

Path OwnExecutable() {
    // The link gains a remark once an update has replaced the program.
    constexpr std::string_view remark = " (deleted)";
    std::string target = std::filesystem::read_symlink("/proc/self/exe");
    if (target.ends_with(remark))
        target.resize(target.size() - remark.size());
    return target;
}

int OwnProcessId() {
    return getpid();
}

bool IsProcessRunning(int pid) {
    std::string status;
    std::getline(std::ifstream(Format("/proc/%d/stat", pid)), status);
    // The program name stands in parentheses and may itself contain ") ", so the last one is
    // sought. The state letter follows it; a zombie, Z, counts as ended.
    const auto nameEnd = status.rfind(") ");
    return nameEnd != std::string::npos && status[nameEnd + 2] != 'Z';
}

bool TerminateProcess(int pid, std::chrono::milliseconds timeout) {
    // kill would take 0 as the caller's own process group and a negative number as a group or,
    // with -1, as all processes it may signal.
    if (pid > 0)
        kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (IsProcessRunning(pid) && std::chrono::steady_clock::now() < deadline)
        SleepFor(20ms, {});
    return !IsProcessRunning(pid);
}

// Works as TerminateProcess does, but with a signal that the process cannot catch. The wait is
// still needed, because kill returns before the process is gone.
bool KillProcess(int pid, std::chrono::milliseconds timeout) {
    if (pid > 0)
        kill(pid, SIGKILL);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (IsProcessRunning(pid) && std::chrono::steady_clock::now() < deadline)
        SleepFor(20ms, {});
    return !IsProcessRunning(pid);
}

std::optional<CommandLine> ProcessCommandLine(int pid) {
    if (pid <= 0)
        return std::nullopt;
    std::ifstream file(Format("/proc/%d/cmdline", pid), std::ios::binary);
    if (!file)
        return std::nullopt;
    CommandLine arguments;
    for (std::string argument; std::getline(file, argument, '\0');)
        arguments.push_back(argument);
    if (arguments.empty())
        return std::nullopt; // a zombie, or a kernel thread
    return arguments;
}

std::optional<Path> ProcessExecutable(int pid) {
    std::error_code error;
    // The link cannot be read for a kernel thread, an ended process or, without the rights,
    // another user's process; each gives nullopt.
    Path target = std::filesystem::read_symlink(Format("/proc/%d/exe", pid), error);
    if (error)
        return std::nullopt;
    constexpr std::string_view remark = " (deleted)";
    std::string text = target.string();
    if (text.ends_with(remark))
        text.resize(text.size() - remark.size());
    return Path(text);
}

bool IsProgramRunning(std::string_view nameOrPath) {
    const auto same = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
    };
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        // Only the entries of /proc whose names are all digits are processes.
        if (pid.empty() || !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        std::optional<Path> program = ProcessExecutable(std::stoi(pid));
        if (!program) {
            // Another user's process shows its command line, though not its executable.
            const auto arguments = ProcessCommandLine(std::stoi(pid));
            if (!arguments || arguments->front().empty())
                continue;
            program = Path(arguments->front());
        }
        // A bare name matches the file name and a full path the whole path, in both cases without
        // regard to ASCII case.
        if (same(program->filename().string(), nameOrPath) || same(program->string(), nameOrPath))
            return true;
    }
    return false;
}

} // namespace qx5
