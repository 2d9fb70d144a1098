#pragma once

#include "edi/model/msg_class_list.h"
#include "platform/stream.h"

#include <vector>

namespace qx5 {

/// "UN/EDIFACT" for data that starts, after blanks, with "UNA", "UNB+" or "UNH+"; otherwise nothing.
std::string IdentifyEDIFACT(Stream& stream);

/// Makes each message of a file an interchange of its own, inside the service segments that enclose it in the file.
/// Their control counts stay as the sender wrote them. A message without UNT is logged as an error and left out.
/// Throws when the copies of the service segments would be out of all proportion to the file.
std::vector<SplitMessage> SplitEDIFACTPlaced(Stream& inStream);
/// The copies alone.
std::vector<MemoryStream> SplitEDIFACT(Stream& inStream);

} // namespace qx5
