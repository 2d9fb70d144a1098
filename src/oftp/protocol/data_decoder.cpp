#include "oftp/protocol/data_decoder.h"

namespace qx5::oftp {

bool DecodeDataBlock(Command command, const std::function<void(BytesView bytes, bool endOfRecord)>& piece) {
    std::string repeated;
    for (std::size_t at = 1; at < command.size();) {
        const std::uint8_t header = command[at++];
        const bool endOfRecord = (header & 0x80) != 0;
        const bool compressed = (header & 0x40) != 0;
        const std::size_t count = header & 0x3F;
        const std::size_t needed = compressed ? 1 : count;
        if (needed > command.size() - at)
            return false;
        if (compressed) {
            repeated.assign(count, static_cast<char>(command[at]));
            piece(repeated, endOfRecord);
        } else {
            piece(BytesView(reinterpret_cast<const char*>(command.data() + at), count), endOfRecord);
        }
        at += needed;
    }
    return true;
}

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
