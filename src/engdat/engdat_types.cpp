/*
 * Translates ENGDAT versions between flag character, enum value and digit, and builds the path
 * steps that lead to one partner's settings in the XML document.
 */
#include "engdat/engdat_types.h"

#include "foundation/text.h"
#include "platform/xml/xml.h"

namespace qx5 {

TEngDatVersion getEngDatVersionType(char flag) {
    switch (flag) {
    case '0': return TEngDatVersion::EngDatNotActive;
    case '1': return TEngDatVersion::V1Type;
    case '2': return TEngDatVersion::V2Type;
    case '3': return TEngDatVersion::V3Type;
    default: return TEngDatVersion::VUnknown;
    }
}

std::string_view VersionStr(TEngDatVersion version) {
    switch (version) {
    case TEngDatVersion::V1Type: return "1";
    case TEngDatVersion::V2Type: return "2";
    case TEngDatVersion::V3Type: return "3";
    default: return "unknown";
    }
}

char VersionDigit(TEngDatVersion version) {
    // Adds the enumerator's number to '0', so V2Type gives '2'; this works only while the
    // enumerators keep their single-digit values.
    return static_cast<char>('0' + static_cast<int>(version));
}

std::string cPartner(std::string_view key) {
    // XPathLiteral supplies the quotes, so none are written around the key.
    return "/partner[@key=" + XPathLiteral(key) + "]";
}

std::string cEngDat(TEngDatVersion version) {
    return std::string("/engdat[@version='") + VersionDigit(version) + "']";
}

std::string cEFC(int sequenceNumber) {
    if (sequenceNumber < 2)
        return "/efc";
    return "/efc[@filesequencenumber='" + std::to_string(sequenceNumber) + "']";
}

bool IsGzipMethod(std::string_view method) {
    const std::string text = LowerCase(std::string(Trim(method)));
    return text == "gzip" || text == "odzip001";
}

} // namespace qx5
