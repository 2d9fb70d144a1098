/*
 * Looks up and merges references within an item, and items within a list. Searches are linear and
 * hand out pointers or references into the vectors, which hold only until something is added or
 * removed. The list operations share one predicate, so they agree on when two items are the same.
 */
#include "security/certdb/cert_item.h"

#include "platform/error.h"
#include "platform/format.h"
#include "platform/text_match.h"

#include <algorithm>

namespace qx5 {
namespace {

// The lambda copies the view, not the text behind it, so the text must stay alive and unchanged
// during the search.
auto IsItem(std::string_view name, int mandantIdx) {
    return [=](const TCertItem& item) { return item.mandantIdx == mandantIdx && SameText(item.name, name); };
}

} // namespace

TCertReference* TCertItem::FindCert(const Certificate& certificate) {
    const auto found = std::ranges::find(refs, certificate.Sha1(), &TCertReference::digest);
    return found == refs.end() ? nullptr : &*found;
}

TCertReference* TCertItem::FindCertRef(const TCertReference& reference) {
    const auto found =
        std::ranges::find_if(refs, [&](const TCertReference& own) { return own.RefersToSame(reference); });
    return found == refs.end() ? nullptr : &*found;
}

TCertReference& TCertItem::Merge(const TCertReference& reference) {
    TCertReference* own = FindCertRef(reference);
    if (!own)
        return refs.emplace_back(reference);
    // On a match only the purposes are merged, so masks 1 and 4 give 5; the other fields of the
    // reference in the item stay as they were.
    own->usages |= reference.usages;
    return *own;
}

void TCertItem::Merge(const TCertItem& other) {
    for (const TCertReference& reference : other.refs)
        Merge(reference);
}

TCertItem TCertItem::Clone(TCertUsageSet usages, bool allowEmptyUsage) const {
    TCertItem copy{name, mandantIdx};
    for (const TCertReference& reference : refs) {
        const TCertUsageSet shared = reference.usages & usages;
        // For a request of B and C, a reference with A and B is copied with B alone, and one with
        // only A is dropped. `allowEmptyUsage` admits just those that had no purposes to begin
        // with.
        if (!shared.Empty() || (allowEmptyUsage && reference.usages.Empty()))
            copy.refs.emplace_back(reference).usages = shared;
    }
    return copy;
}

const TCertItem* TCertItemList::GetCertItem(std::string_view name, int mandantIdx) const {
    const auto found = std::ranges::find_if(items_, IsItem(name, mandantIdx));
    return found == items_.end() ? nullptr : &*found;
}

TCertItem& TCertItemList::Force(std::string_view name, int mandantIdx) {
    const auto found = std::ranges::find_if(items_, IsItem(name, mandantIdx));
    return found == items_.end() ? items_.emplace_back(TCertItem{std::string(name), mandantIdx}) : *found;
}

void TCertItemList::AddCertItem(TCertItem item) {
    if (GetCertItem(item.name, item.mandantIdx))
        throw Exception(Format("Duplicate CertItem name: \"%s\"", item.name));
    items_.push_back(std::move(item));
}

void TCertItemList::ReplaceCertItem(std::string_view name, TCertItem item, int mandantIdx) {
    item.name = name;
    item.mandantIdx = mandantIdx;
    // Compares with the item's own copy of the name, because `name` may point into the very item
    // that is erased here. The replacement then goes to the end of the list.
    std::erase_if(items_, IsItem(item.name, mandantIdx));
    items_.push_back(std::move(item));
}

TCertReference* TCertItemList::FindCertRef(const Certificate& certificate) {
    for (TCertItem& item : items_)
        if (TCertReference* reference = item.FindCert(certificate))
            return reference;
    return nullptr;
}

} // namespace qx5
