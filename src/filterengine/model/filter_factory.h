#pragma once

#include "filterengine/model/filter_object.h"

namespace qx5 {

/// Makes filters by the class names that graph texts use. It is filled while the program starts and only read later.
class TFilterFactory {
public:
    using Maker = std::function<std::unique_ptr<TFilterObject>()>;

    /// The first to register a name keeps it.
    void RegisterFilter(std::string className, Maker maker);
    template <typename Filter>
    void RegisterFilter(std::string className) {
        RegisterFilter(std::move(className), [] { return std::make_unique<Filter>(); });
    }

    /// Null for an unknown class. Case does not count.
    std::unique_ptr<TFilterObject> CreateFilter(std::string_view className) const;

private:
    std::map<std::string, Maker, CaseBlindLess> makers_;
};

TFilterFactory& FilterFactory();

} // namespace qx5
