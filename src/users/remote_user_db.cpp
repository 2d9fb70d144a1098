/*
 * Offers the remote users and groups of the program on top of one `UserStore`, which it shares
 * with the handles it gives out. A lookup turns a name into an id, and the handle then works by
 * that id. Construction adds missing built-in groups and moves the members of the former HTTP
 * group over. A damaged file blocks new users and groups, but not the built-in ones. The functions
 * at the end tie the lifetime of the database to a start-up module.
 */
#include "users/remote_user_db.h"

#include "common/backup/backup_manager.h"
#include "common/folders/dir_manager.h"
#include "common/startup/odette_init.h"
#include "foundation/text.h"

#include <set>

namespace qx5 {
namespace {

using enum TSWMessageType;
using RunningUserDB = std::optional<TRemoteUserDB>;

constexpr std::string_view kFormerHTTPUsers = "http";

} // namespace

TRemoteUserDB::TRemoteUserDB() : store_(std::make_shared<UserStore>(DirMan().Locate(kRemoteUsersFile))) {
    UpdateDB();
}

// Runs at each construction and leaves groups that exist as they are. The former group is looked
// up only in the run that creates `kHTTPUsers`.
void TRemoteUserDB::UpdateDB() {
    if (!IsKnownGroup(kHTTPUsers)) {
        CreateBuiltInGroup(kHTTPUsers, Tr("Users allowed to connect to the HTTP Client."));
        if (const auto former = GetGroup(kFormerHTTPUsers))
            TakeOverFormerHttpGroup(*former);
    }
    if (!IsKnownGroup(kClientServerUsers))
        CreateBuiltInGroup(kClientServerUsers, Tr("Users allowed to connect using Client/Server."));
    if (!IsKnownGroup(kWebServiceUsers))
        CreateBuiltInGroup(kWebServiceUsers, Tr("Users allowed to connect using the Web Service"));
}

void TRemoteUserDB::CreateBuiltInGroup(std::string_view gid, std::string description) {
    // Also while the file is damaged: the program knows its own groups, which are never written then.
    TRemoteUserGroup group = AddGroup(gid);
    // `AddGroup` has already put the entry into the store; this save adds the description and
    // brings both to disk.
    group.SetDescription(std::move(description));
    group.Save();
}

void TRemoteUserDB::TakeOverFormerHttpGroup(const TRemoteUserGroup& former) {
    using enum GroupRight;
    // `UpdateDB` has created this group just before, so there is a value.
    TRemoteUserGroup group = GetGroup(kHTTPUsers).value();
    group.SetDescription(former.Description());
    for (const GroupRight right : {DefaultForwarding, AllMessages, RightsDelete})
        group.SetRight(right, former.Has(right));
    group.Save();
    // The members must join the new group before the former one is deleted: `DeleteGroup` takes
    // its name out of their lists, and after that nothing tells who belonged to it.
    for (const std::string& uid : former.GetUsers()) {
        TRemoteUser user = GetUser(uid).value();
        user.AddToGroup(kHTTPUsers);
        user.Save();
    }
    DeleteGroup(kFormerHTTPUsers);
}

std::optional<TRemoteUser> TRemoteUserDB::GetUser(std::string_view uid) {
    return GetUser(uid, store_->BeginSteps());
}

// The password is repaired on each lookup, before the caller gets the handle. A plain lookup can
// therefore change the entry and write the file.
std::optional<TRemoteUser> TRemoteUserDB::GetUser(std::string_view uid, const UserStore::Steps& steps) {
    const auto id = store_->IdOf(UserEntries(), uid);
    if (!id)
        return std::nullopt;
    TRemoteUser user(store_, *id);
    user.RepairPassword(steps);
    return user;
}

std::optional<TRemoteUserGroup> TRemoteUserDB::GetGroup(std::string_view gid) {
    const auto id = store_->IdOf(GroupEntries(), gid);
    return id ? std::optional(TRemoteUserGroup(store_, *id)) : std::nullopt;
}

// Gives the trimmed name, so " Anna " is checked and stored as "Anna". A name of blanks only
// throws.
std::string TRemoteUserDB::UnusedName(std::string_view wanted) {
    const std::string name = Trim(wanted);
    if (name.empty())
        throw Exception(Tr("A user or group needs a name."));
    RequireUnusedName(*store_, name);
    return name;
}

TRemoteUser TRemoteUserDB::CreateNewUser(std::string_view userName) {
    // Users made now would be lost, and would hide that the others are missing.
    if (const auto refusal = LoginRefusal())
        throw Exception(*refusal);
    const std::string uid = UnusedName(userName);
    store_->Log(smtStatus, Format(Tr("New user: %s"), uid));
    // Passing `uid` as the new name marks the handle as new, and nothing is in the store yet. Two
    // handles for the same name can exist; the second one to be saved throws.
    return {store_, store_->NewId(), uid};
}

TRemoteUserGroup TRemoteUserDB::CreateNewGroup(std::string_view groupName) {
    // A group made now would never reach the disk.
    if (const auto refusal = LoginRefusal())
        throw Exception(*refusal);
    return AddGroup(groupName);
}

TRemoteUserGroup TRemoteUserDB::AddGroup(std::string_view groupName) {
    const UserStore::Steps steps = store_->BeginSteps();
    const std::string gid = UnusedName(groupName);
    const std::string id = store_->NewId();
    store_->Log(smtStatus, Format(Tr("New group: %s"), gid));
    store_->Write(GroupEntries(), id, {{"gid", gid}});
    // The entry is written already, so the handle gets no new name. With one, its first `Save`
    // would find this very entry and report the name as taken.
    return {store_, id};
}

void TRemoteUserDB::DeleteUser(std::string_view uid) {
    const UserStore::Steps steps = store_->BeginSteps();
    // An unknown `uid` changes nothing and logs nothing. The log line comes after the disk write,
    // so it is missing when that write throws.
    if (const auto id = store_->IdOf(UserEntries(), uid)) {
        store_->Remove(UserEntries(), *id);
        store_->WriteToDisk();
        store_->Log(smtStatus, Format(Tr("Deleted user: %s"), uid));
    }
}

void TRemoteUserDB::DeleteGroup(std::string_view gid) {
    const UserStore::Steps steps = store_->BeginSteps();
    const auto id = store_->IdOf(GroupEntries(), gid);
    if (!id)
        return;
    // The name must leave the users' lists as well, or a later group of the same name would start
    // with the old members. The loop runs over a copy of the names, which the saves do not
    // disturb.
    for (const std::string& uid : GetUsersOfGroup(gid)) {
        TRemoteUser user = GetUser(uid, steps).value();
        user.RemoveFromGroup(gid);
        user.Save(steps);
    }
    store_->Remove(GroupEntries(), *id);
    store_->WriteToDisk();
    store_->Log(smtStatus, Format(Tr("Deleted group: %s"), gid));
}

// A name is tried as a user first and as a group second; one that is neither is dropped. With the
// group "Sales" holding Anna and Bert, "Anna,Sales" gives Anna and Bert, because the set takes
// Anna once.
std::vector<std::string> TRemoteUserDB::ExpandUserList(std::string_view userComma) {
    std::set<std::string> users;
    for (const std::string& name : ParseCommaText(userComma)) {
        if (IsKnownUser(name))
            users.insert(name);
        else if (const auto group = GetGroup(name))
            std::ranges::copy(group->GetUsers(), std::inserter(users, users.end()));
    }
    std::vector<std::string> sorted(users.begin(), users.end());
    // The set is ordered by character code, which puts "Zoe" before "adam"; this sort ignores case
    // and puts "adam" first.
    std::ranges::stable_sort(sorted, [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
    return sorted;
}

std::optional<std::string> TRemoteUserDB::LoginRefusal() const {
    if (!store_->DamagedCopy())
        return std::nullopt;
    return Tr(
        "No login is possible: the remote user database is damaged. It must be mended or restored from a backup.");
}

// Null both when the service was not registered and when its optional is empty. The pointer must
// not be kept beyond the stop of the module, which destroys the database.
TRemoteUserDB* RemoteUserDB() {
    RunningUserDB* running = FindService<RunningUserDB>();
    return running && *running ? &**running : nullptr;
}

void RegisterUsers(Services& services) {
    // The optional belongs to `services` and not to this function, so the start and stop functions
    // can still refer to it after the return.
    RunningUserDB& database = services.Add<RunningUserDB>();
    const auto start = [&] {
        database.emplace();
        // The file is only ever replaced whole, so a backup needs no lock.
        Backup().RegisterFile(std::string(kRemoteUsersFile));
    };
    const auto stop = [&] {
        // Changes that are still only in memory have to be written before the database is
        // destroyed.
        database->WriteToDisk();
        database.reset();
    };
    OdetteInit().RegisterInitProc("REMOTEUSER", TZazadiZAInitState::oisRegLoaded, StartAndStop(start, stop));
}

} // namespace qx5
