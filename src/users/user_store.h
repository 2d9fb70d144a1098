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

    /// Held for steps that must not be interleaved with another thread's steps, such as looking for a free name and
    /// then taking it. Each of the steps takes the store's own lock by itself. A thread begins steps once: a step that
    /// is part of its caller's steps is handed the caller's `Steps`.
    class Steps {
        friend class UserStore;
        explicit Steps(std::mutex& mutex) : lock_(mutex) {}

        std::unique_lock<std::mutex> lock_;
    };
    [[nodiscard]] Steps BeginSteps() { return Steps(stepsMutex_); }

    /// The store held for reads that must not be interleaved with another thread's: its readers, without taking the
    /// lock again. Every member of the store takes the lock by itself, so none is called while a `Held` lives.
    class Held {
    public:
        std::vector<std::string> Names(const EntryKind& kind) const { return store_.NamesLocked(kind); }
        std::optional<std::string> IdOf(const EntryKind& kind, std::string_view name) {
            return store_.IdOfLocked(kind, name);
        }
        std::string Read(const EntryKind& kind, std::string_view id, std::string_view element) const {
            return store_.ReadLocked(kind, id, element);
        }

    private:
        friend class UserStore;
        explicit Held(UserStore& store) : store_(store), lock_(store.mutex_) {}

        UserStore& store_;
        std::unique_lock<std::mutex> lock_;
    };
    [[nodiscard]] Held Hold() { return Held(*this); }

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
    std::vector<std::string> NamesLocked(const EntryKind& kind) const;
    std::optional<std::string> IdOfLocked(const EntryKind& kind, std::string_view name);
    std::string NewIdLocked();
    std::string ReadLocked(const EntryKind& kind, std::string_view id, std::string_view element) const;
    std::vector<XmlNode> Entries(const EntryKind& kind) const;
    /// The first entry, in the order of the document, whose element has that text (an absent element has none).
    XmlNode Find(const EntryKind& kind, std::string_view element, std::string_view text) const;
    /// After the document has changed: the entries are found anew.
    void Changed();

    const OperationScope operation_;
    const Path file_;
    /// Lock order, outermost first:
    ///  1. the steps of a caller (`Steps`);
    ///  2. the store's own lock, around the document and the counters. Under it only the document and its file are
    ///     read and written; the log hears of a save once it is let go, and nothing under it calls the store.
    std::mutex stepsMutex_;
    mutable std::mutex mutex_;
    XmlDocument document_;
    double lastId_ = 0;
    std::uint64_t updateCounter_ = 0;
    std::uint64_t savedCounter_ = 0;
    std::optional<Path> damagedCopy_;
    /// The entries by the texts of their elements, for each list and element that was looked up since the last
    /// change: every request finds its user, and a walk through all of them under the lock made requests queue.
    mutable std::map<std::string, std::map<std::string, XmlNode, std::less<>>, std::less<>> found_;
};

} // namespace qx5
