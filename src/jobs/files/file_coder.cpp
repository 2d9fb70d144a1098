#include "jobs/files/file_coder.h"

#include "common/transfer/file_numbers.h"
#include "platform/error.h"
#include "platform/file_names.h"
#include "platform/format.h"
#include "platform/text_match.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qx5 {
namespace {

using enum TOdetFileFormat;

constexpr std::size_t kMaxCount = 63;
constexpr std::size_t kMinRun = 3;
constexpr int kEndOfRecord = 0x80;
constexpr int kCompressed = 0x40;

bool StartsRun(BytesView data, std::size_t at) {
    return at + kMinRun <= data.size() && data[at] == data[at + 1] && data[at] == data[at + 2];
}

std::uint64_t Load64(const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

/// The first position from `at` on, and below `limit`, where a run of equal bytes begins; `limit` if none does.
/// Many positions are looked at in one go: most data has no runs, and the scan is the sender's main work. `data`
/// may reach beyond `limit`, so that the last positions below it need no slower look.
std::size_t NextRun(BytesView data, std::size_t at, std::size_t limit) {
#if defined(__SSE2__)
    for (; at < limit && at + 16 + kMinRun - 1 <= data.size(); at += 16) {
        const auto load = [&](std::size_t from) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data.data() + from));
        };
        const __m128i here = load(at);
        const __m128i equal = _mm_and_si128(_mm_cmpeq_epi8(here, load(at + 1)), _mm_cmpeq_epi8(here, load(at + 2)));
        if (const auto found = static_cast<unsigned>(_mm_movemask_epi8(equal)); found != 0)
            return std::min(limit, at + static_cast<std::size_t>(std::countr_zero(found)));
    }
#endif
    constexpr std::uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
    if constexpr (std::endian::native == std::endian::little) {
        for (; at < limit && at + 8 + kMinRun - 1 <= data.size(); at += 8) {
            const std::uint64_t here = Load64(data.data() + at);
            // A zero byte where the byte equals the next two; the lowest flagged one is always a true one.
            const std::uint64_t differ = (here ^ Load64(data.data() + at + 1)) | (here ^ Load64(data.data() + at + 2));
            if (const std::uint64_t zero = (differ - kOnes) & ~differ & kHighs; zero != 0)
                return std::min(limit, at + static_cast<std::size_t>(std::countr_zero(zero)) / 8);
        }
    }
    while (at < limit && !StartsRun(data, at))
        ++at;
    return std::min(at, limit);
}

} // namespace

TFileCoder::TFileCoder(const FileCoderOptions& options)
    // The first subrecord is begun whatever the buffer's size.
    : options_(options), block_(std::make_unique_for_overwrite<char[]>(std::max(options.bufferSize, 2 + kMaxCount))) {}

std::string TFileCoder::CheckFileName(std::string_view name) {
    constexpr std::string_view refused = "/\\|<>?:*\"\x7F";
    std::string local(name);
    std::ranges::replace_if(
        local, [&](char c) { return static_cast<unsigned char>(c) < ' ' || refused.find(c) != refused.npos; }, '_');
    return local;
}

bool TFileCoder::IsUsableFileName(std::string_view name) {
    return !name.empty() && !IsInternalFileName(name) && !SameText(name, kIncomingBackupFolder);
}

std::string TFileCoder::GetNextFileName(std::string_view name) {
    const std::string numbered = qx5::GetNextFileName(name);
    // A number does not help a name that is hidden by its beginning.
    return IsUsableFileName(numbered) ? numbered : "_" + numbered;
}

void TFileCoder::StartRead(Stream& file, TOdetFileFormat format, std::int64_t recordCount, std::int64_t start,
                           std::int64_t size) {
    format_ = format == offDefault ? options_.defaultFormat : format;
    if (options_.maxRecordSize == 0)
        format_ = offUnstructured;
    file.Seek(start);
    input_.emplace(file);
    compressing_ = false;
    readFileSize_ = size;
    actFileSize_ = start;
    recordCount_ = recordCount;
    leftInRecord_ = 0;
}

void TFileCoder::StartCompRead(Stream& file, TOdetFileFormat format, std::int64_t start, std::int64_t size) {
    StartRead(file, format, 0, start, size);
    compressing_ = options_.compression && format_ != offFixed && format_ != offVariable;
}

BytesView TFileCoder::FillDataBlock() {
    block_[0] = 'D';
    used_ = 1;
    if (compressing_) {
        if (Complete())
            PutPlain();
        else
            PutCompressed();
        MarkEndOfRecord();
    } else {
        // A subrecord needs its header and one byte; an uncompressed one is not begun for a single byte.
        do {
            if (format_ == offFixed || format_ == offVariable)
                PutRecordPiece();
            else
                PutPlain();
        } while (!Complete() && used_ + 3 <= options_.bufferSize);
    }
    return {block_.get(), used_};
}

