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
    /// Takes the signals given so far.
    void Clear();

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

} // namespace qx5
