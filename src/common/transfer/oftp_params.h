#pragma once

#include "common/transfer/file_info.h"
#include "common/transfer/transport.h"

namespace qx5 {

/// What a connection learns once its partner is known.
struct PartnerParams {
    std::string name;
    std::string keyCode;
    std::string remoteJobId; ///< empty keeps the connection's
    TGPID jobId = 0;         ///< 0 or less keeps the connection's
    SpecialFunctions specialFunctions;
    Path outDir;
    Path inDir;
};

/// The parameters of one connection, over any transport.
struct TOFTPParams {
    TOFTPParams() = default;
    /// A job id of 0 is replaced by a new process id.
    TOFTPParams(TL3Type type, TGPID jobId, std::string ownAddress, std::string partnerAddress, bool incoming);

    /// For a connection that has not begun yet; afterwards use `OdetteInterface().SetParams`.
    void SetParams(PartnerParams known);

    TL3Type l3Type = TL3Type::l3tISDN;
    TGPID jHandle = 0; ///< the job's id
    std::string ownNum;
    std::string partnerNum; ///< the partner's address or number
    bool incomingCall = false;
    PartnerParams partner;
};

} // namespace qx5
