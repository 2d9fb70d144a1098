/*
 * Sets up the parameters of a connection and later merges in what is learnt about its partner.
 */
#include "common/transfer/oftp_params.h"

#include "common/oplog/gpid_source.h"

namespace qx5 {

TOFTPParams::TOFTPParams(TL3Type type, TGPID jobId, std::string ownAddress, std::string partnerAddress, bool incoming)
    : l3Type(type), jHandle(jobId != 0 ? jobId : IssueGPID()), ownNum(std::move(ownAddress)),
      partnerNum(std::move(partnerAddress)), incomingCall(incoming) {}

void TOFTPParams::SetParams(PartnerParams known) {
    if (known.jobId > 0)
        jHandle = known.jobId;
    // This has to come before the move below, which replaces the whole record and the old id with
    // it.
    if (known.remoteJobId.empty())
        known.remoteJobId = partner.remoteJobId;
    partner = std::move(known);
}

} // namespace qx5
