#pragma once

#include "edi/messages/named_message_type.h"

namespace qx5 {

/// "FLATFILE|" and the name.
std::string FlatFileTypeID(std::string_view name);

/// The message type of every flat-file format that "$DATA$\ff.dat" lists.
class TDefaultFlatFileMsg final : public NamedMessageType {
public:
    TDefaultFlatFileMsg();

    /// None for a type without structure file.
    std::optional<UniqueInfo> GetUniqueInfo(Stream& stream) override;
};

} // namespace qx5
