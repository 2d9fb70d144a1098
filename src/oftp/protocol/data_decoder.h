#pragma once

#include "oftp/protocol/oftp_commands.h"
#include "platform/stream.h"

#include <functional>

namespace qx5::oftp {

/// Takes the subrecords of a DATA command apart (RFC 5024, 7.3): each header byte holds the end-of-record flag
/// (bit 7), the compression flag (bit 6) and a count; a compressed subrecord repeats its one byte `count` times.
/// `piece` gets the bytes of each subrecord and whether a record ends with it. False for a subrecord that runs
/// past the end of the command, which the partner must be told of with ESID 06; the pieces before it were given.
bool DecodeDataBlock(Command command, const std::function<void(BytesView bytes, bool endOfRecord)>& piece);
/// Whether `DecodeDataBlock` would take the whole command: no subrecord runs past its end. Walks the headers only.
bool SubrecordsFit(Command command);

} // namespace qx5::oftp
