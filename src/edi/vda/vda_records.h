#pragma once

#include "edi/model/msg_infos.h"
#include "platform/stream.h"

#include <vector>

// A VDA file is a row of 128-byte records, with nothing, one or two separator characters behind each.

namespace qx5 {

inline constexpr std::size_t kVdaRecordSize = 128;
inline constexpr std::size_t kVdaRecordTypeSize = 3;

/// Whether a record of this type, such as 519 or 719, closes a message.
constexpr bool IsVdaTrailer(int recordType) {
    return recordType % 10 == 9;
}

/// The next record; shorter only at the end of the data. The stream then stands behind the record's separator.
Bytes ReadVdaRecord(Stream& stream);
/// Moves the stream past the next closing record.
void SkipVdaMessage(Stream& stream);

std::string IdentifyVDASatz(Stream& stream);
std::vector<MemoryStream> SplitVDA(Stream& inStream);

} // namespace qx5
