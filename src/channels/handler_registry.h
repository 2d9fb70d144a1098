#pragma once

#include "channels/abstract_handler.h"
#include "platform/error.h"

#include <functional>
#include <map>
#include <memory>

namespace qx5 {

/// The sockets of this machine cannot be used at all: the program cannot do its work and stops.
class ETCPIPInitError : public Exception {
public:
    using Exception::Exception;
};

/// Makes the handler of one transport, for the manager that will own it. May throw `ETCPIPInitError` when the
/// transport cannot start at all.
using L3HandlerFactory = std::function<std::unique_ptr<L3AbstractHandler>(TMainControl& manager)>;

/// The transports that the program offers: one factory for each `TL3Type`. The program fills it from each
/// transport's `Register…()` function before the channel manager starts; the manager makes the handlers from it in
/// `TL3Type` order whenever it builds its transports anew. A type that nobody registered has no handler.
class L3HandlerRegistry {
public:
    /// A second factory for a type is a bug, and throws `std::logic_error`.
    void Register(TL3Type type, L3HandlerFactory factory);
    bool Has(TL3Type type) const { return factories_.contains(type); }
    /// The registered types, in `TL3Type` order.
    TL3TypeSet Types() const;
    /// A new handler for `type`, or null when none is registered.
    std::unique_ptr<L3AbstractHandler> Make(TL3Type type, TMainControl& manager) const;

private:
    std::map<TL3Type, L3HandlerFactory> factories_;
};

/// The registry of the running program; `RegisterChannels` adds it.
L3HandlerRegistry& L3Handlers();

} // namespace qx5
