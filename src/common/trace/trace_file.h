#pragma once

#include "platform/file_stream.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace qx5 {

/// The trace of one connection, for any thread. It grows in a temporary file and joins the merged trace of its kind
/// when it ends, so that connections do not interleave. It never throws: a trace must not break a transfer.
class TraceFile {
public:
    /// Writes "NAMEn.tmp" beside `merged`, which is "NAME.txt". `mergeLock` is shared by all who append to that.
    TraceFile(Path merged, std::shared_ptr<std::mutex> mergeLock);
    ~TraceFile();
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    /// "[time] LAYER > text", with the text's further lines and the non-empty `details` indented below it.
    void Write(std::string_view layer, std::string_view text, const std::vector<std::string>& details = {});
    /// More details for the last entry.
    void WriteDetails(const std::vector<std::string>& details);

private:
    void Append(std::string text, const std::vector<std::string>& details);
    void Open();
    void Merge();

    const Path merged_;
    const std::shared_ptr<std::mutex> mergeLock_;
    std::mutex mutex_;
    std::optional<TFileStreamEx> file_;
    std::string indent_;
    std::string failure_; ///< once set, nothing more is written
};

/// The bytes in hexadecimal, `perLine` to a line.
std::vector<std::string> HexLines(BytesView data, std::size_t perLine);

} // namespace qx5
