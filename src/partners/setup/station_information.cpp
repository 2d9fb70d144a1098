/*
 * Reads and writes the details of who runs a station, with its company and contacts, as XML. The
 * same code serves elements in the setup namespace and elements in none: the local `Element` pairs
 * a node with its naming and passes that on to each child it finds or appends. `FromXML` and
 * `ToXML` therefore use bare names throughout. `mandantIdx` takes no part in either direction and
 * keeps its value when reading.
 */
#include "partners/setup/station_information.h"

#include "foundation/text.h"
#include "platform/format.h"

namespace qx5 {
namespace {

/// An element, and the naming of its children.
struct Element {
    XmlNode node;
    XmlNaming naming;

    // The namespace has to match as well as the name, so an element of the same name from another
    // namespace is passed over.
    std::vector<Element> All(std::string_view name) const {
        std::vector<Element> children;
        for (const XmlNode child : node.Elements(name))
            if (child.NamespaceUri() == (naming == XmlNaming::Setup ? kCommSetupNamespace : ""))
                children.push_back({child, naming});
        return children;
    }

    // Gives the first match, or an `Element` with an empty node. Callers chain further lookups
    // onto the result without a check, as in `Child("Contacts").All("Contact")`, and so rely on an
    // empty node having no children and no text.
    Element Child(std::string_view name) const {
        const auto children = All(name);
        return children.empty() ? Element{{}, naming} : children.front();
    }

    std::string Text(std::string_view name) const { return Child(name).node.Text(); }

    std::vector<std::string> TrimmedTexts(std::string_view name) const {
        std::vector<std::string> texts;
        for (const Element& child : All(name))
            texts.push_back(Trim(child.node.Text()));
        return texts;
    }

    Element Append(const std::string& name) const {
        return {naming == XmlNaming::Setup ? node.AppendElementNs("ocs:" + name, kCommSetupNamespace)
                                           : node.AppendElement(name),
                naming};
    }

    void Append(const std::string& name, std::string_view text) const { Append(name).node.SetText(text); }

    // Leaves out blank entries, whereas the `Append` for a single text writes the element even
    // when the text is empty.
    void AppendFilled(const std::string& name, const std::vector<std::string>& texts) const {
        for (const std::string& text : texts)
            if (!IsBlank(text))
                Append(name, text);
    }
};

} // namespace

std::string TStationInformation::FromXML(XmlNode node, XmlNaming naming) {
    const Element station{node, naming};
    std::string fault;
    // Passes the value through even when it is blank and only notes the fault, so reading goes on
    // to the end. A later fault replaces an earlier one: if both the station's name and its
    // `IssuerIDCode` are missing, the caller hears of the latter.
    const auto require = [&fault](std::string value, const char* text) {
        if (IsBlank(value))
            fault = Tr(text);
        return value;
    };
    stationName = require(station.Text("Name"), TrNoop("Mandatory node \"StationName\" missing"));
    // For another element, such as a sub-station's, the company fields are not touched and keep
    // what they held before the call.
    if (node.LocalName() == "StationInformation") {
        const Element company = station.Child("CompanyInfo");
        duns = station.Text("DUNS");
        companyName = require(company.Text("Name"), TrNoop("Mandatory node \"CompanyName\" missing"));
        addressLines = company.TrimmedTexts("AddressLine");
        city = company.Text("City");
        zipCode = company.Text("ZIPCode");
        country = company.Text("Country");
        issuerIDCode = require(station.Text("IssuerIDCode"), TrNoop("Mandatory node \"IssuerIDCode\" missing"));
        infoDocumentURL = station.Text("InfoDocumentURL");
    }
    // Contacts are replaced, not added to, so reading into an object that was used before leaves
    // no old ones behind.
    contacts.clear();
    for (const Element& contact : station.Child("Contacts").All("Contact"))
        contacts.push_back({require(Trim(contact.Text("Name")), TrNoop("Mandatory node \"Name\" in contacts missing")),
                            Trim(contact.Text("Description")), contact.TrimmedTexts("Phone"),
                            contact.TrimmedTexts("Email"), Trim(contact.Text("URL"))});
    return fault;
}

void TStationInformation::ToXML(XmlNode parent, XmlNaming naming, bool minimal) const {
    const Element station = Element{parent, naming}.Append("StationInformation");
    if (!minimal)
        station.Append("DUNS", duns);
    station.Append("Name", stationName);
    const Element company = station.Append("CompanyInfo");
    company.Append("Name", companyName);
    station.Append("IssuerIDCode", issuerIDCode);
    // What has been written by now is just what `FromXML` demands of this element: station name,
    // company name and `IssuerIDCode`. A value that becomes mandatory there must be appended above
    // this return.
    if (minimal)
        return;
    // `company` still refers to its element, so these lines land inside `CompanyInfo` although
    // `IssuerIDCode` has already been appended after it.
    for (const std::string& line : addressLines)
        company.Append("AddressLine", line);
    company.Append("City", city);
    company.Append("ZIPCode", zipCode);
    company.Append("Country", country);
    station.Append("InfoDocumentURL", infoDocumentURL);
    ContactsToXML(station.node, naming);
}

// Also called directly for a sub-station, which has contacts but no `StationInformation` element.
// The list element appears only when there is a contact to put in it.
void TStationInformation::ContactsToXML(XmlNode parent, XmlNaming naming) const {
    if (contacts.empty())
        return;
    const Element list = Element{parent, naming}.Append("Contacts");
    for (const TContactInformation& contact : contacts) {
        const Element element = list.Append("Contact");
        element.Append("Name", contact.name);
        element.Append("Description", contact.description);
        element.AppendFilled("Phone", contact.phone);
        element.AppendFilled("Email", contact.email);
        element.Append("URL", contact.url);
    }
}

} // namespace qx5
