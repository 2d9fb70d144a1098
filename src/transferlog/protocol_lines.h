#pragma once

#include "common/events/register_module.h"
#include "transferlog/protocol_format.h"

namespace qx5 {

/// Takes one finished element, without its line end. It is called while the engine delivers the event.
using ProtocolLineSink = std::function<void(JobEvent event, std::string line)>;

/// An engine module that words each event as a line of the transfer protocol.
TRegisterModule CreateProtocolModule(std::string name, ProtocolLineSink sink);

} // namespace qx5
