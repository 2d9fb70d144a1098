#pragma once

#include <chrono>
#include <stop_token>
#include <utility>

namespace qx5 {

/// Owns an open file, pipe or socket.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    ~FileDescriptor() { Close(); }

    explicit operator bool() const { return fd_ >= 0; }
    int Get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }
    /// Leaves `errno` as it is.
    void Close() noexcept;

private:
    int fd_ = -1;
};

enum class WaitResult { Ready, TimedOut, Stopped };

/// As a time-out: no limit.
inline constexpr std::chrono::milliseconds kWaitForever{-1};

/// Wait until reading (or writing) would not block, which includes a closed or failed peer.
WaitResult WaitReadable(int fd, std::chrono::milliseconds timeout, std::stop_token stop = {});
WaitResult WaitWritable(int fd, std::chrono::milliseconds timeout, std::stop_token stop = {});

/// Sleeps in real time; false when `stop` ended the sleep.
bool SleepFor(std::chrono::milliseconds duration, std::stop_token stop);

} // namespace qx5
