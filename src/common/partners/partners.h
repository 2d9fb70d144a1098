#pragma once

#include "common/partners/partner_db.h"
#include "common/partners/partner_groups.h"

#include <concepts>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <typeindex>

namespace qx5 {

/// What the registry needs of a partner table's class.
template <typename Table>
concept PartnerTable = std::derived_from<Table, TPartnerDB> && std::constructible_from<Table, DBMode> &&
    requires(std::string_view keyCode, TPartnerType type) {
    { Table::DBExists() } -> std::same_as<bool>;
    { Table::KeyCodeMatch(keyCode) } -> std::same_as<bool>;
    { Table::Supports(type) } -> std::same_as<bool>;
};

enum class TPartnerDirType { pdtAny, pdtIncoming, pdtOutgoing };

/// Which partners are wanted. The default admits all, the disabled ones too.
struct PartnerFilter {
    TPartnerTypes types;       ///< one of these, if any are given
    TPartnerFeatures features; ///< at least one of these, if any are given
    /// A remote user's groups: the partner must be open to one of them, so an empty list admits nobody.
    std::optional<std::vector<std::string>> userGroups;

    bool Admits(const TPartnerInfo& partner) const;
};

/// The partners of all transports, and their groups. Any thread may call it. Look-ups work on summaries that are
/// read again when a table has changed. Names compare without regard to case.
class TQX5Partners {
public:
    /// Adds a table; the order is that of look-ups. `Writer` is the class to open for writing, if there is a second
    /// one. Registering a table again does nothing.
    template <PartnerTable Reader, PartnerTable Writer = Reader>
    void RegisterPartnerDB() {
        const auto open = [](DBMode mode) -> std::unique_ptr<TPartnerDB> {
            if (mode == DBMode::Write)
                return std::make_unique<Writer>(mode);
            return std::make_unique<Reader>(mode);
        };
        Register({typeid(Reader), &Reader::DBExists, &Reader::KeyCodeMatch, &Reader::Supports, open});
    }

    /// A cursor on that partner; null when there is none.
    std::unique_ptr<TPartnerDB> CreatePartnerInstance(std::string_view keyCode, DBMode mode = DBMode::Read);
    /// Moves `view` to the partner, or replaces it by a reading cursor on it, and gives whether the partner exists
    /// and passes the filter. If not, `view` is null.
    bool UpdatePartnerInstance(std::unique_ptr<TPartnerDB>& view, std::string_view keyCode,
                               const PartnerFilter& filter = {});
    /// A writing cursor on a new record, to be saved by the caller; null when no table holds that type.
    std::unique_ptr<TPartnerDB> GetNewPartner(TPartnerType type);

    /// Table by table, in the order of the records.
    std::vector<TPartnerInfo> GetPartners(const PartnerFilter& filter = {});
    /// Walks every table once, table by table, with a reading cursor on each partner in turn: for a screen that shows
    /// them all, which opening each by its key code would make quadratic.
    void ForEachPartnerRecord(const std::function<void(const TPartnerDB& partner)>& visit);
    std::optional<TPartnerInfo> FindPartner(std::string_view keyCode);
    bool KeyCodeExists(std::string_view keyCode);
    bool IsPartnerEnabled(std::string_view keyCode);

    /// The name of a partner or group.
    std::string KeyCodeToName(std::string_view keyCode, std::string_view notFound = {}, std::string_view noKey = {});
    /// From comma text to comma text; unknown key codes are left out.
    std::string KeyCodesToNames(std::string_view keyCodes);
    /// Of the group with that name, else of the partner; empty when there is neither.
    std::string NameToKeyCode(std::string_view name);
    std::string PartnerNameToKeyCode(std::string_view name);
    /// Orders two key codes by their names: below, at or above 0.
    int CompareByKeyCode(std::string_view a, std::string_view b);

