#pragma once

#include "platform/date_time.h"
#include "platform/error.h"
#include "platform/stream.h"

#include <functional>
#include <memory>
#include <optional>

namespace qx5 {

/// Compressed data that is damaged or cut short.
class ECompressionError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

enum class CompressionFormat {
    Zlib, ///< RFC 1950
    Gzip, ///< RFC 1952
    Raw,  ///< RFC 1951
    Auto, ///< for reading: zlib or gzip
};

/// The optional fields of a gzip member. A name that was read comes from outside.
struct GzipHeader {
    Bytes fileName;
    Bytes comment;
    std::optional<SystemTime> modified;
    int operatingSystem = 3; ///< 0 for FAT, 3 for Unix; only written
};

/// Compresses what is written to it into `output`. The data is complete only after `Finish`.
class DeflateSink final : public Sink {
public:
    DeflateSink(Sink& output, CompressionFormat format, GzipHeader header = {});
    ~DeflateSink() override;

    void Write(BytesView data) override;
    void Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

/// Gives the decompressed data of `input`. Gzip members that follow each other read as one.
class InflateSource final : public Source {
public:
    explicit InflateSource(Source& input, CompressionFormat format = CompressionFormat::Auto);
    ~InflateSource() override;

    std::size_t ReadSome(std::span<char> buffer) override;
    /// The header of the first gzip member; known after the first read.
    GzipHeader Header() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

/// Compresses all of `input`, from its start. `onProgress` gets the bytes read so far, and may throw to cancel.
void ZCompressStreamGEx(Stream& input, Sink& output, CompressionFormat format, const GzipHeader& header = {},
                        const std::function<void(std::int64_t)>& onProgress = {});

std::uint32_t Crc32(BytesView data, std::uint32_t soFar = 0);

} // namespace qx5
