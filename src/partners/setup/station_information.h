#pragma once

#include "platform/xml/xml.h"

#include <string>
#include <vector>

namespace qx5 {

/// Odette's "OFTP Communication Setup" schema; its elements carry the prefix "ocs".
inline constexpr std::string_view kCommSetupNamespace = "http://www.odette.org/OFTPCommunicationSetup/1.1";

/// Whether elements are in that namespace, as in a setup document, or in none.
enum class XmlNaming { Setup, Plain };

struct TContactInformation {
    std::string name;
    std::string description;
    std::vector<std::string> phone;
    std::vector<std::string> email;
    std::string url;

    bool operator==(const TContactInformation&) const = default;
};

/// Who runs a station.
struct TStationInformation {
    std::string stationName;
    std::string duns;
    std::string issuerIDCode;
    std::string companyName;
    std::vector<std::string> addressLines;
    std::string zipCode;
    std::string city;
    std::string country; ///< ISO 3166
    std::string infoDocumentURL;
    std::vector<TContactInformation> contacts;
    int mandantIdx = -1; ///< of the own ID that it describes, if any

    /// Reads what is there, and gives the text for the last mandatory value that is not; empty when all is well.
    /// Of another element than "StationInformation" it takes only the name and the contacts.
    std::string FromXML(XmlNode node, XmlNaming naming);
    /// Appends "StationInformation". The minimal form has only the mandatory values.
    void ToXML(XmlNode parent, XmlNaming naming, bool minimal = false) const;
    /// Appends "Contacts", if there are any.
    void ContactsToXML(XmlNode parent, XmlNaming naming) const;

    bool operator==(const TStationInformation&) const = default;
};

} // namespace qx5
