/*
 * Wraps zlib in two adapters: DeflateSink compresses what is written to it and passes the result
 * on, and InflateSource unpacks its input as it is read. Each keeps its zlib stream in a State on
 * the heap, whose address stays fixed, because zlib holds pointers to the stream and its header.
 * Compressed data may wait inside zlib until Finish, so the output is complete only after that
 * call.
 */
#include "platform/compression.h"

#include "platform/format.h"

#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <array>

namespace qx5 {
namespace {

constexpr int kMemoryLevel = 8;

// MAX_WBITS is 15, and zlib takes the container from the number: 15 is zlib, 31 gzip, -15 bare
// deflate data, and 47 detects zlib or gzip, for inflating only.
int WindowBits(CompressionFormat format) {
    switch (format) {
    case CompressionFormat::Zlib: return MAX_WBITS;
    case CompressionFormat::Gzip: return MAX_WBITS + 16;
    case CompressionFormat::Raw: return -MAX_WBITS;
    case CompressionFormat::Auto: return MAX_WBITS + 32;
    }
    return MAX_WBITS;
}

Bytef* Raw(char* data) {
    return reinterpret_cast<Bytef*>(data);
}

[[noreturn]] void Fail(const char* reason) {
    throw ECompressionError(Format(Tr("Compression error: %s"), reason));
}

void Check(int result, const z_stream& stream) {
    // Z_BUF_ERROR only means that a call could make no progress; Run meets it in normal use and
    // ReadSome judges it itself. A stream that needs a preset dictionary throws here.
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
        Fail(stream.msg ? stream.msg : zError(result));
}

} // namespace

struct DeflateSink::State {
    ~State() { deflateEnd(&stream); }

    void Run(BytesView data, int flush) {
        stream.next_in = reinterpret_cast<const Bytef*>(data.data());
        stream.avail_in = static_cast<uInt>(data.size());
        do {
            stream.next_out = Raw(block.data());
            stream.avail_out = static_cast<uInt>(block.size());
            Check(deflate(&stream, flush), stream);
            if (stream.avail_out < block.size())
                output.Write({block.data(), block.size() - stream.avail_out});
        } while (stream.avail_out == 0);
    }

    Sink& output;
    GzipHeader fields;
    z_stream stream{};
    gz_header header{};
    Bytes block = Bytes(kStreamBlockSize, '\0');
};

DeflateSink::DeflateSink(Sink& output, CompressionFormat format, GzipHeader header)
    : state_(std::make_unique<State>(output, std::move(header))) {
    State& s = *state_;
    Check(deflateInit2(&s.stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, WindowBits(format), kMemoryLevel,
                       Z_DEFAULT_STRATEGY),
          s.stream);
    if (format != CompressionFormat::Gzip)
        return;
    s.header.os = s.fields.operatingSystem;
    s.header.name = s.fields.fileName.empty() ? nullptr : Raw(s.fields.fileName.data());
    s.header.comment = s.fields.comment.empty() ? nullptr : Raw(s.fields.comment.data());
    // An absent time compares as less than any other, so it leaves the field at 0, which in gzip
    // means no time, as does one at or before the epoch.
    if (s.fields.modified > SystemTime())
        s.header.time = static_cast<uLong>(std::chrono::system_clock::to_time_t(*s.fields.modified));
    Check(deflateSetHeader(&s.stream, &s.header), s.stream);
}

DeflateSink::~DeflateSink() = default;

void DeflateSink::Write(BytesView data) {
    for (std::size_t done = 0; done < data.size(); done += kStreamBlockSize)
        state_->Run(data.substr(done, kStreamBlockSize), Z_NO_FLUSH);
}

void DeflateSink::Finish() {
    state_->Run({}, Z_FINISH);
}

struct InflateSource::State {
    ~State() { inflateEnd(&stream); }

    bool HasInput() {
        if (stream.avail_in == 0) {
            stream.avail_in = static_cast<uInt>(input.ReadSome(block));
            stream.next_in = Raw(block.data());
        }
        return stream.avail_in > 0;
    }

    /// Whatever follows the data and is no further gzip member, such as the filling of a record, is ignored.
    bool StartNextMember() {
        // zlib sets `done` to 1 only after a complete gzip header. The reset detaches `header`, so
        // Header keeps describing the first member, and `done` stays 1 for the members after it.
        const bool isGzip = header.done == 1;
        return isGzip && HasInput() && *stream.next_in == 0x1F && inflateReset(&stream) == Z_OK;
    }

    Source& input;
    z_stream stream{};
    gz_header header{};
    std::array<char, 1024> name{};
    std::array<char, 4096> comment{};
    Bytes block = Bytes(kStreamBlockSize, '\0');
    bool ended = false;
};

InflateSource::InflateSource(Source& input, CompressionFormat format) : state_(std::make_unique<State>(input)) {
    State& s = *state_;
    Check(inflateInit2(&s.stream, WindowBits(format)), s.stream);
    s.header.name = Raw(s.name.data());
    // One byte less than the array, because zlib does not terminate a name that it cuts short: at
    // most 1023 characters are stored and the last byte stays zero.
    s.header.name_max = static_cast<uInt>(s.name.size() - 1);
    s.header.comment = Raw(s.comment.data());
    s.header.comm_max = static_cast<uInt>(s.comment.size() - 1);
    inflateGetHeader(&s.stream, &s.header); // refused, and not needed, for the other formats
}

InflateSource::~InflateSource() = default;

std::size_t InflateSource::ReadSome(std::span<char> buffer) {
    State& s = *state_;
    const auto wanted = static_cast<uInt>(std::min(buffer.size(), kStreamBlockSize));
    s.stream.next_out = Raw(buffer.data());
    s.stream.avail_out = wanted;
    // Goes on until there is at least one byte, since 0 tells the caller that the data has ended.
    // Reading a header or an empty member gives no output and takes another round.
    while (wanted > 0 && s.stream.avail_out == wanted && !s.ended) {
        const bool hasInput = s.HasInput();
        const int result = inflate(&s.stream, Z_NO_FLUSH);
        Check(result, s.stream);
        if (result == Z_STREAM_END)
            s.ended = !s.StartNextMember();
        else if (result == Z_BUF_ERROR && !hasInput)
            Fail("unexpected end of data");
    }
    return wanted - s.stream.avail_out;
}

GzipHeader InflateSource::Header() const {
    // Filled in while ReadSome works through the header, so before the first read the fields are
    // empty.
    GzipHeader fields{state_->name.data(), state_->comment.data()};
    if (state_->header.time != 0)
        fields.modified = std::chrono::system_clock::from_time_t(static_cast<std::time_t>(state_->header.time));
    return fields;
}

void ZCompressStreamGEx(Stream& input, Sink& output, CompressionFormat format, const GzipHeader& header,
                        const std::function<void(std::int64_t)>& onProgress) {
    DeflateSink compressor(output, format, header);
    input.Seek(0);
    while (CopyStream(input, compressor, kStreamBlockSize) > 0) {
        if (onProgress)
            onProgress(input.Position());
    }
    // Needed even for an empty input, as the destructor frees the compressor without writing what
    // is left.
    compressor.Finish();
}

std::uint32_t Crc32(BytesView data, std::uint32_t soFar) {
    // An empty view may hold a null pointer, for which zlib returns its starting value and would
    // lose `soFar`. Otherwise the checksum of two pieces is Crc32(second, Crc32(first, 0)).
    if (data.empty())
        return soFar;
    return static_cast<std::uint32_t>(crc32_z(soFar, reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

} // namespace qx5
