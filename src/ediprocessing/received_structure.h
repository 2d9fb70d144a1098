#pragma once

#include "edi/messages/message_container.h"

#include <set>

namespace qx5 {

/// Whether the structure of a received message of this class is read at its arrival: EDIFACT and X12 interchanges,
/// which come from other people's systems.
bool ChecksReceivedStructure(std::string_view msgClass);

/// Reads the selected message of the container against the structure file of its type, so that what its structure
/// shows is reported at its arrival also where nothing else reads it. Without a structure file that is a hint, once for
/// each type in `unchecked`. Call it inside the message's `StructureReportScope`.
void ReadReceivedStructure(TMessageContainer& container, std::set<std::string>& unchecked);

} // namespace qx5
