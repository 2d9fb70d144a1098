/*
 * Keeps the entries of the remote users and works out which partners they may see. `Build` matches
 * the entries with the user database, and callers are then found by place or by name. The rights
 * are a copy taken by `RefreshRights`, whereas the visible partners are asked for at every call.
 * `InsideFolder` stands apart and checks paths sent by clients.
 */
#include "remote/cs_client.h"

#include "common/partners/partners.h"
#include "foundation/text.h"
#include "users/remote_user_db.h"

#include <algorithm>

namespace qx5 {

void CSClient::RefreshRights(TRemoteUserDB* users) {
    // The flags below are only ever added to, so a right withdrawn since the last call would stay
    // without this reset.
    rights = {};
    groups.clear();
    const std::optional<TRemoteUser> known = users ? users->GetUser(user) : std::nullopt;
    if (!known)
        return;
    groups = known->Groups();
    for (const std::string& gid : groups) {
        // One group is enough to set a flag: with one group that has `RightsDelete` and another
        // that has `LimitedPartners`, the user may delete and is limited. Groups the database does
        // not know are skipped.
        if (const std::optional<TRemoteUserGroup> group = users->GetGroup(gid)) {
            rights.limited |= group->Has(GroupRight::LimitedPartners);
            rights.canDelete |= group->Has(GroupRight::RightsDelete);
            rights.defaultForward |= group->Has(GroupRight::DefaultForwarding);
            rights.engdatOnly |= group->Has(GroupRight::EngdatOnly);
        }
    }
}

std::vector<TPartnerInfo> CSClient::VisiblePartners() const {
    PartnerFilter filter;
    // `RefreshRights` sets `limited` only from a group, so the list is not empty here.
    if (rights.limited)
        filter.userGroups = groups;
    return Partners().GetPartners(filter);
}

std::optional<TPartnerInfo> CSClient::VisiblePartner(std::string_view name) const {
    for (TPartnerInfo& partner : VisiblePartners()) {
        if (SameText(partner.name, name))
            return std::move(partner);
    }
    return std::nullopt;
}

void CSClientList::Build(TRemoteUserDB* users, const std::function<void(int connection)>& disconnect) {
    // Without a database there are no names, so every entry loses its user and those online are
    // disconnected.
    const std::vector<std::string> names = users ? users->Users() : std::vector<std::string>();
    for (const std::unique_ptr<CSClient>& client : clients_) {
        if (client->user.empty())
            continue;
        if (std::ranges::find(names, client->user) == names.end()) {
            if (client->Online())
                disconnect(client->currentConnection);
            client->user.clear();
        } else {
            client->RefreshRights(users);
        }
    }
    for (const std::string& name : names) {
        // With entries a, b and names b, c, a's place 0 is emptied, b keeps 1 and c gets 2. If a
        // returns later, it gets a new place. `Find` also skips a name listed twice.
        if (name.empty() || Find(name))
            continue;
        auto client = std::make_unique<CSClient>();
        client->user = name;
        client->RefreshRights(users);
        clients_.push_back(std::move(client));
    }
}

CSClient* CSClientList::Find(std::string_view user) {
    // An empty name would otherwise match the entry of a user who is gone.
    if (user.empty())
        return nullptr;
    const auto found = std::ranges::find_if(clients_, [&](const auto& client) { return client->user == user; });
    return found == clients_.end() ? nullptr : found->get();
}

int CSClientList::IdOf(const CSClient& client) const {
    const auto found = std::ranges::find_if(clients_, [&](const auto& entry) { return entry.get() == &client; });
    return found == clients_.end() ? -1 : static_cast<int>(found - clients_.begin());
}

CSClient* CSClientList::ForCaller(std::int64_t id, std::string_view user, int connection) {
    // The id comes from the client, so its range is checked before it is used as an index.
    if (id < 0 || static_cast<std::size_t>(id) >= clients_.size())
        return nullptr;
    CSClient* client = clients_[static_cast<std::size_t>(id)].get();
    // Every function acts for the user of the calling connection only.
    if (client->user.empty() || client->user != user || client->currentConnection != connection)
        return nullptr;
    return client;
}

std::optional<Path> InsideFolder(const Path& folder, std::string_view relative) {
    if (relative.empty() || relative.front() == '\\' || relative.front() == '/' ||
        relative.find(':') != std::string_view::npos)
        return std::nullopt;
    Path path = folder;
    // Both separators split, whatever the platform: "a\b/c" becomes three elements below the
    // folder, and "a\..\b" gives none. Only the text is checked, not whether the path exists.
    for (const std::string& element : SplitStrings(std::string(relative), "\\")) {
        for (const std::string& part : SplitStrings(element, "/")) {
            if (part.empty() || part == "." || part == "..")
                return std::nullopt;
            path /= part;
        }
    }
    return path;
}

} // namespace qx5
