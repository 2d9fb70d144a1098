/*
 * Collects the edits to one stored user or group in a handle and hands them to the store together
 * on `Save`. Reads look at the pending edits first and then at the store. The name helpers at the
 * end are shared by the user, group and database code.
 */
#include "users/remote_item.h"

#include "platform/text_match.h"

#include <algorithm>

namespace qx5 {

TRemoteItem::TRemoteItem(std::shared_ptr<UserStore> store, const EntryKind& kind, std::string id, std::string newName)
    : store_(std::move(store)), kind_(&kind), id_(std::move(id)), isNew_(!newName.empty()) {
    if (isNew_)
        Set(kind.nameElement, std::move(newName));
}

std::string TRemoteItem::Get(std::string_view element) const {
    const auto changed = changes_.find(element);
    return changed != changes_.end() ? changed->second : store_->Read(*kind_, id_, element);
}

void TRemoteItem::Save() {
    Save(store_->BeginSteps());
}

void TRemoteItem::Save(const UserStore::Steps& /*steps*/) {
    // The name may have been free when the handle was made, and since been taken by a save through
    // another handle.
    if (isNew_)
        RequireUnusedName(*store_, Get(kind_->nameElement));
    // `Write` appends an entry for an id it does not find, so an entry deleted meanwhile has to be
    // skipped here.
    if (!changes_.empty() && (isNew_ || store_->Exists(*kind_, id_)))
        store_->Write(*kind_, id_, changes_);
    isNew_ = false;
    changes_.clear();
    // If this throws, the store already has the values, and a later `Save` tries the disk again.
    store_->WriteToDisk();
}

void RequireUnusedName(UserStore& store, std::string_view name) {
    if (store.IdOf(UserEntries(), name) || store.IdOf(GroupEntries(), name))
        throw EIDAlreadyExists(Format(Tr("A group or user with the name \"%s\" already exists."), name));
}

bool HoldsName(const std::vector<std::string>& names, std::string_view name) {
    return std::ranges::any_of(names, [&](const std::string& other) { return SameText(other, name); });
}

} // namespace qx5
