#pragma once

#include "edi/messages/message_type_list.h"

// The internal header, "[{Q48|FLATFILE}{TypeID=name}]", by which a flat file carries its type while it is with us.

namespace qx5 {

/// The header for a type's name.
Bytes FlatFileHeader(std::string_view typeName);

/// Moves behind the header at the stream's position and gives it. Without one the position stays.
/// What follows is the data that leaves the system.
std::optional<Bytes> IdentifyAndSkipFlatFileHeader(Stream& stream);

/// The class ID of flat files when the stream stands at a header.
std::string IdentifiyFlatfile(Stream& stream);
/// "FLATFILE|" and the name in the header.
IdentifiedType IdentifyFlatFileMsgType(Stream& stream);

/// The whole of a received file behind the header of the first type whose setting "ReceiveFrom2" names the partner
/// with a pattern that fits. None when there is no such type.
std::optional<MemoryStream> FFCheckAndAddHeader(std::string_view keyCode, std::string_view fileName, Stream& stream);

/// Turns the older setting "ReceiveFrom" of a type's section, which has partner names, into "ReceiveFrom2".
void CheckAndUpdateReceiveFrom(std::string_view iniSection);

} // namespace qx5
