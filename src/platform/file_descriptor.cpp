/*
 * Waits on descriptors and sleeps so that a stop token can end either early, and manages the
 * closing of owned descriptors. A wait polls the caller's descriptor together with an event
 * descriptor that the stop callback signals.
 */
#include "platform/file_descriptor.h"

#include "platform/error.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace qx5 {

namespace {

WaitResult Wait(int fd, short events, std::chrono::milliseconds timeout, const std::stop_token& stop) {
    using namespace std::chrono;
    // Without a possible stop this stays -1, an entry that `poll` ignores.
    const FileDescriptor stopEvent(stop.stop_possible() ? eventfd(0, EFD_CLOEXEC) : -1);
    if (stop.stop_possible() && !stopEvent)
        throw EOSError("eventfd");
    // Declared after `stopEvent`, so it is unregistered before that descriptor closes. If the stop
    // came earlier, it runs at once and the first `poll` returns.
    const std::stop_callback onStop(stop, [&] { eventfd_write(stopEvent.Get(), 1); });
    const auto start = steady_clock::now();
    for (;;) {
        // Computed anew each round, so that interrupting signals do not lengthen the wait.
        const auto left = timeout - duration_cast<milliseconds>(steady_clock::now() - start);
        const int limit =
            timeout.count() < 0 ? -1 : static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT_MAX));
        std::array<pollfd, 2> watched{{{fd, events, 0}, {stopEvent.Get(), POLLIN, 0}}};
        const int ready = poll(watched.data(), watched.size(), limit);
        // A stop wins when both are ready. Errors and hang-ups count as ready; the caller's next
        // read or write meets them.
        if (ready > 0)
            return watched[1].revents != 0 ? WaitResult::Stopped : WaitResult::Ready;
        if (ready == 0)
            return WaitResult::TimedOut;
        if (errno != EINTR)
            throw EOSError("poll");
    }
}

} // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.Release();
    }
    return *this;
}

void FileDescriptor::Close() noexcept {
    // Lets a descriptor be destroyed between a failed call and the throw that reads `errno`.
    const int error = errno;
    if (fd_ >= 0)
        close(Release());
    errno = error;
}

WaitResult WaitReadable(int fd, std::chrono::milliseconds timeout, std::stop_token stop) {
    return Wait(fd, POLLIN, timeout, stop);
}

WaitResult WaitWritable(int fd, std::chrono::milliseconds timeout, std::stop_token stop) {
    return Wait(fd, POLLOUT, timeout, stop);
}

bool SleepFor(std::chrono::milliseconds duration, std::stop_token stop) {
    // Without a descriptor: a listener that backs off because descriptors ran out must still be able to sleep.
    std::mutex mutex;
    // Nobody notifies it and the predicate stays false, so only the time or a stop ends the wait.
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    if (duration.count() < 0)
        never.wait(lock, stop, [] { return false; });
    else
        never.wait_for(lock, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

} // namespace qx5
