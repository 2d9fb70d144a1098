/*
 * Checks the stream classes through their public calls, on streams held in memory or in temporary
 * files. Each test builds its own data, drives one wrapper over it and compares the bytes with
 * what plain string operations give. Where a wrapper shares a stream with its caller, the position
 * of the inner stream is checked too.
 */
#include "foundation/buffered_streams.h"
#include "foundation/indexed_stream.h"
#include "foundation/mem_file_stream.h"
#include "foundation/stream_window.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace qx5::test {
namespace {

namespace fs = std::filesystem;

TEST(MemFileStream, MovesToAPrivateFileOncePastTheLimit) {
    const Bytes data = Noise(TMemFileStream::kMemoryLimit);
    Path file;
    {
        TMemFileStream stream(100);
        stream.Write(data);
        EXPECT_FALSE(stream.IsTempFile());
        // The first write fills the stream to exactly kMemoryLimit, which still stays in memory.
        // Going back one byte and writing two replaces the last byte and adds one, so the size
        // passes the limit by a single byte.
        stream.Seek(stream.Size() - 1);
        stream.Write("ab");
        ASSERT_TRUE(stream.IsTempFile());
        file = stream.FileName();
        EXPECT_EQ(fs::status(file).permissions(), fs::perms(0600));
        stream.Seek(0);
        EXPECT_TRUE(stream.ReadAll() == data.substr(0, data.size() - 1) + "ab");
    }
    EXPECT_FALSE(fs::exists(file));
}

TEST(MemFileStream, BecomesAnOrdinaryFile) {
    const TempDir dir;
    const auto ordinary = fs::status(Spit(dir / "out", "old")).permissions();
    // The number is only a hint about the size: the data is "0" or "1073741824", a few characters
    // in both rounds. Each round must replace what "out" already holds and leave it with the
    // permissions of a normally created file.
    for (const std::int64_t expectedSize : {0, 1 << 30}) {
        const Bytes data = std::to_string(expectedSize);
        {
            TMemFileStream stream(expectedSize);
            stream.Write(data);
            stream.MoveTempFile(dir / "out");
            EXPECT_EQ(stream.ReadAll(), data);
        }
        EXPECT_EQ(Slurp(dir / "out"), data);
        EXPECT_EQ(fs::status(dir / "out").permissions(), ordinary);
    }
}

TEST(IndexedStream, ReadsAcrossItsWindow) {
    const Bytes data = Noise(100'000);
    TIndexedStream stream(std::make_unique<MemoryStream>(data));
    EXPECT_EQ(stream.GetChar(99'999), data.back());
    EXPECT_TRUE(stream.Copy(50'000, 10) == AsAnsi(data).substr(10, 50'000));
    EXPECT_TRUE(stream.Equals(AsAnsi(data).substr(5), 5));
    // The whole data compared from offset 1 would run one byte past the end, so the answer is
    // false, not an exception.
    EXPECT_FALSE(stream.Equals(AsAnsi(data), 1));
    // Only two bytes are left at 99,998. Adding the start to this count would overflow, so the
    // count has to be cut to what remains.
    EXPECT_EQ(stream.Copy(INT64_MAX, 99'998).size(), 2u);
    EXPECT_EQ(stream.Copy(1, -1) + stream.Copy(-1, 0) + stream.Copy(1, 200'000), "");
    EXPECT_THROW(stream.GetChar(100'000), EStreamError);
    // Random access must leave the inner stream's position where it was.
    EXPECT_EQ(stream.Inner().Position(), 0);
}

TEST(StreamWindow, IsTheRestOfItsStreamFromZeroAndOnlyRead) {
    MemoryStream whole(Bytes("headBODY"));
    whole.Seek(2);
    // The 4 is the offset where the window begins, not a length counted from the current position
    // 2, which would give "adBO".
    StreamWindow window(whole, 4);
    EXPECT_EQ(window.Position(), 0);
    EXPECT_EQ(window.Size(), 4);
    EXPECT_EQ(window.ReadAll(), "BODY");
    window.Seek(1);
    EXPECT_EQ(ReadRest(window), "ODY");
    EXPECT_EQ(whole.Position(), 8);
    EXPECT_THROW(window.Seek(-1), EStreamError);
    EXPECT_THROW(window.Write("x"), EStreamError);
    EXPECT_THROW(window.SetSize(0), EStreamError);
    EXPECT_EQ(whole.Data(), "headBODY");
}

TEST(BufferedStreams, LinesAndSeeksAcrossBlocks) {
    // With 65,535 characters the "\r" lands on the last byte of the first 64 KiB and its "\n" on
    // the first byte of the next, yet the pair must count as one line end.
    const Bytes longLine(64 * 1024 - 1, 'x');
    MemoryStream data;
    BufferedSink writer(data);
    for (const Bytes& piece : {longLine, Bytes("\r\n\na\r"), longLine + longLine})
        writer.Write(piece);
    writer.Flush();

    data.Seek(0);
    TTextStream reader(data);
    for (const Bytes& line : {longLine, Bytes(), Bytes("a"), longLine + longLine})
        EXPECT_TRUE(reader.ReadLn() == line);
    EXPECT_EQ(reader.ReadLn(), std::nullopt);
    // From the end this goes back over the last line of 2 * 65,535 characters and the "a\r" before
    // it, landing on the "a".
    reader.Skip(-2 * std::ssize(longLine) - 2);
    EXPECT_EQ(reader.Peek(3), "a\rx");
    data.Seek(0);
    EXPECT_THROW(TTextStream(data, 1000).ReadLn(), EStreamError);
}

/// Gives its bytes a few at a time, and fails once after the first read.
class FailingOnce final : public Source {
public:
    explicit FailingOnce(Bytes data) : data_(std::move(data)) {}
    std::size_t ReadSome(std::span<char> buffer) override {
        // Throws before at_ moves, so the failed call loses no bytes and the third call goes on
        // where the first stopped.
        if (++reads_ == 2)
            throw EStreamError("a read failed");
        const std::size_t count = std::min({buffer.size(), data_.size() - at_, std::size_t{5}});
        std::copy_n(data_.data() + at_, count, buffer.data());
        at_ += count;
        return count;
    }

private:
    Bytes data_;
    std::size_t at_ = 0;
    int reads_ = 0;
};

TEST(BufferedStreams, AFailedReadAddsNothing) {
    FailingOnce input("abcdefghij");
    TBufferedReadStream reader(input);
    EXPECT_EQ(reader.Peek(2), "ab");
    // The first read brought "abcde", so eight bytes need a second one, which fails. The five must
    // stay buffered once, and the retry then adds "fghij".
    EXPECT_THROW(reader.Peek(8), EStreamError);
    EXPECT_EQ(reader.Peek(8), "abcdefgh");
    reader.Skip(8);
    EXPECT_EQ(reader.ReadAll(), "ij");
}

TEST(BufferedStreams, PeeksAndSkipsOfEverySizeSeeTheBytesInOrder) {
    Bytes data(300'000, '\0');
    std::minstd_rand random(3);
    std::ranges::generate(data, [&] { return static_cast<char>(random()); });
    MemoryStream file(data);
    TBufferedReadStream reader(file);
    // Peeks larger than a block of the input, and ones that reach across the end of what is buffered.
    for (std::size_t at = 0; at < data.size();) {
        const std::size_t want = random() % 3 ? random() % 20'000 : 64 * 1024 + random() % 70'000;
        const BytesView seen = reader.Peek(want);
        ASSERT_TRUE(seen == BytesView(data).substr(at, want)) << "at " << at << ", " << want << " bytes";
        // The + 1 lets a step take all that was asked for and avoids a division by zero when want
        // is 0.
        const std::size_t step = std::min<std::size_t>(seen.size(), random() % (want + 1));
        reader.Skip(static_cast<std::int64_t>(step));
        at += step;
    }
    EXPECT_TRUE(reader.AtEnd());
}

} // namespace
} // namespace qx5::test