/// The next `count` bytes, or what is left of the file.
BytesView TFileCoder::Peek(std::size_t count) {
    count = std::min(count, static_cast<std::size_t>(std::max<std::int64_t>(readFileSize_ - actFileSize_, 0)));
    const BytesView data = input_.value().Peek(count);
    if (data.size() < count)
        throw EStreamError(TrCommon("Unexpected end of data."));
    return data;
}

void TFileCoder::Put(char header, const char* data, std::size_t count) {
    lastHeader_ = used_;
    block_[used_] = header;
    std::memcpy(&block_[used_ + 1], data, count);
    used_ += 1 + count;
}

void TFileCoder::PutSubrecord(std::size_t count, BytesView data, int flags) {
    Put(static_cast<char>(static_cast<int>(count) | flags), data.data(), data.size());
    input_->Skip(static_cast<std::int64_t>(count));
    actFileSize_ += static_cast<std::int64_t>(count);
}

void TFileCoder::MarkEndOfRecord() {
    block_[lastHeader_] = static_cast<char>(block_[lastHeader_] | kEndOfRecord);
}

void TFileCoder::PutPlain() {
    const BytesView data = Peek(std::min(kMaxCount, Room()));
    PutSubrecord(data.size(), data);
    if (Complete())
        MarkEndOfRecord();
}

void TFileCoder::PutRecordPiece() {
    if (leftInRecord_ == 0)
        leftInRecord_ = options_.maxRecordSize;
    BytesView data = Peek(std::min({kMaxCount, leftInRecord_, Room()}));
    const char lineEnds[] = {'\r', LineEnd()};
    const std::size_t lineEnd = format_ == offVariable ? data.find_first_of(BytesView(lineEnds, 2)) : data.npos;
    data = data.substr(0, lineEnd);
    leftInRecord_ = lineEnd == data.npos ? leftInRecord_ - data.size() : 0;
    PutSubrecord(data.size(), data);
    if (format_ == offVariable && leftInRecord_ == 0)
        SkipLineEnd();
    if (leftInRecord_ == 0 || Complete()) {
        MarkEndOfRecord();
        ++recordCount_;
    }
}

void TFileCoder::SkipLineEnd() {
    for (const char expected : {'\r', LineEnd()}) {
        if (Peek(1).starts_with(expected)) {
            input_->Skip(1);
            --readFileSize_;
        }
    }
}

void TFileCoder::PutCompressed() {
    // Each subrecord looks at the next 65 bytes, or what is left of the file. They are taken from a larger view of the
    // input, so that the buffered stream is asked once for many subrecords.
    constexpr std::size_t kAhead = kMaxCount + kMinRun - 1;
    constexpr std::size_t kWindow = 16 * 1024;
    BytesView window;
    std::size_t at = 0; ///< in `window`, which begins where the input stands
    // Where the next run begins after a plain subrecord, or the end of what this buffer can take plain: most data has
    // no runs, and one scan serves the plain subrecords up to the next run. No byte is looked at twice.
    std::size_t nextRun = 0;
    do {
        const auto left = static_cast<std::size_t>(readFileSize_ - actFileSize_);
        if (window.size() - at < std::min(kAhead, left)) {
            input_->Skip(static_cast<std::int64_t>(std::exchange(at, 0)));
            window = Peek(kWindow);
            nextRun = 0;
        }
        // The window ends where the file does, or at least 65 bytes from here.
        const BytesView ahead = window.substr(at, std::min(kAhead, left));
        std::size_t count = 0;
        if (StartsRun(window, at)) {
            count = std::min({ahead.find_first_not_of(ahead[0]), ahead.size(), kMaxCount});
            Put(static_cast<char>(static_cast<int>(count) | kCompressed), ahead.data(), 1);
        } else {
            if (nextRun <= at) {
                // A plain subrecord takes at least a byte of room for each, so none of this buffer reaches further.
                nextRun = NextRun(window, at + 1, std::min(window.size(), at + 1 + std::min(Room(), window.size())));
            }
            // The scan may have looked past the subrecord's end into the window: a run that begins before the end is
            // found all the same.
            const std::size_t end = at + std::min({ahead.size(), kMaxCount, Room()});
            count = std::max<std::size_t>(1, std::min(nextRun, end) - at);
            Put(static_cast<char>(count), ahead.data(), count);
        }
        at += count;
        actFileSize_ += static_cast<std::int64_t>(count);
    } while (!Complete() && used_ + 2 <= options_.bufferSize);
    input_->Skip(static_cast<std::int64_t>(at));
}

} // namespace qx5
