/*
 * Walks the subrecord headers from byte 1, behind the command id, and fails when one needs more
 * bytes than remain.
 */
#include "oftp/protocol/data_decoder.h"

namespace qx5::oftp {

bool SubrecordsFit(Command command) {
    for (std::size_t at = 1; at < command.size();) {
        const std::uint8_t header = command[at++];
        const std::size_t needed = (header & 0x40) != 0 ? 1 : header & 0x3F;
        if (needed > command.size() - at)
            return false;
        at += needed;
    }
    return true;
}

} // namespace qx5::oftp
