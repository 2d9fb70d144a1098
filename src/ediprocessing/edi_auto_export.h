#pragma once

#include "ediprocessing/edi_partner.h"
#include "platform/files.h"
#include "platform/stream.h"

#include <set>
#include <string>

namespace qx5 {

class TMsgListItem;

/// The export rules applied to the messages that the EDI module takes in. The names written for one received file
/// are remembered, so that its messages do not overwrite one another.
class EdiAutoExport {
public:
    /// A new received file: its messages may take any name.
    void NewFile() { exportedNames_.clear(); }
    /// Applies the export rules of the partner to one message. `item` gets the export state.
    void Export(Stream& stream, const EdiPartner& partner, TMsgListItem* item, const std::string& msgType,
                bool edifactUNG, const std::string& fileName);

private:
    /// The names that the export of the current received file has written.
    std::set<Path> exportedNames_;
};

} // namespace qx5
