#pragma once

#include "platform/file_descriptor.h"
#include "platform/path.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace qx5 {

/// An exclusive lock on a file, held while this object lives. The system releases it when the process dies.
class LockFile {
public:
    /// None when somebody else holds the lock. Throws when the file cannot be created.
    static std::optional<LockFile> TryLock(const Path& file);
    /// The process that holds the lock, if any (0 when it has not told its id yet). Does not disturb the lock.
    static std::optional<int> Holder(const Path& file);

private:
    explicit LockFile(FileDescriptor fd) : fd_(std::move(fd)) {}

    FileDescriptor fd_;
};

/// Answers short requests from other processes of the same user, such as a second start of the program.
/// Whoever creates it must hold the instance's LockFile: a socket file left by a crash is replaced.
class LocalServer {
public:
    /// Gives the reply to a request. Runs on the server's own thread.
    using Handler = std::function<std::string(const std::string& request)>;

    LocalServer(Path socketFile, Handler handler);
    ~LocalServer();

private:
    void Serve(const std::stop_token& stop) const;

    Path file_;
    Handler handler_;
    FileDescriptor listener_;
    std::jthread thread_;
};

/// Sends a request of up to 64 KiB to a LocalServer; none when nobody answers in time.
std::optional<std::string> SendLocalRequest(const Path& socketFile, std::string_view request,
                                            std::chrono::milliseconds timeout = std::chrono::seconds(5));

} // namespace qx5
