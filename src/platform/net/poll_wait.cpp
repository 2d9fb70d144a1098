#include "platform/net/poll_wait.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <vector>

namespace qx5 {

WakeEvent::WakeEvent() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (!fd_)
        throw std::system_error(errno, std::generic_category(), "eventfd");
}

void WakeEvent::Signal() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(fd_.Get(), &one, sizeof one);
}

void WakeEvent::Clear() {
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(fd_.Get(), &count, sizeof count);
}

void PollFor(std::span<PollEntry> entries, std::chrono::milliseconds timeout) {
    std::vector<pollfd> fds;
    fds.reserve(entries.size());
    for (const PollEntry& entry : entries)
        fds.push_back({entry.fd, static_cast<short>((entry.read ? POLLIN : 0) | (entry.write ? POLLOUT : 0)), 0});
    const int limit = timeout.count() < 0 ? -1 : static_cast<int>(std::min<long long>(timeout.count(), 1 << 30));
    if (::poll(fds.data(), fds.size(), limit) < 0) {
        for (pollfd& fd : fds)
            fd.revents = 0;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].readable = fds[i].revents & (POLLIN | POLLHUP | POLLERR);
        entries[i].writable = fds[i].revents & POLLOUT;
        entries[i].failed = fds[i].revents & (POLLERR | POLLHUP | POLLNVAL);
    }
}

} // namespace qx5
