/*
 * Answers questions about the partners of the registered tables from one shared list of summaries,
 * and opens a table itself only to give out a cursor or to visit records. `AllPartners` lets one
 * thread at a time refresh the list, while others wait for a reading that began after their own
 * call. `mutex_` guards the list pointer, the groups and the registered tables, but is not held
 * while tables are read. Groups are loaded on first use, and changes to them stay in memory until
 * `SaveGroups`.
 */
#include "common/partners/partners.h"

#include "common/errors/fault_report.h"
#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "common/settings/general_settings.h"
#include "common/settings/settings.h"
#include "foundation/text.h"
#include "platform/crypto.h"
#include "platform/encoding.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/scope_exit.h"
#include "platform/services.h"
#include "platform/xml/xml.h"

#include <algorithm>

namespace qx5 {
namespace {

/// The key code of the first partner or group with that name, other than `except`.
template <typename Entry>
std::string KeyCodeOfName(const std::vector<Entry>& entries, std::string_view name, std::string_view except = {}) {
    const auto found = std::ranges::find_if(
        entries, [&](const Entry& entry) { return entry.keyCode != except && SameText(entry.name, name); });
    return found == entries.end() ? std::string() : found->keyCode;
}

/// `name`, or if that is taken, `name` with the smallest number that makes it free.
std::string NumberedIfTaken(const std::string& name, const std::function<bool(const std::string&)>& isTaken) {
    // If "Miller" and "Miller (1)" are taken, the result is "Miller (2)".
    std::string candidate = name;
    for (int number = 1; isTaken(candidate); ++number)
        candidate = Format("%s (%d)", name, number);
    return candidate;
}

} // namespace

bool PartnerFilter::Admits(const TPartnerInfo& partner) const {
    // An empty set of types or of features restricts nothing, and one shared feature is enough.
    if (!types.empty() && !types.contains(partner.typ))
        return false;
    if (!features.empty() && std::ranges::find_first_of(features, partner.features) == features.end())
        return false;
    // No list of user groups admits every partner that got this far, but an empty list admits
    // none, as there is nothing to match.
    if (!userGroups)
        return true;
    // Empty names never match, so a blank entry on both sides does not open a partner.
    const auto same = [](const std::string& a, const std::string& b) { return !a.empty() && SameText(a, b); };
    const std::vector<std::string> openTo = ParseCommaText(partner.userGroups);
    return std::ranges::find_first_of(*userGroups, openTo, same) != userGroups->end();
}

std::unique_ptr<TPartnerDB> TQX5Partners::CreatePartnerInstance(std::string_view keyCode, DBMode mode) {
    const auto type = FindClass([&](const TableClass& candidate) { return candidate.keyCodeMatch(keyCode); });
    if (!type || !type->exists())
        return nullptr;
    auto partner = type->open(mode);
    return partner->SetPartner(keyCode) ? std::move(partner) : nullptr;
}

bool TQX5Partners::UpdatePartnerInstance(std::unique_ptr<TPartnerDB>& view, std::string_view keyCode,
                                         const PartnerFilter& filter) {
    // The open view is tried first, which saves opening a table again. When its table does not
    // know the key, the key code selects the class anew.
    if (!view || !view->SetPartner(keyCode))
        view = CreatePartnerInstance(keyCode);
    // A partner that the filter refuses leaves the caller with a null view, not with the previous
    // partner.
    if (view && !filter.Admits(view->GetPartnerInfo()))
        view.reset();
    return view != nullptr;
}

std::unique_ptr<TPartnerDB> TQX5Partners::GetNewPartner(TPartnerType partnerType) {
    const auto type = FindClass([&](const TableClass& candidate) { return candidate.supports(partnerType); });
    if (!type)
        return nullptr;
    auto partner = type->open(DBMode::Write);
    partner->GetNewSet();
    return partner;
}

void TQX5Partners::ForEachPartnerRecord(const std::function<void(const TPartnerDB& partner)>& visit) {
    std::vector<TableClass> types;
    {
        // The classes are copied so that `visit` runs without the lock and may itself call methods
        // that take it.
        const std::lock_guard lock(mutex_);
        for (const Table& table : tables_)
            types.push_back(table.type);
    }
    for (const TableClass& type : types) {
        if (!type.exists())
            continue;
        const std::unique_ptr<TPartnerDB> cursor = type.open(DBMode::Read);
        for (bool more = cursor->GetFirstSet(); more; more = cursor->GetNextSet())
            visit(*cursor);
    }
}

std::vector<TPartnerInfo> TQX5Partners::GetPartners(const PartnerFilter& filter) {
    std::vector<TPartnerInfo> partners;
    std::ranges::copy_if(*AllPartners(), std::back_inserter(partners),
                         [&](const TPartnerInfo& partner) { return filter.Admits(partner); });
    return partners;
}

std::optional<TPartnerInfo> TQX5Partners::FindPartner(std::string_view keyCode) {
    // Held by name because `found` points into it. A refresh meanwhile puts a new list in place
    // and leaves this one as it is.
    const PartnerList partners = AllPartners();
    const auto found = std::ranges::find(*partners, keyCode, &TPartnerInfo::keyCode);
    if (keyCode.empty() || found == partners->end())
        return std::nullopt;
    return *found;
}

bool TQX5Partners::KeyCodeExists(std::string_view keyCode) {
    return FindPartner(keyCode).has_value();
}

bool TQX5Partners::IsPartnerEnabled(std::string_view keyCode) {
    const auto partner = FindPartner(keyCode);
    // An unknown key code counts as not enabled.
    return partner && partner->enabled;
}

std::string TQX5Partners::KeyCodeToName(std::string_view keyCode, std::string_view notFound, std::string_view noKey) {
    if (keyCode.empty())
        return std::string(noKey);
    if (keyCode.starts_with(kGroupKeyPrefix)) {
        const auto lock = LockGroups();
        const auto group = std::ranges::find(*groups_, keyCode, &PartnerGroup::keyCode);
        return group == groups_->end() ? std::string(notFound) : group->name;
    }
    const auto partner = FindPartner(keyCode);
    return partner ? partner->name : std::string(notFound);
}

std::string TQX5Partners::KeyCodesToNames(std::string_view keyCodes) {
    std::vector<std::string> names;
    // Keys that yield no name drop out, so the result can have fewer entries than `keyCodes`.
    for (const std::string& keyCode : ParseCommaText(keyCodes)) {
        if (std::string name = KeyCodeToName(keyCode); !name.empty())
            names.push_back(std::move(name));
    }
    return ToCommaText(names);
}

std::string TQX5Partners::NameToKeyCode(std::string_view name) {
    auto lock = LockGroups();
    const std::string groupKey = KeyCodeOfName(*groups_, name);
    // `AllPartners` locks the same mutex, which is not recursive, so keeping the lock across the
    // partner lookup would block this thread for ever. A group wins over a partner of the same
    // name.
    lock.unlock();
    return groupKey.empty() ? PartnerNameToKeyCode(name) : groupKey;
}

std::string TQX5Partners::PartnerNameToKeyCode(std::string_view name) {
    return KeyCodeOfName(*AllPartners(), name);
}

int TQX5Partners::CompareByKeyCode(std::string_view a, std::string_view b) {
    return CompareText(KeyCodeToName(a), KeyCodeToName(b));
}

bool TQX5Partners::NameExists(std::string_view name, std::string_view ownKeyCode) {
    // `ownKeyCode` lets an entry that is being edited keep its own name. The partners come first
    // because their lookup must be over before the groups are locked.
    if (!KeyCodeOfName(*AllPartners(), Trim(name), ownKeyCode).empty())
        return true;
    const auto lock = LockGroups();
    return !KeyCodeOfName(*groups_, Trim(name), ownKeyCode).empty();
}

std::string TQX5Partners::GenerateUnusedPartnerName(std::string_view name, std::string_view suffix) {
    // With the suffix "OFTP2" a taken "Miller" becomes "Miller (OFTP2)", and if that is taken too,
    // "Miller (OFTP2) (1)".
    const std::string base = !suffix.empty() && NameExists(name) ? Format("%s (%s)", name, suffix) : std::string(name);
    return NumberedIfTaken(base, [this](const std::string& candidate) { return NameExists(candidate); });
}

std::optional<TPartnerInfo> TQX5Partners::DirectoryInUse(std::string_view folder, TPartnerDirType type,
                                                         std::string_view ignoreKeyCode) {
    const Path wanted = DirMan().Decode(folder);
    // Both sides are decoded, so two stored spellings of one folder count as equal. Only the
    // folder itself matches, not one above or below it.
    const auto isWanted = [&](const std::string& stored) {
        return !stored.empty() && SameText(DirMan().Decode(stored).native(), wanted.native());
    };
    const PartnerList partners = AllPartners();
    for (const TPartnerInfo& partner : *partners) {
        if (partner.keyCode == ignoreKeyCode)
            continue;
        if ((type != TPartnerDirType::pdtOutgoing && isWanted(partner.inDir)) ||
            (type != TPartnerDirType::pdtIncoming && isWanted(partner.outDir)))
            return partner;
    }
    return std::nullopt;
}

std::string TQX5Partners::GenerateUnusedDirName(std::string_view partnerName) {
    const std::string bases[] = {Settings().Get(kBaseIn), Settings().Get(kBaseOut)};
    // The name may come from a peer's communication setup, so it must not be ".." or nothing at all.
    return NumberedIfTaken(SafeFileName(MakeValidFileName(partnerName)), [&](const std::string& name) {
        // A name has to be free below both bases, so that one name can serve for the incoming and
        // the outgoing folder. Only folders of known partners count, not what exists on the disk.
        return std::ranges::any_of(bases, [&](const std::string& base) {
            return DirectoryInUse((DirMan().Decode(base) / name).native(), TPartnerDirType::pdtAny).has_value();
        });
    });
}

std::vector<std::string> TQX5Partners::GetGroupKeys() {
    const auto lock = LockGroups();
    std::vector<std::string> keys;
    std::ranges::transform(*groups_, std::back_inserter(keys), &PartnerGroup::keyCode);
    return keys;
}

std::vector<std::string> TQX5Partners::GetGroupNames() {
    const auto lock = LockGroups();
    std::vector<std::string> names;
    std::ranges::transform(*groups_, std::back_inserter(names), &PartnerGroup::name);
    return names;
}

std::vector<std::string> TQX5Partners::GetGroups(const std::vector<std::string>& keyCodes) {
    std::vector<std::string> groups;
    for (const std::string& keyCode : keyCodes) {
        const auto partner = FindPartner(keyCode);
        // Each group is listed once, in the order in which the key codes first lead to it.
        if (partner && !partner->group.empty() && std::ranges::find(groups, partner->group) == groups.end())
            groups.push_back(partner->group);
    }
    return groups;
}

int TQX5Partners::CountPartnerInGroup(std::string_view groupKey, bool onlyDisabled) {
    return static_cast<int>(std::ranges::count_if(*AllPartners(), [&](const TPartnerInfo& partner) {
        return partner.group == groupKey && !(onlyDisabled && partner.enabled);
    }));
}

bool TQX5Partners::GroupHasOnlyDisabledPartner(std::string_view groupKey) {
    const PartnerList partners = AllPartners();
    return !partners->empty() && std::ranges::none_of(*partners, [&](const TPartnerInfo& partner) {
        return partner.enabled && partner.group == groupKey;
    });
}

std::string TQX5Partners::AddGroup(std::string_view groupName) {
    const std::string name = Trim(groupName);
    if (name.empty())
        return {};
    const auto lock = LockGroups();
    // Adding a name that exists gives the key code of that group and changes nothing.
    std::string keyCode = KeyCodeOfName(*groups_, name);
    if (!keyCode.empty())
        return keyCode;
    // Random, because partners may still carry the key code of a group that was deleted.
    do {
        // Four random bytes make eight hexadecimal digits, so a key code has 11 characters.
        keyCode = std::string(kGroupKeyPrefix) + ToHex(RandomBytes(4));
    } while (std::ranges::find(*groups_, keyCode, &PartnerGroup::keyCode) != groups_->end());
    groups_->push_back({keyCode, name});
    return keyCode;
}

void TQX5Partners::SetGroupName(std::string_view groupKey, std::string_view name) {
    const auto lock = LockGroups();
    if (const auto group = std::ranges::find(*groups_, groupKey, &PartnerGroup::keyCode); group != groups_->end())
        group->name = name;
}

void TQX5Partners::DeleteGroup(std::string_view groupKey) {
    const auto lock = LockGroups();
    std::erase_if(*groups_, [&](const PartnerGroup& group) { return group.keyCode == groupKey; });
}

void TQX5Partners::SaveGroups() {
    // Taking the lock also loads the groups if that has not happened yet, so a save without an
    // earlier access writes back what the file held. Changes by other threads wait until the file
    // is written.
    const auto lock = LockGroups();
    DirMan().MakeFolder("$DBASE$");
    WritePartnerGroups(DirMan().Locate(kPartnerGroupsFile), *groups_);
}

void TQX5Partners::Register(const TableClass& type) {
    std::unique_lock lock(mutex_);
    // `RefreshTables` walks `tables_` without the lock, and adding an entry could move the others
    // in memory under it. For the same reason nothing that runs during a refresh may register a
    // table: its thread would wait for itself.
    readersDone_.wait(lock, [&] { return !reader_; });
    if (!FindClassLocked([&](const TableClass& known) { return known.id == type.id; }))
        tables_.push_back({type});
}

auto TQX5Partners::FindClass(const std::function<bool(const TableClass&)>& accepts) -> std::optional<TableClass> {
    const std::lock_guard lock(mutex_);
    return FindClassLocked(accepts);
}

auto TQX5Partners::FindClassLocked(const std::function<bool(const TableClass&)>& accepts) const
    -> std::optional<TableClass> {
    const auto table = std::ranges::find_if(tables_, accepts, &Table::type);
    return table == tables_.end() ? std::nullopt : std::optional(table->type);
}

TQX5Partners::PartnerList TQX5Partners::AllPartners() {
    std::unique_lock lock(mutex_);
    // Code that runs during the refresh may ask for partners on the same thread. It gets the list
    // as last published, since waiting here would never end.
    if (reader_ == std::this_thread::get_id())
        return partners_;
    // A reading that is already under way may have passed a table before the caller's change to
    // it. If reading 5 is running, `asked` is 5 and its end does not satisfy the wait below; this
    // thread then starts reading 6 or waits for another thread's, and 6 > 5 holds.
    const std::uint64_t asked = readingsBegun_;
    readersDone_.wait(lock, [&] { return !reader_ || lastReadingDone_ > asked; });
    if (lastReadingDone_ > asked)
        return partners_; // read after this call began
    reader_ = std::this_thread::get_id();
    const std::uint64_t reading = ++readingsBegun_;
    lock.unlock();
    std::vector<std::string> newFaults;
    {
        // Runs even when the refresh throws. Otherwise `reader_` would stay set and all later
        // callers would wait for ever.
        const ScopeExit done([&] {
            const std::lock_guard relock(mutex_);
            reader_.reset();
            lastReadingDone_ = reading;
            readersDone_.notify_all();
        });
        newFaults = RefreshTables();
    }
    lock.lock();
    const PartnerList partners = partners_;
    lock.unlock(); // the log's hooks ask for partner names
    for (const std::string& fault : newFaults)
        SysWatch().Error(Format(TrCommon("Error reading partner table: %s"), fault));
    return partners;
}

/// A table that cannot be read is reported once and keeps its last summaries, so the other transports go on.
std::vector<std::string> TQX5Partners::RefreshTables() {
    bool changed = false;
    std::vector<std::string> newFaults;
    for (Table& table : tables_) {
        try {
            changed |= Refresh(table);
            // Once a table has been read again, the same fault counts as new if it returns.
            table.fault.clear();
        } catch (const std::exception& error) {
            // Without a cursor the next call has to open the table again. A cursor kept from a
            // failed reading could report no change, and the old summaries would stay.
            table.cursor.reset();
            // The exchange stores the new text and compares the old one, so a table that fails
            // three times in the same way is reported the first time only.
            if (std::exchange(table.fault, FaultText(error)) != FaultText(error))
                newFaults.push_back(table.fault);
        }
    }
    if (changed) {
        // A new list is built because other threads may still be reading the old one without a
        // lock. Its order is that of registration, which decides who is found first among partners
        // of the same name.
        auto all = std::make_shared<std::vector<TPartnerInfo>>();
        for (const Table& table : tables_)
            all->insert(all->end(), table.partners.begin(), table.partners.end());
        const std::lock_guard lock(mutex_);
        partners_ = std::move(all);
    }
    return newFaults;
}

/// Gives whether the summaries were read again.
bool TQX5Partners::Refresh(Table& table) {
    // An open cursor whose table has not changed spares reading all its records.
    if (table.cursor && !table.cursor->GetChanged())
        return false;
    // A table that does not exist has no partners. That counts as a change only if there were
    // summaries to drop, so an absent table does not cause a new list on each call.
    if (!table.cursor && !table.type.exists())
        return !std::exchange(table.partners, {}).empty();
    table.cursor = table.type.open(DBMode::Read);
    table.partners = table.cursor->ListPartners();
    return true;
}

std::unique_lock<std::mutex> TQX5Partners::LockGroups() {
    std::unique_lock lock(mutex_);
    // The file is read once. Later changes to it from outside are not noticed, and the next save
    // replaces them.
    if (groups_)
        return lock;
    const Path file = DirMan().Locate(kPartnerGroupsFile);
    try {
        groups_ = ReadPartnerGroups(file);
    } catch (const EXmlError& error) {
        // The damaged file is moved away so that the next `SaveGroups` does not overwrite it.
        // Other errors pass to the caller and leave `groups_` unset, so the next call tries again.
        const Path kept = MoveDamagedFileAside(file);
        // Must be set before the lock is released. The hooks of the log may ask for group names,
        // and with the empty list in place they return at the check above instead of reading the
        // file again.
        groups_.emplace();
        lock.unlock();
        SysWatch().Error(
            Format(TrCommon("Partner groups are damaged and were kept as \"%s\": %s"), kept, error.what()));
        lock.lock();
    }
    return lock;
}

TQX5Partners& Partners() {
    return Service<TQX5Partners>();
}

} // namespace qx5
