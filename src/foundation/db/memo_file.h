#pragma once

#include "platform/path.h"
#include "platform/shared_file.h"

#include <map>

namespace qx5 {

/// The .dbt file beside a table: texts of any length, each in a run of blocks.
///
/// A text is never overwritten. Its successor goes into blocks that no record points to, so that a write which
/// fails half way harms nothing; the old blocks are free again once the record has changed.
class MemoFile {
public:
    using Block = std::int64_t;

    static constexpr int kDefaultBlockSize = 512;

    /// Writes an empty dBase IV memo file.
    static void Create(const Path& file, int blockSize, FileRights rights);

    MemoFile(const Path& file, bool dBase3);

    /// Throws `EDataBaseError` when there is no whole memo at `block`.
    Bytes Read(Block block) const;

    /// Tells that a record points to `block`. Every one must be told before the first `Write`.
    void MarkUsed(Block block);
    void MarkFree(Block block);
    /// Stores `text` in free blocks, durably, and gives the first.
    Block Write(BytesView text);
    /// Drops every memo.
    void Clear();

private:
    Bytes ReadWithLength(std::int64_t position) const;
    Bytes ReadUpToMark(std::int64_t position) const;
    Bytes Frame(BytesView text) const;
    Block BlocksFor(std::size_t bytes) const;
    Block FindGap(Block count) const;
    void WriteEndBlock();
    [[noreturn]] void Damaged() const;

    SharedFile file_;
    bool dBase3_;
    int blockSize_ = kDefaultBlockSize;
    std::multimap<Block, Block> used_; ///< first block and count
};

} // namespace qx5
