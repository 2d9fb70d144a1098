#pragma once

#include "edi/model/data_message.h"
#include "platform/xml/xml.h"

namespace qx5 {

/// What the namespace of a generic XML document tells.
struct GenericXmlType {
    std::string msgClassID;
    std::string msgTypeID; ///< for flat files and XML messages: the name of the structure file
    bool edifactUNG = false;
};

/// The generic XML form, in which a message of any syntax is exported and imported: an element for each occurrence
/// of a node and for each field that has a value.
class TDataModel2XML {
public:
    static XmlDocument Data2XML(const TDataMessage& message);
    /// Fills a message that has its structure and no data yet. False, and logged, when the root element is another.
    /// Throws `EConvertError` for a number or date that is none.
    static bool XML2Data(const XmlDocument& document, TDataMessage& message);
    /// None for data that is no document in this form. The stream's position stays.
    static std::optional<GenericXmlType> IdentifyXML(Stream& stream);
};

} // namespace qx5
