#include "transferlog/protocol_writer.h"

#include "platform/files.h"
#include "platform/system_info.h"

namespace qx5 {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

const Path& WithFolder(const Path& file) {
    ForceDirectories(file.parent_path());
    return file;
}

} // namespace

TQXProtocolWriter::TQXProtocolWriter(const Path& file)
    : file_(WithFolder(file), FileMode::OpenAlways), thread_([this](const std::stop_token& stop) { Run(stop); }) {}

void TQXProtocolWriter::WriteLine(std::string_view line) {
    const std::lock_guard lock(mutex_);
    waiting_.append(line).append(kLineEnd);
    changed_.notify_all();
}

void TQXProtocolWriter::Flush() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return waiting_.empty() && !writing_; });
}

void TQXProtocolWriter::Run(const std::stop_token& stop) {
    SetThreadName("QX5 - ProtocolWriter");
    std::unique_lock lock(mutex_);
    while (changed_.wait(lock, stop, [this] { return !waiting_.empty(); })) {
        const Bytes lines = std::exchange(waiting_, {});
        writing_ = true;
        lock.unlock();
        Append(lines);
        lock.lock();
        writing_ = false;
        changed_.notify_all();
    }
}

// Lines that the disk does not take are lost. That cannot be logged, as the error would be one more line.
void TQXProtocolWriter::Append(BytesView lines) {
    std::optional<std::int64_t> size;
    try {
        size = file_.Size();
        file_.WriteAt(*size, lines);
        file_.Sync();
    } catch (const Exception&) {
        // Half a line would spoil the file for XML tools.
        std::error_code ignored;
        if (size)
            std::filesystem::resize_file(file_.FileName(), *size, ignored);
    }
}

} // namespace qx5
