/*
 * Waits on descriptors with poll, among them an eventfd that other threads can signal. PollFor
 * waits once; AnswerWait may first poll without sleeping, guided by how fast the last two answers
 * came and by a program-wide count of AnswerWait objects.
 */
#include "platform/net/poll_wait.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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
    // A full counter makes this write fail without blocking, and the descriptor is readable then
    // anyway, so the result does not matter.
    [[maybe_unused]] const auto written = ::write(fd_.Get(), &one, sizeof one);
}

bool WakeEvent::Clear() {
    std::uint64_t count = 0;
    // One read takes the whole counter and sets it to zero: after three signals the first call
    // gives true, the next false.
    return ::read(fd_.Get(), &count, sizeof count) == sizeof count && count > 0;
}

namespace {

std::vector<pollfd> Wanted(std::span<const PollEntry> entries) {
    std::vector<pollfd> fds;
    fds.reserve(entries.size());
    for (const PollEntry& entry : entries)
        fds.push_back({entry.fd, static_cast<short>((entry.read ? POLLIN : 0) | (entry.write ? POLLOUT : 0)), 0});
    return fds;
}

/// Waits in `poll` and notes what came; true when an entry is ready.
bool Poll(std::vector<pollfd>& fds, std::span<PollEntry> entries, std::chrono::milliseconds timeout) {
    const int limit = timeout.count() < 0 ? -1 : static_cast<int>(std::min<long long>(timeout.count(), 1 << 30));
    const int ready = ::poll(fds.data(), fds.size(), limit);
    // A failed poll, also one broken off by a signal, leaves no entry ready, which looks to the
    // caller like time running out.
    if (ready < 0) {
        for (pollfd& fd : fds)
            fd.revents = 0;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].readable = fds[i].revents & (POLLIN | POLLHUP | POLLERR);
        entries[i].writable = fds[i].revents & POLLOUT;
        entries[i].failed = fds[i].revents & (POLLERR | POLLHUP | POLLNVAL);
    }
    return ready > 0;
}

} // namespace

void PollFor(std::span<PollEntry> entries, std::chrono::milliseconds timeout) {
    std::vector<pollfd> fds = Wanted(entries);
    Poll(fds, entries, timeout);
}

namespace {
std::atomic<int> waits = 0; ///< the answer waits of the program
} // namespace

AnswerWait::AnswerWait() {
    ++waits;
}

AnswerWait::~AnswerWait() {
    --waits;
}

void AnswerWait::Wait(std::span<PollEntry> entries, std::chrono::milliseconds timeout, bool answerDue) {
    std::vector<pollfd> fds = Wanted(entries);
    // Without an answer due, or with no time to wait, the outcome says nothing about the peer and
    // is not learned.
    if (!answerDue || timeout.count() == 0) {
        Poll(fds, entries, timeout);
        return;
    }
    // The machine's own clock, not the program's: this is time spent on the processor, not a deadline.
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + kLook;
    if (AnswersQuickly() && waits == 1) {
        do {
            if (Poll(fds, entries, std::chrono::milliseconds(0)))
                return Learn(true);
        } while (Clock::now() < until);
    }
    const bool answered = Poll(fds, entries, timeout);
    // A wait that runs out counts as slow, like an answer after more than 200 microseconds.
    Learn(answered && Clock::now() <= until);
}

void AnswerWait::Learn(bool quick) {
    quickBefore_ = quickLast_;
    quickLast_ = quick;
}

} // namespace qx5
