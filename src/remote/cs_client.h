#pragma once

#include "common/partners/partner_info.h"
#include "platform/path.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qx5 {

class TRemoteUserDB;

/// One remote user of the client/server interface.
struct CSClient {
    struct Rights {
        bool limited = false;        ///< sees only the partners of its groups
        bool canDelete = false;      ///< may delete received files
        bool defaultForward = false; ///< receives deliveries that nobody else is named for
        bool engdatOnly = false;     ///< receives only ENGDAT messages
    };
    std::string user; ///< empty once the user is gone
    std::vector<std::string> groups;
    Rights rights;
    int currentConnection = -1;

    bool Online() const { return currentConnection >= 0; }
    /// Reads the user's groups and the rights they give; none for a user who is gone.
    void RefreshRights(TRemoteUserDB* users);
    std::vector<TPartnerInfo> VisiblePartners() const;
    std::optional<TPartnerInfo> VisiblePartner(std::string_view name) const;
};

/// The entries of the remote users. An entry's place is the id by which its clients name it, so entries are never
/// removed while the server runs: that of a user who is gone only loses its name.
class CSClientList {
public:
    using Entries = std::vector<std::unique_ptr<CSClient>>;

    /// Entries for new users and fresh rights for known ones; a user who is gone loses its name, and its session
    /// through `disconnect`.
    void Build(TRemoteUserDB* users, const std::function<void(int connection)>& disconnect);
    void Clear() { clients_.clear(); }

    CSClient* Find(std::string_view user);
    int IdOf(const CSClient& client) const;
    /// The entry named by `id`, when it is the one of the calling connection and its user.
    CSClient* ForCaller(std::int64_t id, std::string_view user, int connection);

    Entries::const_iterator begin() const { return clients_.begin(); }
    Entries::const_iterator end() const { return clients_.end(); }

private:
    Entries clients_;
};

/// A relative path from a client that stays inside its folder: no root, no drive, no "..".
std::optional<Path> InsideFolder(const Path& folder, std::string_view relative);

} // namespace qx5
