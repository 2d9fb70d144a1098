#pragma once

#include "edi/messages/named_message_type.h"

namespace qx5 {

/// The message type of every XML format that "$DATA$\xml.dat" lists.
class TDefaultXMLMsg final : public NamedMessageType {
public:
    TDefaultXMLMsg();

    /// None for a type without structure file. Where the list names no field for date or partner, the identification
    /// instruction supplies them.
    std::optional<UniqueInfo> GetUniqueInfo(Stream& stream) override;
};

} // namespace qx5
