#pragma once

#include "oftp/protocol/oftp_commands.h"
#include "platform/stream.h"

#include <array>
#include <cstring>

namespace qx5::oftp {

/// Takes the subrecords of a DATA command apart (RFC 5024, 7.3): each header byte holds the end-of-record flag
/// (bit 7), the compression flag (bit 6) and a count; a compressed subrecord repeats its one byte `count` times.
/// `piece(BytesView bytes, bool endOfRecord)` gets the bytes of each subrecord and whether a record ends with it.
/// False for a subrecord that runs past the end of the command, which the partner must be told of with ESID 06; the
/// pieces before it were given. A template, since it is called for every subrecord of every block received.
template <typename Piece>
bool DecodeDataBlock(Command command, Piece&& piece) {
    std::array<char, 63> repeated;
    const auto* bytes = reinterpret_cast<const char*>(command.data());
    for (std::size_t at = 1; at < command.size();) {
        const std::uint8_t header = command[at++];
        const bool endOfRecord = (header & 0x80) != 0;
        const bool compressed = (header & 0x40) != 0;
        const std::size_t count = header & 0x3F;
        const std::size_t needed = compressed ? 1 : count;
        if (needed > command.size() - at)
            return false;
        if (compressed) {
            std::memset(repeated.data(), bytes[at], count);
            piece(BytesView(repeated.data(), count), endOfRecord);
        } else {
            piece(BytesView(bytes + at, count), endOfRecord);
        }
        at += needed;
    }
    return true;
}

/// Whether `DecodeDataBlock` would take the whole command: no subrecord runs past its end. Walks the headers only.
bool SubrecordsFit(Command command);

} // namespace qx5::oftp
