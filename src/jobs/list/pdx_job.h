#pragma once

#include "jobs/list/odet_job.h"

namespace qx5 {

/// Our communication setup for one partner, to be sent to it or to another receiver.
struct PDXJobRequest {
    std::string partner;  ///< key code of the partner the setup is made for
    std::string receiver; ///< key code of the partner it goes to; the partner itself when empty
    DateTime validFrom;   ///< the moment of the certificate set; now when zero
    bool fullStationInfo = true;
};

/// The file that the job sends, in the own certificates folder: "pdx_out_<receiver>.unsigned.xml". The session signs
/// it on sending for a partner that wants it signed.
Path PDXOutFile(const std::string& receiver);

/// Writes the setup and gives the certificate job that sends it. Throws `Exception` with the operator's message
/// when the partner does not exchange certificates automatically or the setup cannot be made; the operation
/// "CREATEPDXJOB" of the log holds the details.
JobPtr CreatePDXJob(const PDXJobRequest& request);

} // namespace qx5
