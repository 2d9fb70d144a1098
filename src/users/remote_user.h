#pragma once

#include "users/remote_user_group.h"
#include "users/remote_user_mailbox.h"

namespace qx5 {

/// Somebody who works with the system from outside the main window.
class TRemoteUser : public TRemoteItem {
public:
    TRemoteUser(std::shared_ptr<UserStore> store, std::string id, std::string newName = {})
        : TRemoteItem(std::move(store), UserEntries(), std::move(id), std::move(newName)) {}

    std::string UserID() const { return Get("uid"); }
    std::string Telephone() const { return Get("telephone"); }
    void SetTelephone(std::string number) { Set("telephone", std::move(number)); }
    std::string MailAddress() const { return Get("mailaddress"); }
    void SetMailAddress(std::string address) { Set("mailaddress", std::move(address)); }

    void SetPassword(std::string_view password);
    bool ValidatePassword(std::string_view password) const;
    /// Hashes a password that an older version stored in the clear, and replaces a damaged one by one that nobody
    /// knows. One of the caller's steps.
    void RepairPassword(const UserStore::Steps& steps);

    /// Those that exist, sorted.
    std::vector<std::string> Groups() const;
    bool IsMemberOf(std::string_view gid) const { return HoldsName(Groups(), gid); }
    /// Does nothing for a group that does not exist.
    void AddToGroup(std::string_view gid);
    void RemoveFromGroup(std::string_view gid);

    bool HTTP_allowed() const { return IsMemberOf(kHTTPUsers); }
    /// Whether any of the groups limits the partners that its members see.
    bool GetLimitedPartners() const;

private:
    std::vector<std::string> KnownAndSorted(std::vector<std::string> groups) const;
};

} // namespace qx5
