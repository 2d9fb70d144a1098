#pragma once

#include "users/remote_item.h"

namespace qx5 {

// The built-in groups: their members may use the web interface, the client/server interface and the web service.
inline constexpr std::string_view kHTTPUsers = "HTTP-Users";
inline constexpr std::string_view kClientServerUsers = "Client/Server-Users";
inline constexpr std::string_view kWebServiceUsers = "WebService";

enum class GroupRight { DefaultForwarding, AllMessages, RightsDelete, LimitedPartners, EngdatOnly };

/// A group of remote users, and the rights that it gives them.
class TRemoteUserGroup : public TRemoteItem {
public:
    TRemoteUserGroup(std::shared_ptr<UserStore> store, std::string id, std::string newName = {})
        : TRemoteItem(std::move(store), GroupEntries(), std::move(id), std::move(newName)) {}

    std::string GID() const { return Get("gid"); }
    bool Has(GroupRight right) const;
    void SetRight(GroupRight right, bool given);
    /// The ids of the members.
    std::vector<std::string> GetUsers() const;
};

/// The ids of the users whose groups include `gid`, whatever its case, in the order of the document.
std::vector<std::string> MembersOf(UserStore& store, std::string_view gid);

} // namespace qx5
