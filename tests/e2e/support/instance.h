#pragma once

#include "platform/file_descriptor.h"
#include "platform/system/process.h"
#include "support/files.h"

namespace qx5::test {

/// The real `qx5 -WinSrvc` without a display, on a data root and a loopback address of its own.
/// It stands in for the service manager, and so learns when the program is ready.
class Instance {
public:
    /// A root that is not given is a temporary one. A given one may have been prepared with `CoreServices`.
    explicit Instance(const Path& root = {});
    ~Instance() { Kill(); }

    const Path& Root() const { return root_; }
    const std::string& Address() const { return address_; }
    int ProcessId() const { return process_->Id(); }

    /// True once the start has finished, listeners and trust lists included; false when it ends first. `environment`
    /// adds variables ("NAME=value") to the program's.
    [[nodiscard]] bool Start(const CommandLine& arguments = {}, const std::vector<std::string>& environment = {});
    /// Sends SIGTERM, unless the program has ended, and gives its exit code; -1 when it does not end.
    int Stop();
    void Kill();
    /// Waits for the program to end by itself, as at a kill point (`platform/system/kill_point.h`); false when it goes
    /// on past `timeout`.
    [[nodiscard]] bool Ends(std::chrono::milliseconds timeout);

    /// What the last start has written to standard output and error.
    std::string Output() const;
    /// That output and the crash report of the data root, if there is one: what a failed stop is judged by.
    std::string OutputAndCrashReport() const;

private:
    TempDir scratch_;
    Path root_;
    std::string address_;
    FileDescriptor notifications_;
    std::optional<Process> process_;
};

/// The program under test.
Path ProgramFile();

/// The text of the warning that the first start of an installation without an own TLS certificate gives.
inline constexpr const char* kNoOwnTlsCertificate = "No own certificate specified for TLS authentication.";

/// `output` without the line of that warning, so that a test can look for other problems.
std::string WithoutNoOwnTlsCertificate(const std::string& output);

} // namespace qx5::test
