#include "transferlog/protocol_writer.h"

#include "platform/files.h"
#include "platform/system_info.h"

namespace qx5 {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr auto kSyncDelay = std::chrono::milliseconds(100);

const Path& WithFolder(const Path& file) {
    ForceDirectories(file.parent_path());
    return file;
}

} // namespace

TQXProtocolWriter::TQXProtocolWriter(const Path& file)
    : file_(WithFolder(file), FileMode::OpenAlways), thread_([this](const std::stop_token& stop) { Run(stop); }) {}

void TQXProtocolWriter::WriteLine(std::string_view line) {
    bool first = false;
    {
        const std::lock_guard lock(mutex_);
        first = waiting_.empty();
        waiting_.append(line).append(kLineEnd);
    }
    // The writer waits only while nothing waits to be written: once lines wait it has been told, and telling it of
    // every line made each request's lines wake it again, and take turns with it at the lock.
    if (first)
        changed_.notify_all();
}

void TQXProtocolWriter::Flush() {
    std::unique_lock lock(mutex_);
    ++flushes_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return waiting_.empty() && !writing_ && !unsynced_; });
}

void TQXProtocolWriter::Run(const std::stop_token& stop) {
    SetThreadName("QX5 - ProtocolWriter");
    // Lines are written as they come; the disk is asked to keep them once the first has waited kSyncDelay, so that a
    // busy session's many small batches cost one sync. The delay is real time, whatever clock a test has set.
    using Clock = std::chrono::steady_clock;
    bool dirty = false;
    Clock::time_point syncBy{};
    int flushesSeen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        const auto due = [&] { return !waiting_.empty() || flushes_ != flushesSeen; };
        const bool woken = dirty ? changed_.wait_until(lock, stop, syncBy, due) : changed_.wait(lock, stop, due);
        const bool stopping = !woken && stop.stop_requested();
        const Bytes lines = std::exchange(waiting_, {});
        const bool flushing = std::exchange(flushesSeen, flushes_) != flushes_;
        writing_ = true;
        lock.unlock();
        if (!lines.empty() && Append(lines) && !dirty) {
            dirty = true;
            syncBy = Clock::now() + kSyncDelay;
        }
        if (dirty && (flushing || stopping || Clock::now() >= syncBy)) {
            Sync();
            dirty = false;
        }
        lock.lock();
        writing_ = false;
        unsynced_ = dirty;
        changed_.notify_all();
        if (stopping && waiting_.empty())
            return;
    }
}

void TQXProtocolWriter::Sync() {
    try {
        file_.Sync();
    } catch (const Exception&) {
        // As with a write: the lines stand in the file, and a failure here cannot be logged.
    }
}

// Lines that the disk does not take are lost. That cannot be logged, as the error would be one more line.
bool TQXProtocolWriter::Append(BytesView lines) {
    std::optional<std::int64_t> size;
    try {
        size = file_.Size();
        file_.WriteAt(*size, lines);
        return true;
    } catch (const Exception&) {
        // Half a line would spoil the file for XML tools.
        std::error_code ignored;
        if (size)
            std::filesystem::resize_file(file_.FileName(), *size, ignored);
        return false;
    }
}

} // namespace qx5
