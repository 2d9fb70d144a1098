#pragma once

#include "platform/files.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qx5 {

/// What a client asks of the "check-file" extension (draft-ietf-secsh-filexfer-extensions-00, 3): the hashes of
/// the blocks of a part of a file, so that it can compare what it sent or fetched without reading it again.
struct CheckFileRequest {
    std::string_view algorithms; ///< comma-separated, in the client's order; we answer with the first
    std::uint64_t start = 0;
    std::uint64_t length = 0;    ///< 0: up to the end
    std::uint32_t blockSize = 0; ///< 0: the whole part is one block
};

/// The hashes of the blocks, one after the other, or the reason for a refusal.
struct CheckFileAnswer {
    std::string algorithm;
    std::string hashes;
    std::string error; ///< empty when the hashes stand
};

/// Hashes the blocks of `file` with crc32, md5 or one of the SHA family. A part that lies outside the file, a block
/// below 256 bytes or an answer above 256 KiB is refused.
CheckFileAnswer CheckFileHashes(const Path& file, const CheckFileRequest& request);

} // namespace qx5
