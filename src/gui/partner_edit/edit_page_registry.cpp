#include "gui/partner_edit/edit_page_registry.h"

#include "platform/error.h"
#include "platform/format.h"
#include "platform/services.h"

#include <algorithm>

namespace qx5 {

std::vector<TPartnerEditPageClass> TRegisteredPages::PageClasses() const {
    std::vector<TPartnerEditPageClass> classes;
    for (const TRegisteredPage& page : pages)
        classes.push_back(page.pageClass);
    return classes;
}

void TPartnerEditPages::RegisterEditPage(TPartnerType type, TPartnerEditPageClass pageClass, int sortOrder,
                                         std::optional<TSharedDataClass> sharedDataClass) {
    auto entry = std::find_if(types_.begin(), types_.end(), [type](const auto& e) { return e.partnerType == type; });
    if (entry == types_.end()) {
        types_.push_back({.partnerType = type, .sharedDataClass = {}, .pages = {}});
        entry = std::prev(types_.end());
    }
    if (sharedDataClass) {
        if (!entry->sharedDataClass)
            entry->sharedDataClass = sharedDataClass;
        else if (entry->sharedDataClass->id != sharedDataClass->id)
            throw Exception(Format("SharedDataClass mismatch on page %s! New class: %s / Existing class: %s",
                                   pageClass.className, sharedDataClass->className, entry->sharedDataClass->className));
    }
    const auto place = std::find_if(entry->pages.begin(), entry->pages.end(),
                                    [sortOrder](const TRegisteredPage& page) { return page.sortOrder >= sortOrder; });
    entry->pages.insert(place, {std::move(pageClass), sortOrder});
}

const TRegisteredPages* TPartnerEditPages::GetRegisteredPages(TPartnerType type) const {
    const auto entry =
        std::find_if(types_.begin(), types_.end(), [type](const auto& e) { return e.partnerType == type; });
    return entry == types_.end() ? nullptr : &*entry;
}

const TSharedDataClass* TPartnerEditPages::GetRegisteredSharedDataClass(TPartnerType type) const {
    const TRegisteredPages* pages = GetRegisteredPages(type);
    return pages && pages->sharedDataClass ? &*pages->sharedDataClass : nullptr;
}

TPartnerEditPages& PartnerEditPages() {
    return Service<TPartnerEditPages>();
}

} // namespace qx5
