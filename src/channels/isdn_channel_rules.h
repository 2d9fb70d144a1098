#pragma once

#include "channels/isdn_vip_list.h"
#include "common/transfer/transport.h"

#include <string>

namespace qx5 {

class L3AbstractHandler;

/// The ISDN slots of the channel table at one moment.
struct IsdnChannelUse {
    int slots = 0;
    int free = 0;
};

/// The rules of the ISDN channels: how many the table gets, and who may have one while they are short. While some
/// ISDN channel is taken and partners keep a channel for themselves ("VIP"), only those partners' jobs are dialled
/// and only their callers are let in; with fewer than two ISDN channels the rules never apply. The manager asks it
/// under the channel lock; it knows nothing of the manager or its thread.
class IsdnChannelRules {
public:
    /// The channels of a transport: its configured count, bounded by what its handler can carry at once (the B
    /// channels of the ISDN controllers in use).
    static int ChannelCount(TL3Type type, const L3AbstractHandler* handler);

    /// Whether only jobs of VIP partners may be dialled now.
    bool VIPJobsOnly(IsdnChannelUse use);
    /// Whether a caller may be let in now. A refused caller is logged as a connection of its own.
    bool AdmitCaller(IsdnChannelUse use, const std::string& caller, const std::string& called);

private:
    /// Some ISDN channel is taken while VIP partners are in `list`: only they get one.
    static bool VIPsOnly(TVIPList& list, IsdnChannelUse use);

    TVIPList in_;  ///< for callers
    TVIPList out_; ///< for jobs
};

} // namespace qx5
