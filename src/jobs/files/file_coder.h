#pragma once

#include "common/transfer/transport.h"
#include "foundation/buffered_streams.h"

#include <memory>

namespace qx5 {

/// What a session has negotiated, and what its partner has set.
struct FileCoderOptions {
    TOdetFileFormat defaultFormat = TOdetFileFormat::offUnstructured;
    std::size_t bufferSize = 2048;
    std::size_t maxRecordSize = 0; ///< without one, records are sent as unstructured data
    bool compression = false;      ///< for the formats U and T only
    bool ebcdic = false;           ///< lines end with 0x25
};

/// Cuts an outgoing file into DATA exchange buffers of subrecords (RFC 5024, 7).
class TFileCoder {
public:
    explicit TFileCoder(const FileCoderOptions& options);

    /// A received name as a local one: characters that file systems refuse become "_". It may still be one that no
    /// payload can have (see `IsUsableFileName`), and then needs `GetNextFileName`.
    static std::string CheckFileName(std::string_view name);
    /// False for the empty name and the system's own names. Case does not count.
    static bool IsUsableFileName(std::string_view name);
    /// The name with the next running number, and usable.
    static std::string GetNextFileName(std::string_view name);

    /// Begins a file of `size` bytes at byte `start`, which `recordCount` records precede. The file must outlive the
    /// reading.
    void StartRead(Stream& file, TOdetFileFormat format, std::int64_t recordCount, std::int64_t start,
                   std::int64_t size);
    /// The same, with buffer compression if the session has it.
    void StartCompRead(Stream& file, TOdetFileFormat format, std::int64_t start, std::int64_t size);

    bool Complete() const { return actFileSize_ >= readFileSize_; }
    /// The next buffer, from its "D" on, valid until the next call. Throws when the file fails or ends too soon.
    BytesView FillDataBlock();

    /// The data delivered so far, counted from the file's start, without the line ends that were dropped.
    std::int64_t ActFileSize() const { return actFileSize_; }
    std::int64_t FileRecCount() const { return recordCount_; }

private:
    void PutPlain();
    void PutRecordPiece();
    /// Compressed subrecords until the buffer is full or the file ends.
    void PutCompressed();
    void SkipLineEnd();
    char LineEnd() const { return options_.ebcdic ? '\x25' : '\n'; }
    std::size_t Room() const { return options_.bufferSize - used_ - 1; }
    BytesView Peek(std::size_t count);
    void PutSubrecord(std::size_t count, BytesView data, int flags = 0);
    /// Appends to the buffer, which has room for a whole one.
    void Put(char header, const char* data, std::size_t count);
    void MarkEndOfRecord();

    const FileCoderOptions options_;
    std::optional<TBufferedReadStream> input_;
    TOdetFileFormat format_ = TOdetFileFormat::offUnstructured;
    bool compressing_ = false;
    std::int64_t readFileSize_ = 0;
    std::int64_t actFileSize_ = 0;
    std::int64_t recordCount_ = 0;
    std::size_t leftInRecord_ = 0;
    std::unique_ptr<char[]> block_; ///< room for a buffer, of which `used_` bytes are coded
    std::size_t used_ = 0;
    std::size_t lastHeader_ = 0;
};

} // namespace qx5
