#pragma once

#include "gui/partner_edit/partner_edit_page.h"

#include <functional>
#include <map>
#include <optional>
#include <typeindex>

namespace qx5 {

/// A kind of page: how to make one, and what to call it in messages.
struct TPartnerEditPageClass {
    std::string className;
    std::function<TfrPartnerEditPage*(QWidget* owner)> create;

    template <typename Page>
    static TPartnerEditPageClass Of(std::string className) {
        return {std::move(className), [](QWidget* owner) -> TfrPartnerEditPage* { return new Page(owner); }};
    }
};

/// A kind of shared data, by its type.
struct TSharedDataClass {
    std::type_index id;
    std::string className;
    std::function<std::unique_ptr<TPartnerSharedData>()> create;

    template <typename Data>
    static TSharedDataClass Of(std::string className) {
        return {typeid(Data), std::move(className), [] { return std::make_unique<Data>(); }};
    }
};

struct TRegisteredPage {
    TPartnerEditPageClass pageClass;
    int sortOrder = 0;
};

/// The pages of one partner type, in ascending sort order.
struct TRegisteredPages {
    TPartnerType partnerType;
    std::optional<TSharedDataClass> sharedDataClass;
    std::vector<TRegisteredPage> pages;

    std::vector<TPartnerEditPageClass> PageClasses() const;
};

/// The edit pages that the partner types have registered, for the one partner edit dialog. The program makes it once;
/// the transports fill it at their start, before the dialog is first used, and it never shrinks.
class TPartnerEditPages {
public:
    /// Adds a page for the type. A page goes before the first one of equal or greater sort order, so of equal ones the
    /// page registered last comes first. A shared-data class other than the one the type has already is refused
    /// with an exception, and the page is not added.
    void RegisterEditPage(TPartnerType type, TPartnerEditPageClass pageClass, int sortOrder,
                          std::optional<TSharedDataClass> sharedDataClass = {});
    /// Null when the type registered nothing.
    const TRegisteredPages* GetRegisteredPages(TPartnerType type) const;
    const TSharedDataClass* GetRegisteredSharedDataClass(TPartnerType type) const;

    /// In manual mode the dialog keeps its design size and stores no geometry.
    bool manualMode = false;

private:
    std::vector<TRegisteredPages> types_; ///< in the order in which the types first registered
};

/// The program's registry.
TPartnerEditPages& PartnerEditPages();

} // namespace qx5
