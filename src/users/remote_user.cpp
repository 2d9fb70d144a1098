/*
 * Handles the password and the group memberships of one user on top of the buffered reads and
 * writes of `TRemoteItem`. Memberships are one comma text in the user's entry, which is read,
 * changed as a list and set again as a whole. Names are compared without case.
 */
#include "users/remote_user.h"

#include "common/secure/password_hash.h"
#include "foundation/text.h"
#include "platform/crypto.h"
#include "platform/encoding.h"

#include <algorithm>

namespace qx5 {

void TRemoteUser::SetPassword(std::string_view password) {
    Set("passwd", GenerateSecurePWHash(password));
}

// A stored text that is not a hash refuses the login before any comparison.
bool TRemoteUser::ValidatePassword(std::string_view password) const {
    const std::string hash = Get("passwd");
    return IsSecurePWHash(hash) && TestSecurePWHash(password, hash);
}

void TRemoteUser::RepairPassword(const UserStore::Steps& steps) {
    // A clear password takes precedence over whatever `passwd` holds. The new hash and the emptied
    // `password` go out in one save, so the entry does not end up with only one of the two
    // changes.
    if (const std::string clear = Get("password"); !clear.empty()) {
        SetPassword(clear);
        Set("password", "");
        Save(steps);
    } else if (!IsSecurePWHash(Get("passwd"))) {
        Store()->Log(TSWMessageType::smtError,
                     Format(Tr("Error reading password for user \"%s\". For security reasons the password is reset to "
                               "a random value. Please set a new password for this user."),
                            UserID()));
        // The random text is neither logged nor returned, so no login succeeds until a new
        // password is set.
        SetPassword(ToHex(RandomBytes(32)));
        Save(steps);
    }
}

std::vector<std::string> TRemoteUser::Groups() const {
    return KnownAndSorted(ParseCommaText(Get("groups")));
}

void TRemoteUser::AddToGroup(std::string_view gid) {
    std::vector<std::string> groups = Groups();
    groups.emplace_back(gid);
    // The filter drops a `gid` that is not in the store, and a second spelling of a group already
    // listed: adding "sales" to "Sales" leaves "Sales".
    Set("groups", ToCommaText(KnownAndSorted(std::move(groups))));
}

void TRemoteUser::RemoveFromGroup(std::string_view gid) {
    std::vector<std::string> groups = Groups();
    std::erase_if(groups, [&](const std::string& other) { return SameText(other, gid); });
    Set("groups", ToCommaText(groups));
}

// Membership ignores case, so the limit must too: otherwise a member could escape it by a spelling.
bool TRemoteUser::GetLimitedPartners() const {
    const UserStore::Steps steps = Store()->BeginSteps();
    const std::vector<std::string> own = Groups();
    // `IdOf` wants the exact spelling, so the loop takes the names from the store and compares
    // only the membership without case.
    return std::ranges::any_of(Store()->Names(GroupEntries()), [&](const std::string& gid) {
        const auto id = Store()->IdOf(GroupEntries(), gid);
        return id && HoldsName(own, gid) && TRemoteUserGroup(Store(), *id).Has(GroupRight::LimitedPartners);
    });
}

std::vector<std::string> TRemoteUser::KnownAndSorted(std::vector<std::string> groups) const {
    const std::vector<std::string> known = Store()->Names(GroupEntries());
    std::erase_if(groups, [&](const std::string& gid) { return !HoldsName(known, gid); });
    // Sorting has to come first, because `std::unique` removes only neighbours. Being stable, it
    // keeps the earlier of two spellings in front, and that one survives.
    std::ranges::stable_sort(groups, [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
    const auto same = [](const std::string& a, const std::string& b) { return SameText(a, b); };
    groups.erase(std::unique(groups.begin(), groups.end(), same), groups.end());
    return groups;
}

} // namespace qx5
