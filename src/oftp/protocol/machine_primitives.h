#pragma once

#include "oftp/protocol/machine_link.h"
#include "oftp/protocol/timeout_timer.h"

// The primitives that the machine's states are written in (RFC 5024, 9.2), and what a state steps with. The
// machine turns the typed requests of the contract into these and these into its typed indications.

namespace qx5::oftp {

enum class UserIn {
    f_connect_rs,
    f_release_rq,
    f_start_file_rq,
    f_start_file_rs,
    f_set_credit_rq,
    f_data_rq,
    f_close_file_rq,
    f_close_file_rs,
    f_cd_rq,
    f_eerp_rq,
    f_nerp_rq,
    f_receipt_rs, ///< RTR for the receipt indicated
    f_none
};

enum class UserOut {
    f_connect_ind,
    f_connect_cf,
    f_abort_ind,
    f_start_file_ind,
    f_start_file_cf,
    f_data_ind,
    f_close_file_ind,
    f_close_file_cf,
    f_eerp_ind,
    f_nerp_ind,
    f_cd_ind,
    f_busy,
    f_ready,
    f_receipt_sent
};

using Received = MachineLink::Received;

} // namespace qx5::oftp
