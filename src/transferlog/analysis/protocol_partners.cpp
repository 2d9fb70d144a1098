/*
 * Keeps pairs of partner key code and name in a plain vector, searched from the front on each
 * lookup. The public methods take the lock and then use `Add` and `FindKeyCode`, which expect it
 * to be held. A name that comes without a key code is stored under a temporary one, and a later
 * call that brings both replaces it and reports the swap through `rekey`.
 */
#include "transferlog/analysis/protocol_partners.h"

#include "foundation/text.h"
#include "platform/format.h"

#include <algorithm>

namespace qx5::analysis {

TProtocolPartnerList::Entry* TProtocolPartnerList::FindKeyCode(const std::string& keyCode) {
    const auto found = std::ranges::find_if(entries_, [&](const Entry& e) { return SameText(e.keyCode, keyCode); });
    return found == entries_.end() ? nullptr : &*found;
}

const TProtocolPartnerList::Entry* TProtocolPartnerList::FindKeyCode(const std::string& keyCode) const {
    // The cast is harmless because the other overload only searches and changes nothing.
    return const_cast<TProtocolPartnerList*>(this)->FindKeyCode(keyCode);
}

// `rekey` runs while `sync_` is held, and the mutex is not recursive, so the callback must not
// call back into this list.
TProtocolPartnerList::Change TProtocolPartnerList::AddPartner(const std::string& keyCode, const std::string& name,
                                                              const Rekey& rekey) {
    const std::lock_guard lock(sync_);
    return Add(keyCode, name, rekey);
}

TProtocolPartnerList::Change TProtocolPartnerList::Add(const std::string& keyCode, const std::string& name,
                                                       const Rekey& rekey) {
    if (keyCode.empty()) {
        std::string temporary;
        // The condition also assigns, so the loop ends with the first free code in `temporary`:
        // with TMP0 and TMP1 taken it stops at TMP2.
        for (int number = 0; FindKeyCode(temporary = Format("TMP%d", number)); ++number) {
        }
        entries_.push_back({temporary, name});
        return Change::Added;
    }
    if (Entry* known = FindKeyCode(keyCode)) {
        // An empty name never wipes out a known one.
        if (name.empty() || name == known->name)
            return Change::None;
        known->name = name;
        return Change::Renamed;
    }
    // Entries may have no name. Without this test two nameless key codes would match each other
    // and be merged into one entry.
    if (!name.empty()) {
        const auto sameName = std::ranges::find_if(entries_, [&](const Entry& e) { return SameText(e.name, name); });
        if (sameName != entries_.end()) {
            // If `PartnerToID` stored a name under TMP0 and the pair K7 with that name arrives,
            // the entry becomes K7 and `rekey` gets TMP0 and K7. The result is still `None`, so
            // only the callback tells of the swap.
            const std::string old = std::exchange(sameName->keyCode, keyCode);
            if (rekey)
                rekey(old, keyCode);
            return Change::None;
        }
    }
    entries_.push_back({keyCode, name});
    return Change::Added;
}

std::string TProtocolPartnerList::IDToPartner(const std::string& keyCode) const {
    const std::lock_guard lock(sync_);
    const Entry* found = FindKeyCode(keyCode);
    // An unknown key code and a known one without a name both give an empty string.
    return found ? found->name : std::string();
}

std::string TProtocolPartnerList::PartnerToID(const std::string& name) {
    const std::lock_guard lock(sync_);
    const auto found = std::ranges::find_if(entries_, [&](const Entry& e) { return SameText(e.name, name); });
    if (found != entries_.end())
        return found->keyCode;
    // Calls `Add` because the lock is already held and `AddPartner` would take it again. With an
    // empty key code `Add` appends in every case, so `back()` is the new entry.
    Add({}, name, {});
    return entries_.back().keyCode;
}

std::vector<std::pair<std::string, std::string>> TProtocolPartnerList::Partners() const {
    const std::lock_guard lock(sync_);
    std::vector<std::pair<std::string, std::string>> partners;
    for (const Entry& entry : entries_)
        partners.emplace_back(entry.keyCode, entry.name);
    return partners;
}

std::size_t TProtocolPartnerList::Count() const {
    const std::lock_guard lock(sync_);
    return entries_.size();
}

void TProtocolPartnerList::Clear() {
    const std::lock_guard lock(sync_);
    entries_.clear();
}

} // namespace qx5::analysis
