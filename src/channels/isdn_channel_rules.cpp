/*
 * Decides from the slot counts and the VIP lists who gets an ISDN channel, with one list for
 * callers and another for jobs.
 */
#include "channels/isdn_channel_rules.h"

#include "channels/abstract_handler.h"
#include "channels/channel_settings.h"
#include "common/events/odette_interface.h"

#include <algorithm>

namespace qx5 {

int IsdnChannelRules::ChannelCount(TL3Type type, const L3AbstractHandler* handler) {
    const int configured = ConfiguredChannelCount(type);
    // With 8 channels configured and a handler limit of 2 the result is 2; without a handler or a
    // limit it stays 8.
    return handler ? std::min(configured, handler->ChannelLimit().value_or(configured)) : configured;
}

bool IsdnChannelRules::VIPsOnly(TVIPList& list, IsdnChannelUse use) {
    // With 4 slots and all 4 free anyone may take the first; at 3 free only VIPs may.
    return list.GetVIPCount(use.slots) > 0 && use.free < use.slots;
}

bool IsdnChannelRules::VIPJobsOnly(IsdnChannelUse use) {
    return VIPsOnly(out_, use);
}

bool IsdnChannelRules::AdmitCaller(IsdnChannelUse use, const std::string& caller, const std::string& called) {
    if (!VIPsOnly(in_, use) || in_.IsVIP(caller))
        return true;
    const ConnectionId id = OdetteInterface().BeginConnection(TOFTPParams(TL3Type::l3tISDN, 0, called, caller, true));
    OdetteInterface().InternalError(id, {}, ErrorClass::Error, InternalErrors::IncomingBlocked);
    OdetteInterface().ConnectionClosed(id, false);
    return false;
}

} // namespace qx5
