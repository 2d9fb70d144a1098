#pragma once

#include "edi/model/msg_class_list.h"

namespace qx5 {

/// Makes each interchange of a file a message of its own, its bytes as received (X12.5: ISA to IEA, with the line
/// breaks behind each segment). An interchange whose groups are of several functional types (GS01) is cut into one
/// copy for each run of groups of one type, each inside the interchange's ISA and an IEA that counts its groups, so
/// that each reaches the rules of its own type. Data behind the last IEA that begins no interchange stays with it.
std::vector<SplitMessage> SplitX12(Stream& inStream);

} // namespace qx5