    /// Whether a partner or group other than `ownKeyCode` has the trimmed name.
    bool NameExists(std::string_view name, std::string_view ownKeyCode = {});
    /// The first free one of "name", "name (suffix)", "name (suffix) (1)" and so on.
    std::string GenerateUnusedPartnerName(std::string_view name, std::string_view suffix = {});
    /// The first partner other than `ignoreKeyCode` that has the folder, however the two are spelt.
    std::optional<TPartnerInfo> DirectoryInUse(std::string_view folder, TPartnerDirType type,
                                               std::string_view ignoreKeyCode = {});
    /// A name for a new partner's folders, below the two base folders, that no partner uses.
    std::string GenerateUnusedDirName(std::string_view partnerName);

    std::vector<std::string> GetGroupKeys();
    std::vector<std::string> GetGroupNames();
    /// The distinct groups of these partners.
    std::vector<std::string> GetGroups(const std::vector<std::string>& keyCodes);
    int CountPartnerInGroup(std::string_view groupKey, bool onlyDisabled = false);
    /// False when there are no partners at all; else whether the group has no enabled one.
    bool GroupHasOnlyDisabledPartner(std::string_view groupKey);

    /// Gives the key code of the group with the trimmed name, making it if need be; nothing for an empty name.
    std::string AddGroup(std::string_view groupName);
    void SetGroupName(std::string_view groupKey, std::string_view name);
    /// The records of its partners stay as they are.
    void DeleteGroup(std::string_view groupKey);
    /// Writes the groups to their file, which the three above do not.
    void SaveGroups();

private:
    struct TableClass {
        std::type_index id;
        bool (*exists)();
        bool (*keyCodeMatch)(std::string_view);
        bool (*supports)(TPartnerType);
        std::unique_ptr<TPartnerDB> (*open)(DBMode);
    };

    struct Table {
        TableClass type;
        std::unique_ptr<TPartnerDB> cursor;
        std::vector<TPartnerInfo> partners;
        std::string fault; ///< why it could not be read last time
    };

    using PartnerList = std::shared_ptr<const std::vector<TPartnerInfo>>;

    void Register(const TableClass& type);
    std::optional<TableClass> FindClass(const std::function<bool(const TableClass&)>& accepts);
    std::optional<TableClass> FindClassLocked(const std::function<bool(const TableClass&)>& accepts) const;
    PartnerList AllPartners();
    static bool Refresh(Table& table);
    /// Reads the tables that have changed; with `reader_` set to this thread, and without the lock.
    std::vector<std::string> RefreshTables();
    /// Takes the lock, with the groups loaded.
    std::unique_lock<std::mutex> LockGroups();

    /// Lock order, outermost first:
    ///  1. the reading of the tables: one thread at a time, `reader_`, opens them and reads their summaries, without
    ///     the lock. What it calls may ask the registry again (a table's cursor, a hook of the log that names a
    ///     partner); that thread then gets the summaries as they were before the reading, and other threads wait
    ///     for the reading to end. A caller who waits shares the next reading that begins after it asked, instead
    ///     of making one more of its own: callers at once read the tables once, not once each;
    ///  2. `mutex_`, around the list of tables, the summaries, the groups and `reader_`. Under it only the groups'
    ///     file is read and written: it calls no table, no log and nothing that asks the registry;
    ///  3. the folders.
    /// A caller's locks (the job list's, a session's) come before all of them.
    std::mutex mutex_;
    std::condition_variable readersDone_;
    std::optional<std::thread::id> reader_;
    std::uint64_t readingsBegun_ = 0; ///< numbers the readings: one begun after a call sees all that came before it
    std::uint64_t lastReadingDone_ = 0;
    std::vector<Table> tables_; ///< its cursors, summaries and faults belong to `reader_` while it reads
    PartnerList partners_ = std::make_shared<std::vector<TPartnerInfo>>();
    std::optional<std::vector<PartnerGroup>> groups_;
};

TQX5Partners& Partners();

} // namespace qx5
