#pragma once

#include "platform/services.h"
#include "users/remote_user.h"

namespace qx5 {

inline constexpr std::string_view kRemoteUsersFile = "$DBASE$\\RemoteUsers.xml";

/// The remote users and their groups, for any thread. It always has the built-in groups.
class TRemoteUserDB {
public:
    TRemoteUserDB();

    /// By the exact id.
    std::optional<TRemoteUser> GetUser(std::string_view uid);
    std::optional<TRemoteUserGroup> GetGroup(std::string_view gid);

    /// The user exists once it is saved, the group at once. Both throw `EIDAlreadyExists`; a new user cannot be made
    /// while the file is damaged.
    TRemoteUser CreateNewUser(std::string_view userName);
    TRemoteUserGroup CreateNewGroup(std::string_view groupName);
    /// Both are on disk when they return, so that no crash gives the access back.
    void DeleteUser(std::string_view uid);
    void DeleteGroup(std::string_view gid);

    /// Whatever the case.
    bool IsKnownUser(std::string_view uid) const { return HoldsName(Users(), uid); }
    bool IsKnownGroup(std::string_view gid) const { return HoldsName(Groups(), gid); }
    std::vector<std::string> Users() const { return store_->Names(UserEntries()); }
    std::vector<std::string> Groups() const { return store_->Names(GroupEntries()); }
    std::vector<std::string> GetUsersOfGroup(std::string_view gid) const { return MembersOf(*store_, gid); }
    /// The users that a comma text of users and groups means: sorted, each once.
    std::vector<std::string> ExpandUserList(std::string_view userComma);

    /// Why nobody may log in now, when the file is damaged; none when logins are judged.
    std::optional<std::string> LoginRefusal() const;

    /// Grows with every change.
    std::uint64_t UpdateCounter() const { return store_->UpdateCounter(); }
    void WriteToDisk() { store_->WriteToDisk(); }

private:
    void UpdateDB();
    void CreateBuiltInGroup(std::string_view gid, std::string description);
    TRemoteUserGroup AddGroup(std::string_view groupName);
    std::optional<TRemoteUser> GetUser(std::string_view uid, const UserStore::Steps& steps);
    void TakeOverFormerHttpGroup(const TRemoteUserGroup& former);
    std::string UnusedName(std::string_view wanted);

    const std::shared_ptr<UserStore> store_;
};

/// Null while the module "REMOTEUSER" is stopped.
TRemoteUserDB* RemoteUserDB();

/// Registers the start-up module "REMOTEUSER".
void RegisterUsers(Services& services);

} // namespace qx5
