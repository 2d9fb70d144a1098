/*
 * Record numbers are kept in lists under the shortened text of one field, and table stamps tell
 * whether those lists still fit the table. `Update` has to run before lookups; it loads the cache
 * file or scans the records, and `RecordWritten` then carries single writes forward. `matches_` is
 * the table state that the lists in memory describe, and `savedFor_` the state that the file on
 * disk describes. `Save` compares the two to avoid needless writing.
 */
#include "foundation/db/cached_query_master.h"

#include "foundation/little_endian.h"
#include "platform/crypto.h"
#include "platform/durable_file.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/format.h"

#include <algorithm>

namespace qx5 {
namespace {

constexpr BytesView kMagic = "QX5CQY01";
constexpr std::size_t kChecksumSize = 32;

Bytes Checksum(BytesView data) {
    return Hash(HashAlgorithm::Sha256, data);
}

} // namespace

AnsiString TCachedQueryMaster::KeyOf(AnsiView text, std::size_t window) {
    // Padding is removed after the cut, so blanks that the cut leaves at the end do not make a
    // different key.
    return AnsiString(AsAnsi(WithoutPadding(AsBytes(text.substr(0, window)))));
}

void TCachedQueryMaster::Update(TableStore& table) {
    if (matches_ == table.Stamp())
        return;
    // Stays empty if loading or building throws, so that half-filled lists are never taken for a
    // match.
    matches_.reset();
    if (Load(table))
        savedFor_ = table.Stamp();
    else
        Build(table);
    matches_ = table.Stamp();
}

void TCachedQueryMaster::RecordWritten(const TableStore& table, const TableStamp& before, RecNo number,
                                       BytesView oldRecord, BytesView newRecord) {
    // The index had already missed an earlier change. Following only this write would hide that,
    // so it stays behind until `Update` renews it.
    if (matches_ != before)
        return;
    if (!oldRecord.empty() && !TableStore::IsDeleted(oldRecord)) {
        const AnsiString key = KeyOf(*table.Layout(), oldRecord);
        std::erase(records_[key], number);
        // An empty list must go, or `Keys` would still report its key.
        if (records_[key].empty())
            records_.erase(key);
    }
    if (!TableStore::IsDeleted(newRecord)) {
        auto& numbers = records_[KeyOf(*table.Layout(), newRecord)];
        // `Next` searches the list by halves and needs it ascending: record 5 goes between 3 and
        // 9.
        numbers.insert(std::ranges::lower_bound(numbers, number), number);
    }
    matches_ = table.Stamp();
}

Path TCachedQueryMaster::Save(TableStore& table) {
    Update(table);
    const Path file = CachePath(table);
    if (savedFor_ == matches_ && FileExists(file))
        return file;

    Bytes data = CacheHeader(table.Stamp());
    for (const auto& [key, numbers] : records_) {
        // An entry is a length byte, the key, a count and the record numbers. "ABC" with records 2
        // and 7 takes 1 + 3 + 4 + 8 = 16 bytes. Keys must not exceed 255 bytes.
        AppendLittleEndian(data, static_cast<std::uint8_t>(key.size()));
        data += AsBytes(key);
        AppendLittleEndian(data, static_cast<std::uint32_t>(numbers.size()));
        for (const std::uint32_t number : numbers)
            AppendLittleEndian(data, number);
    }
    WriteFileDurably(file, data + Checksum(data));
    // Reached only when the file was written, so a failed save is tried again next time.
    savedFor_ = matches_;
    return file;
}

std::optional<RecNo> TCachedQueryMaster::Next(AnsiView text, RecNo after) const {
    const auto entry = records_.find(KeyOf(text, window_));
    if (entry == records_.end())
        return std::nullopt;
    // In the list 2, 7, a search after 0 gives 2, after 2 gives 7 and after 7 nothing. Texts that
    // differ only beyond the window share a key, so the caller still has to compare the field.
    const auto next = std::ranges::upper_bound(entry->second, after);
    if (next == entry->second.end())
        return std::nullopt;
    return *next;
}

std::vector<AnsiString> TCachedQueryMaster::Keys() const {
    std::vector<AnsiString> keys;
    for (const auto& entry : records_)
        keys.push_back(entry.first);
    return keys;
}

AnsiString TCachedQueryMaster::KeyOf(const TableLayout& layout, BytesView record) const {
    return KeyOf(layout.CodePage().Decode(layout.Cell(record, field_)), window_);
}

Path TCachedQueryMaster::CachePath(TableStore& table) const {
    const Path& file = table.File().FileName();
    return file.parent_path() / Format("%s_%d_%d.cqy", file.stem(), field_, window_);
}

// `Load` demands exactly these bytes, so another field, window or table stamp makes a file
// unusable.
Bytes TCachedQueryMaster::CacheHeader(const TableStamp& stamp) const {
    Bytes header(kMagic);
    AppendLittleEndian(header, static_cast<std::uint16_t>(field_));
    AppendLittleEndian(header, static_cast<std::uint16_t>(window_));
    AppendLittleEndian(header, static_cast<std::uint64_t>(stamp.size));
    AppendLittleEndian(header, static_cast<std::uint64_t>(stamp.modified));
    AppendLittleEndian(header, stamp.generation);
    return header;
}

bool TCachedQueryMaster::Load(TableStore& table) try {
    const Bytes data = ReadFile(CachePath(table));
    const Bytes header = CacheHeader(table.Stamp());
    // The size check also keeps the checksum from overlapping the header.
    if (!data.starts_with(header) || data.size() < header.size() + kChecksumSize)
        return false;
    const BytesView body = BytesView(data).substr(0, data.size() - kChecksumSize);
    if (!data.ends_with(Checksum(body)))
        return false;

    records_.clear();
    for (std::size_t at = header.size(); at < body.size();) {
        const std::size_t length = GetLittleEndian<std::uint8_t>(body, at++);
        auto& numbers = records_[AnsiString(AsAnsi(body.substr(at, length)))];
        // `at` moves past the key first and then past the count, which leaves it on the first
        // record number.
        const std::uint32_t count = GetLittleEndian<std::uint32_t>(body, at += length);
        at += sizeof count;
        for (std::uint32_t i = 0; i < count; ++i, at += sizeof count)
            numbers.push_back(GetLittleEndian<std::uint32_t>(body, at));
    }
    return true;
} catch (const Exception&) {
    // Entries read before the failure may remain in `records_`; `Build`, which `Update` calls
    // next, clears them.
    return false;
}

void TCachedQueryMaster::Build(const TableStore& table) {
    records_.clear();
    savedFor_.reset();
    table.Scan(0, [&](RecNo number, BytesView record) {
        // Appending keeps each list ascending because the scan goes through the records by rising
        // number.
        if (!TableStore::IsDeleted(record))
            records_[KeyOf(*table.Layout(), record)].push_back(number);
        return false;
    });
}

} // namespace qx5
