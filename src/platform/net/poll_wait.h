#pragma once

#include "platform/file_descriptor.h"

#include <chrono>
#include <span>

namespace qx5 {

/// A descriptor that a thread waits on beside its sockets, and any thread signals.
class WakeEvent {
public:
    WakeEvent();
    int Fd() const { return fd_.Get(); }
    void Signal();
    /// Takes the signals given so far; true when there were any.
    bool Clear();

private:
    FileDescriptor fd_;
};

/// One descriptor of a wait: what is wanted, and afterwards what came.
struct PollEntry {
    int fd = -1;
    bool read = false;
    bool write = false;
    bool readable = false; ///< data, a call, or the peer's end
    bool writable = false;
    bool failed = false; ///< an error or a hang-up
};

/// Waits until one entry is ready or the time is out; a negative time waits without limit.
void PollFor(std::span<PollEntry> entries, std::chrono::milliseconds timeout);

/// A `PollFor` for a thread that has just written to a peer and waits for its answer. Waking a thread that sleeps in
/// `poll` costs tens of microseconds on a virtual machine, more than a peer on the same host or next to it takes to
/// answer, and a protocol that waits for an answer after each window of data pays it twice for each. So while
/// answers come within `kLook`, the wait first looks that long without sleeping. Two answers in a row that take
/// longer, from a peer further away or one that is busy, make the next wait sleep at once, until an answer comes
/// within `kLook` again: a slow peer costs no processor time, and a protocol whose quick answers take turns with slow
/// ones (an offer's answer with that of a file's end, which waits for the peer's disk) still finds the quick ones
/// by looking. It looks only while it is the program's only one: it pays for a line with one fast partner, while
/// several lines at once are better left the processors, each its fair share. For one thread.
class AnswerWait {
public:
    /// How long it looks without sleeping: more than a peer on the same host takes from its wake-up to its answer.
    static constexpr std::chrono::microseconds kLook{200};

    AnswerWait();
    ~AnswerWait();
    AnswerWait(const AnswerWait&) = delete;
    AnswerWait& operator=(const AnswerWait&) = delete;

    /// As `PollFor`; `answerDue` when something was written since the last wait, so that an answer is to come.
    void Wait(std::span<PollEntry> entries, std::chrono::milliseconds timeout, bool answerDue);
    /// One of the last two answers came within `kLook`, or fewer than two answers have been waited for yet: the next
    /// wait looks first.
    bool AnswersQuickly() const { return quickLast_ || quickBefore_; }

private:
    /// Notes whether the answer just waited for came within `kLook`.
    void Learn(bool quick);

    bool quickLast_ = true;
    bool quickBefore_ = true;
};

} // namespace qx5
