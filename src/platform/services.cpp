/*
 * Runs the endings last to first, taking each off the list before its call so that endings it adds
 * run too.
 */
#include "platform/services.h"

#include "platform/format.h"

#include <stdexcept>

namespace qx5 {

Services::~Services() {
    while (!endings_.empty()) {
        const auto end = std::move(endings_.back());
        endings_.pop_back();
        end();
    }
}

void Services::Fail(const char* fault, const std::type_info& type) {
    throw std::logic_error(Format("Service %s is %s", type.name(), fault));
}

} // namespace qx5
