#pragma once

#include "common/oplog/sys_watch.h"
#include "platform/xml/xml.h"

#include <map>
#include <mutex>

namespace qx5 {

/// Where the entries of one kind stand in the document, and which element names them.
struct EntryKind {
    std::string_view list;
    std::string_view entry;
    std::string_view nameElement;
    std::vector<std::string_view> elements; ///< in the order in which they are written
};

const EntryKind& UserEntries();
const EntryKind& GroupEntries();

/// The document of users and groups and its file, for any thread. An entry is known by its "id".
class UserStore {
public:
    using Values = std::map<std::string, std::string, std::less<>>;

    /// Loads the file. One that is damaged is kept aside as "….damaged" and reported; an empty document takes its
    /// place in memory only, and nothing is written to disk until a start finds the file mended or restored.
    explicit UserStore(Path file);

    /// For steps that must not be interleaved with another thread's. Every other member takes it by itself.
    [[nodiscard]] std::unique_lock<std::recursive_mutex> Lock() const { return std::unique_lock(mutex_); }

    /// In the order of the document.
    std::vector<std::string> Names(const EntryKind& kind) const;
    /// The id of the entry with exactly that name; an entry without an id of its own gets one.
    std::optional<std::string> IdOf(const EntryKind& kind, std::string_view name);
    /// The time as a count of days, moved on until no entry has it.
    std::string NewId();

    bool Exists(const EntryKind& kind, std::string_view id) const;
    /// Empty when there is no such entry or element.
    std::string Read(const EntryKind& kind, std::string_view id, std::string_view element) const;
    /// Creates the entry when it is missing. An empty value removes its element.
    void Write(const EntryKind& kind, std::string_view id, const Values& values);
    void Remove(const EntryKind& kind, std::string_view id);

    /// Saves the document if it has changed, unless the file is damaged. Throws on failure.
    void WriteToDisk();
    /// Where the damaged file is kept, while it is neither mended nor restored.
    const std::optional<Path>& DamagedCopy() const { return damagedCopy_; }
    /// Grows with every change.
    std::uint64_t UpdateCounter() const;

    /// Logs under the operation "rUserDB".
    void Log(TSWMessageType type, std::string_view text) const;

private:
    bool Load();
    std::vector<XmlNode> Entries(const EntryKind& kind) const;
    XmlNode Find(const EntryKind& kind, std::string_view element, std::string_view text) const;

    const OperationScope operation_;
    const Path file_;
    mutable std::recursive_mutex mutex_;
    XmlDocument document_;
    double lastId_ = 0;
    std::uint64_t updateCounter_ = 0;
    std::uint64_t savedCounter_ = 0;
    std::optional<Path> damagedCopy_;
};

} // namespace qx5
