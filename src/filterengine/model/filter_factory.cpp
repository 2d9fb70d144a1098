#include "filterengine/model/filter_factory.h"

#include "platform/services.h"

namespace qx5 {

TFilterFactory& FilterFactory() {
    return Service<TFilterFactory>();
}

void TFilterFactory::RegisterFilter(std::string className, Maker maker) {
    makers_.emplace(std::move(className), std::move(maker));
}

std::unique_ptr<TFilterObject> TFilterFactory::CreateFilter(std::string_view className) const {
    const auto found = makers_.find(className);
    return found == makers_.end() ? nullptr : found->second();
}

} // namespace qx5
