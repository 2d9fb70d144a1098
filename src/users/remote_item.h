#pragma once

#include "users/user_store.h"

namespace qx5 {

class EIDAlreadyExists : public Exception {
public:
    using Exception::Exception;
};

/// A handle on a user or a group, for one thread at a time. It reads from the database, so it is never out of date,
/// and one whose entry was deleted has no rights. What is set stays in the handle until `Save`.
class TRemoteItem {
public:
    std::string Description() const { return Get("description"); }
    void SetDescription(std::string text) { Set("description", std::move(text)); }

    /// Writes the changes to the database and its file; throws on failure. It does not bring back what was deleted.
    void Save();
    /// The same, as one of the caller's steps.
    void Save(const UserStore::Steps& steps);

protected:
    /// With a `newName`, the entry does not exist before it is saved.
    TRemoteItem(std::shared_ptr<UserStore> store, const EntryKind& kind, std::string id, std::string newName = {});

    std::string Get(std::string_view element) const;
    void Set(std::string_view element, std::string value) { changes_[std::string(element)] = std::move(value); }
    const std::shared_ptr<UserStore>& Store() const { return store_; }

private:
    std::shared_ptr<UserStore> store_;
    const EntryKind* kind_;
    std::string id_;
    bool isNew_;
    UserStore::Values changes_;
};

/// Throws `EIDAlreadyExists` when a user or a group has exactly that name.
void RequireUnusedName(UserStore& store, std::string_view name);

/// Whether `names` holds `name`, whatever its case.
bool HoldsName(const std::vector<std::string>& names, std::string_view name);

} // namespace qx5
