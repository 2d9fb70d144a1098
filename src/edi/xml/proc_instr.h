#pragma once

#include "edi/messages/message_type_list.h"
#include "platform/xml/xml.h"

// The identification instruction "oqxinfo", by which an XML document carries its type while it is with us.

namespace qx5 {

/// What the instruction says. Any of it may be empty.
struct ProcInstr {
    std::string typeID;  ///< the type's name, with or without "XML|"
    std::string partner; ///< a key code
    std::string date;    ///< YYMMDD
};

/// Today, as the instruction writes it.
std::string ProcInstrToday();
/// The type ID for a name: "XML|" goes in front unless it is there.
std::string XmlTypeID(std::string_view name);

/// The document's first instruction.
std::optional<ProcInstr> GetProcInstr(const XmlDocument& document);
/// Sets the values that are not empty, in the existing instruction or in a new one at the end. Other pairs stay.
void SetProcInstr(XmlDocument& document, const ProcInstr& values);

// These read from the stream's position, which stays. What they give is formatted, and stands at 0.

/// The type that the instruction names. Data that is no XML is logged.
IdentifiedType IdentifyXMLMsgType(Stream& stream);
/// The document with the instruction. None, and logged, when the data is no XML.
std::optional<MemoryStream> AddProcInstr(Stream& inStream, const ProcInstr& values);
/// A received file with the instruction of the first type whose setting "Partners" names the partner with a pattern
/// that fits. None when there is no such type, or the file is no XML.
std::optional<MemoryStream> XMLCheckAndAddProcInstrs(std::string_view partnerKeyCode, std::string_view fileName,
                                                     Stream& stream);
/// The document without its instruction; none when it has none.
std::optional<MemoryStream> WithoutProcInstr(Stream& inStream);

/// Rewrites the stream without the instruction and puts it at 0. Without one, nothing changes.
void RemoveProcInstr(Stream& stream);

} // namespace qx5
