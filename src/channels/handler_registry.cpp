/*
 * Keeps one factory per transport type in a map and calls it on demand, so `Make` gives whatever
 * the factory builds at that moment.
 */
#include "channels/handler_registry.h"

#include "platform/services.h"

#include <stdexcept>

namespace qx5 {

void L3HandlerRegistry::Register(TL3Type type, L3HandlerFactory factory) {
    // For a known type `emplace` changes nothing, so the first factory stays in force after the
    // throw.
    if (!factories_.emplace(type, std::move(factory)).second)
        throw std::logic_error("a second handler for " + L3TypeToString(type));
}

TL3TypeSet L3HandlerRegistry::Types() const {
    TL3TypeSet types;
    for (const auto& [type, factory] : factories_)
        types.insert(type);
    return types;
}

std::unique_ptr<L3AbstractHandler> L3HandlerRegistry::Make(TL3Type type, TMainControl& manager) const {
    const auto found = factories_.find(type);
    return found == factories_.end() ? nullptr : found->second(manager);
}

L3HandlerRegistry& L3Handlers() {
    return Service<L3HandlerRegistry>();
}

} // namespace qx5
