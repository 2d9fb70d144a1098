/*
 * Holds the XML document of users and groups in memory and guards it with one mutex. Lookups go
 * through an index that is built on demand and thrown away on each change. The same change raises
 * a counter, which tells `WriteToDisk` whether there is anything to save. Methods ending in
 * `Locked`, and the helpers `Entries`, `Find` and `Changed`, expect the caller to hold the mutex.
 * After a damaged file was found, the store works in memory only.
 */
#include "users/user_store.h"

#include "foundation/xml_helpers.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/format_settings.h"

#include <algorithm>

namespace qx5 {
namespace {

using enum TSWMessageType;

/// The smallest step that an id shows, in days.
constexpr double kIdStep = 1e-9;

} // namespace

// The element list does two jobs in `Write`: it says which elements can be written and in which
// order they are put. A new element must be added here.
const EntryKind& UserEntries() {
    static const EntryKind kind{
        "users",
        "user",
        "uid",
        {"id", "uid", "description", "passwd", "telephone", "mailaddress", "groups", "password"}};
    return kind;
}

const EntryKind& GroupEntries() {
    static const EntryKind kind{"groups",
                                "group",
                                "gid",
                                {"gid", "id", "description", "defaultforwarding", "allmessages", "rightsdelete",
                                 "limitedpartners", "engdatonly"}};
    return kind;
}

UserStore::UserStore(Path file)
    : operation_(SysWatch().BeginParallelOp(SysWatch().BaseOperation(), "rUserDB")), file_(std::move(file)) {
    // A failed `Load` has moved the file away and set `damagedCopy_`; the store then goes on with
    // an empty document, as it does when there is no file.
    if (FileExists(file_) && Load())
        return;
    document_ = XmlDocument();
    document_.CreateRoot("remotedb");
    ++updateCounter_;
    // `Load` has just logged the damage, so the message about an earlier copy is not wanted as
    // well.
    if (damagedCopy_)
        return;
    // A damaged file kept aside at an earlier start, and neither mended nor restored since, still counts.
    if (const Path earlier = file_.native() + ".damaged"; FileExists(earlier)) {
        // From here on `WriteToDisk` leaves the disk alone, just as when the damage is found at
        // this start.
        damagedCopy_ = earlier;
        Log(smtError, Format(Tr("The remote user database \"%s\" is missing, and its damaged copy \"%s\" is kept. "
                                "No web or remote user can log in until the file is mended and put back, or restored "
                                "from a backup; to start with no users, remove the damaged copy."),
                             file_, earlier));
        return;
    }
    Log(smtStatus, Format(Tr("Created new remote user database: %s"), file_));
}

// Only an XML error counts as damage. Any other exception leaves the constructor, and the file
// stays where it is.
bool UserStore::Load() {
    try {
        document_ = XmlDocument::LoadFile(file_);
        Log(smtStatus, Format(Tr("Remote user database loaded: %s"), file_));
        return true;
    } catch (const EXmlError&) {
        // Every web and remote user is in it: it is kept as it is, and nothing takes its place on disk.
        damagedCopy_ = MoveDamagedFileAside(file_);
        Log(smtError, Format(Tr("The remote user database \"%s\" is damaged and was kept as \"%s\". No web or remote "
                                "user can log in until the file is mended and put back, or restored from a backup."),
                             file_, *damagedCopy_));
        return false;
    }
}

std::vector<XmlNode> UserStore::Entries(const EntryKind& kind) const {
    return document_.Root().Child(kind.list).Elements(kind.entry);
}

// Finds the first entry whose child `element` has exactly this text, or gives an empty node. The
// first search for an element builds its index under a key such as "users/uid". `try_emplace`
// keeps the earlier entry when two have the same text. This fills `found_` even for const callers,
// so they need the mutex too.
XmlNode UserStore::Find(const EntryKind& kind, std::string_view element, std::string_view text) const {
    const std::string key = std::string(kind.list).append(1, '/').append(element);
    auto index = found_.find(key);
    if (index == found_.end()) {
        index = found_.emplace(key, std::map<std::string, XmlNode, std::less<>>()).first;
        for (const XmlNode& entry : Entries(kind))
            index->second.try_emplace(entry.Child(element).Text(), entry);
    }
    const auto entry = index->second.find(text);
    return entry == index->second.end() ? XmlNode() : entry->second;
}

// Must follow each change of the document: the index would otherwise go on giving removed nodes or
// old texts, and the change would not be saved.
void UserStore::Changed() {
    ++updateCounter_;
    found_.clear();
}

std::vector<std::string> UserStore::Names(const EntryKind& kind) const {
    const std::lock_guard lock(mutex_);
    return NamesLocked(kind);
}

// An entry without a name element is left out.
std::vector<std::string> UserStore::NamesLocked(const EntryKind& kind) const {
    std::vector<std::string> names;
    for (const XmlNode& entry : Entries(kind))
        if (const XmlNode name = entry.Child(kind.nameElement))
            names.push_back(name.Text());
    return names;
}

std::optional<std::string> UserStore::IdOf(const EntryKind& kind, std::string_view name) {
    const std::lock_guard lock(mutex_);
    return IdOfLocked(kind, name);
}

std::optional<std::string> UserStore::IdOfLocked(const EntryKind& kind, std::string_view name) {
    const XmlNode entry = Find(kind, kind.nameElement, name);
    if (!entry || name.empty())
        return std::nullopt;
    const std::string id = entry.Child("id").Text();
    // An id counts only if searching for it leads back to this entry. If Anna and Bert both have
    // the id 5 and Anna comes first, the index gives Anna: she keeps it, and Bert gets a new one
    // below.
    if (!id.empty() && Find(kind, "id", id) == entry)
        return id;
    // The new id is only in memory until the next `WriteToDisk`. So even a lookup can raise the
    // counter.
    const XmlNode set = SetChildValue(entry, "id", NewIdLocked());
    Changed();
    return set.Text();
}

std::string UserStore::NewId() {
    const std::lock_guard lock(mutex_);
    return NewIdLocked();
}

std::string UserStore::NewIdLocked() {
    for (;;) {
        // The id is the current time in days, but at least one step above the last one, so calls
        // at the same moment or after the clock was set back still differ. Two calls at 45000.5
        // give 45000.5000000000 and 45000.5000000010.
        lastId_ = std::max(Now().ToSerial(), lastId_ + kIdStep);
        std::string id = Format("%.10f", lastId_);
        std::ranges::replace(id, '.', Formats().decimalSeparator);
        // Users and groups are both searched, so a new id is unique across the two lists. On a
        // clash the loop moves on by at least one step.
        if (!Find(UserEntries(), "id", id) && !Find(GroupEntries(), "id", id))
            return id;
    }
}

bool UserStore::Exists(const EntryKind& kind, std::string_view id) const {
    const std::lock_guard lock(mutex_);
    return static_cast<bool>(Find(kind, "id", id));
}

std::string UserStore::Read(const EntryKind& kind, std::string_view id, std::string_view element) const {
    const std::lock_guard lock(mutex_);
    return ReadLocked(kind, id, element);
}

std::string UserStore::ReadLocked(const EntryKind& kind, std::string_view id, std::string_view element) const {
    return Find(kind, "id", id).Child(element).Text();
}

void UserStore::Write(const EntryKind& kind, std::string_view id, const Values& values) {
    const std::lock_guard lock(mutex_);
    XmlNode entry = Find(kind, "id", id);
    // An unknown id makes a new entry. A caller that must not bring back a deleted one has to ask
    // `Exists` first, as `TRemoteItem::Save` does.
    if (!entry) {
        entry = ForceXPath(kind.list, document_.Root()).AppendElement(kind.entry);
        entry.AppendTextElement("id", id);
    }
    // The loop follows the kind's list and not `values`: elements without a new value keep their
    // text, and a value whose element is not listed is ignored. Inserting each child again puts
    // them in the order of the list.
    for (const std::string_view element : kind.elements) {
        if (const auto value = values.find(element); value != values.end())
            SetChildValueDef(entry, element, value->second, "");
        if (const XmlNode child = entry.Child(element))
            entry.Insert(child);
    }
    Changed();
}

void UserStore::Remove(const EntryKind& kind, std::string_view id) {
    const std::lock_guard lock(mutex_);
    // An unknown id leaves the counter alone, so it causes no write.
    if (const XmlNode entry = Find(kind, "id", id)) {
        entry.Remove();
        Changed();
    }
}

void UserStore::WriteToDisk() {
    {
        const std::lock_guard lock(mutex_);
        // While the file is damaged its place stays free for the mended or restored copy.
        if (savedCounter_ == updateCounter_ || damagedCopy_)
            return;
        ForceDirectories(file_.parent_path());
        // The file holds the password hashes, so only its owner gets rights to it.
        SaveXMLFormatted(document_, file_, false, FileRights::OwnerOnly);
        // Set only after the save has succeeded; if it throws, the document still counts as
        // unsaved and the next call tries again.
        savedCounter_ = updateCounter_;
    }
    // The block above has ended, so the mutex is free while the message is posted.
    Log(smtStatus, Format(Tr("Database saved: %s"), file_));
}

std::uint64_t UserStore::UpdateCounter() const {
    const std::lock_guard lock(mutex_);
    return updateCounter_;
}

void UserStore::Log(TSWMessageType type, std::string_view text) const {
    // `link` has to live until `Post` returns, so that the message falls under the store's own
    // operation.
    const auto link = SysWatch().LinkParallelOp(operation_.Get());
    SysWatch().Post(type, text);
}

} // namespace qx5
