/*
 * Stores memo texts in runs of fixed-size blocks and finds room for new ones among the blocks no
 * record uses. The file keeps no list of free blocks, so `used_` has to be filled through
 * `MarkUsed` before `Write` may look for a gap. `Frame` wraps a text in the dBase III or IV form,
 * and the two read methods undo it.
 */
#include "foundation/db/memo_file.h"

#include "foundation/db/db_error.h"
#include "foundation/little_endian.h"
#include "platform/durable_file.h"
#include "platform/format.h"

#include <algorithm>

namespace qx5 {
namespace {

constexpr std::size_t kBlockSizeAt = 20;
// Just enough to reach the two bytes of the block size at 20.
constexpr std::size_t kHeaderSize = 22;
constexpr int kMinBlockSize = 32;
constexpr int kMaxBlockSize = 0xFFFF;

// A dBase IV memo: the signature, its length counted from the signature on, the text.
constexpr BytesView kSignature("\xFF\xFF\x08\x00", 4);
constexpr std::size_t kMemoHeaderSize = 8;
constexpr char kFiller = 0x1F; // some readers rely on it instead of the length

// A dBase III memo: the text and this mark, twice.
constexpr char kEndMark = 0x1A;

} // namespace

void MemoFile::Create(const Path& file, int blockSize, FileRights rights) {
    if (blockSize < kMinBlockSize || blockSize > kMaxBlockSize)
        throw EDataBaseError(Format(TrCommon("Invalid memo block size %d."), blockSize));
    Bytes header(blockSize, '\0');
    // Block 0 is the header itself, so the first memo goes to block 1.
    PutLittleEndian<std::uint32_t>(header, 0, 1);
    PutLittleEndian(header, kBlockSizeAt, static_cast<std::uint16_t>(blockSize));
    WriteFileDurably(file, header, rights);
}

MemoFile::MemoFile(const Path& file, bool dBase3) : file_(file), dBase3_(dBase3) {
    const Bytes header = file_.BytesAt(0, kHeaderSize);
    if (header.size() < kHeaderSize)
        Damaged();
    // A dBase III file keeps the default size whatever stands here, and so does a dBase IV file
    // that holds 0.
    if (const int size = GetLittleEndian<std::uint16_t>(header, kBlockSizeAt); !dBase3 && size != 0)
        blockSize_ = size;
    if (blockSize_ < kMinBlockSize)
        Damaged();
}

Bytes MemoFile::Read(Block block) const {
    return dBase3_ ? ReadUpToMark(block * blockSize_) : ReadWithLength(block * blockSize_);
}

void MemoFile::MarkUsed(Block block) {
    Block count = 1;
    try {
        // The overhead is one end mark, or 8 header bytes and the filler. With blocks of 512, a
        // dBase IV text of 503 bytes takes one block and one of 504 takes two.
        count = BlocksFor(Read(block).size() + (dBase3_ ? 1 : kMemoHeaderSize + sizeof kFiller));
    } catch (const EDataBaseError&) {
        // A damaged memo keeps its first block, so that its record never comes to show another's text.
    }
    used_.emplace(block, count);
}

void MemoFile::MarkFree(Block block) {
    // Erasing by iterator removes a single entry. If two records point to the same block, it stays
    // in use until both have let go.
    if (const auto run = used_.find(block); run != used_.end())
        used_.erase(run);
}

MemoFile::Block MemoFile::Write(BytesView text) {
    const Bytes blocks = Frame(text);
    const Block count = BlocksFor(blocks.size());
    const Block first = FindGap(count);
    // The order matters: the end block is computed from the file size after the text is written,
    // and the sync comes before the caller learns the block number. If a step throws, `used_` is
    // unchanged and the run still counts as free.
    file_.WriteAt(first * blockSize_, blocks);
    WriteEndBlock();
    file_.Sync();
    used_.emplace(first, count);
    return first;
}

void MemoFile::Clear() {
    used_.clear();
    // Only the header block remains, so the end block becomes 1 again.
    file_.SetSize(blockSize_);
    WriteEndBlock();
    file_.Sync();
}

Bytes MemoFile::ReadWithLength(std::int64_t position) const {
    const Bytes header = file_.BytesAt(position, kMemoHeaderSize);
    if (header.size() < kMemoHeaderSize || !header.starts_with(kSignature))
        Damaged();
    const std::size_t length = GetLittleEndian<std::uint32_t>(header, kSignature.size());
    // The length includes the 8 header bytes, so 13 means 5 bytes of text. A smaller value than 8
    // would wrap in the subtraction below.
    if (length < kMemoHeaderSize || position + static_cast<std::int64_t>(length) > file_.State().size)
        Damaged();
    return file_.BytesAt(position + kMemoHeaderSize, length - kMemoHeaderSize);
}

Bytes MemoFile::ReadUpToMark(std::int64_t position) const {
    Bytes text;
    for (;;) {
        // Blocks without a mark are appended whole, so the text's size is also the offset of the
        // next read. At the end of the file the read comes back empty, which ends the loop for a
        // text without a mark.
        const Bytes block = file_.BytesAt(position + std::ssize(text), blockSize_);
        if (block.empty())
            Damaged();
        const std::size_t end = block.find(kEndMark);
        text.append(block, 0, end);
        if (end != Bytes::npos)
            return text;
    }
}

Bytes MemoFile::Frame(BytesView text) const {
    Bytes blocks;
    if (dBase3_) {
        // Reading stops at the first mark, so a text containing one would come back cut.
        if (text.find(kEndMark) != BytesView::npos)
            throw EDataBaseError(TrCommon("A dBase III memo cannot hold the character 26."));
        blocks.append(text).append(2, kEndMark);
    } else {
        blocks.append(kSignature).resize(kMemoHeaderSize);
        PutLittleEndian(blocks, kSignature.size(), static_cast<std::uint32_t>(kMemoHeaderSize + text.size()));
        // The filler is not counted in the length: "Hello" is stored with length 13 but takes 14
        // bytes before padding.
        blocks.append(text).push_back(kFiller);
    }
    // Zeros fill the last block, which overwrites what an earlier memo left there.
    blocks.resize(BlocksFor(blocks.size()) * blockSize_);
    return blocks;
}

MemoFile::Block MemoFile::BlocksFor(std::size_t bytes) const {
    return (static_cast<Block>(bytes) + blockSize_ - 1) / blockSize_;
}

// First fit, relying on `used_` being sorted by first block. With runs at 1 (two blocks) and 5
// (one block), a count of 2 fits at 3, while a count of 3 goes to 6. The maximum keeps duplicate
// or overlapping runs from moving the candidate back.
MemoFile::Block MemoFile::FindGap(Block count) const {
    Block candidate = 1;
    for (const auto& [first, length] : used_) {
        if (first - candidate >= count)
            break;
        candidate = std::max(candidate, first + length);
    }
    return candidate;
}

/// Other programs append at the block that the header names.
void MemoFile::WriteEndBlock() {
    Bytes number(sizeof(std::uint32_t), '\0');
    // A file of 1536 bytes with blocks of 512 holds blocks 0 to 2, so 3 is written.
    PutLittleEndian(number, 0, static_cast<std::uint32_t>(BlocksFor(file_.State().size)));
    file_.WriteAt(0, number);
}

void MemoFile::Damaged() const {
    throw EDataBaseError(Format(TrCommon("Memo file \"%s\" is damaged."), file_.FileName()));
}

} // namespace qx5
