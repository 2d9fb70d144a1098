/*
 * Translates the rights of a group into child elements of its entry, and finds its members by
 * searching the users, since membership is stored with the user.
 */
#include "users/remote_user_group.h"

#include "foundation/text.h"

namespace qx5 {
namespace {

std::string_view ElementOf(GroupRight right) {
    // The order must match `GroupRight`, whose value is the index. A new right also needs its
    // element in `GroupEntries`, or `Write` ignores it.
    constexpr std::string_view kElements[] = {"defaultforwarding", "allmessages", "rightsdelete", "limitedpartners",
                                              "engdatonly"};
    return kElements[static_cast<std::size_t>(right)];
}

} // namespace

bool TRemoteUserGroup::Has(GroupRight right) const {
    return Get(ElementOf(right)) == "true";
}

void TRemoteUserGroup::SetRight(GroupRight right, bool given) {
    Set(ElementOf(right), given ? "true" : "");
}

std::vector<std::string> TRemoteUserGroup::GetUsers() const {
    return MembersOf(*Store(), GID());
}

std::vector<std::string> MembersOf(UserStore& store, std::string_view gid) {
    // One hold covers the names, the ids and the lists, and all reads go through it.
    UserStore::Held held = store.Hold();
    std::vector<std::string> members = held.Names(UserEntries());
    std::erase_if(members, [&](const std::string& uid) {
        const auto id = held.IdOf(UserEntries(), uid);
        return !id || !HoldsName(ParseCommaText(held.Read(UserEntries(), *id, "groups")), gid);
    });
    return members;
}

} // namespace qx5
