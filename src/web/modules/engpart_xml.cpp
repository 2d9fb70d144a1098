/*
 * Loads ENGPART profiles and turns them into XML documents. Each document gets a root element, and
 * each list of the profile is written under a container of its own by one Append function, in the
 * order of the list. The own and the partner's profile share the same five sections; the partner's
 * document puts the ids from its plants before them. No state is kept between calls, so a document
 * depends only on the profiles passed in.
 */
#include "web/modules/engpart_xml.h"

#include "common/oplog/sys_watch.h"
#include "platform/ansi_string.h"
#include "platform/format.h"

#include <algorithm>
#include <array>

namespace qx5 {
namespace {

using namespace engpart;

// The position is the code: 0 is UNOA, 1 is UNOB and 2 is UNOC, so the order must not change.
constexpr std::array<std::string_view, 3> kFonts{"UNOA", "UNOB", "UNOC"};

// Pads with zeros but never cuts: 7 becomes "007" and 1234 stays "1234".
std::string ThreeDigits(std::int32_t number) {
    return Format("%03u", static_cast<unsigned>(number));
}

void Add(XmlNode parent, std::string_view name, AnsiView text) {
    parent.AppendTextElement(name, ToUtf8(text));
}

void Add(XmlNode parent, std::string_view name, std::int32_t number) {
    parent.AppendTextElement(name, std::to_string(number));
}

// Serves both profile types, which need a static Create and a LoadFromFile. A standard exception
// from the load ends here, so the caller gets a profile either way and only the log tells a failed
// load from a default profile.
template <typename Profile>
Profile Load(const Path& fileName) {
    Profile profile = Profile::Create();
    try {
        profile.LoadFromFile(fileName);
    } catch (const std::exception& error) {
        // The page shows the default profile, as for a missing file; the file stays for the operator.
        SysWatch().Error(Format(Tr("ENGPART profile \"%s\" cannot be used: %s"), fileName.native(), error.what()));
        // Made anew because a load that failed midway may have filled part of the first one.
        profile = Profile::Create();
    }
    return profile;
}

// An Empfaenger is passed here as well, so a section added to this function appears in both
// documents.
void AppendSections(XmlNode root, const Absender& profile) {
    AppendAnschrift(root.AppendElement("anschriften"), profile.firmen);
    AppendCADSystems(root.AppendElement("cadsystems"), profile.cadSystems);
    AppendDataformats(root.AppendElement("dataformats"), profile.formats);
    AppendAnsprechpartner(root.AppendElement("ansprechpartner"), profile.contacts);
    AppendZielAbteilung(root.AppendElement("abteilungen"), profile.departments);
}

} // namespace

Absender LoadEPAbsender(const Path& fileName) {
    return Load<Absender>(fileName);
}

Empfaenger LoadEPEmpfaenger(const Path& fileName) {
    return Load<Empfaenger>(fileName);
}

XmlDocument AbsenderXMLSubset(const Absender& own) {
    XmlDocument document;
    AppendSections(document.CreateRoot("absender"), own);
    return document;
}

XmlDocument EmpfaengerXMLSubset(const Empfaenger& partner, const Absender& own) {
    XmlDocument document;
    XmlNode root = document.CreateRoot("empfaenger");
    XmlNode ids = root.AppendElement("ownidsatpartner");
    // Plants and own firms are paired by position, not by number. With three plants and two own
    // firms, the first two ids carry the firmnumber of firms 0 and 1, and the third is written
    // without the attribute.
    for (std::size_t i = 0; i < partner.plants.size(); ++i) {
        XmlNode id = ids.AppendTextElement("ownidatfirm", ToUtf8(partner.plants[i].partnerID));
        if (i < own.firmen.size())
            id.SetAttribute("firmnumber", std::to_string(own.firmen[i].nummer));
    }
    AppendSections(root, partner);
    return document;
}

void AppendAnschrift(XmlNode parent, const std::vector<Firma3>& companies) {
    for (const Firma3& company : companies) {
        XmlNode firma = parent.AppendElement("firma");
        // Firms, plants, CAD systems and data formats carry their number unpadded, while contacts,
        // departments and receivers use three digits: 7 is "7" here and "007" there.
        firma.SetAttribute("nummer", std::to_string(company.nummer));
        Add(firma, "bez", company.Bez);
        Add(firma, "partnernr", company.Partnernr);
        Add(firma, "name", company.Name);
        // Written before the werk elements and equal to their number.
        Add(firma, "countwerk", static_cast<std::int32_t>(company.werke.size()));
        for (const Anschrift3& plant : company.werke) {
            XmlNode werk = firma.AppendElement("werk");
            werk.SetAttribute("nummer", std::to_string(plant.nummer));
            Add(werk, "version", plant.Version);
            Add(werk, "bez", plant.Bez);
            Add(werk, "partnernr", plant.PartnerNr);
            Add(werk, "firma", plant.Firma);
            Add(werk, "werk", plant.Werk);
            Add(werk, "str", plant.Str);
            Add(werk, "plzort", plant.PLZOrt);
            Add(werk, "ort", plant.Ort);
            Add(werk, "pfach", plant.PFach);
            Add(werk, "plzpfach", plant.PLZPFach);
            Add(werk, "ortpfach", plant.OrtPFach);
            Add(werk, "land", plant.Land);
            Add(werk, "landcode", plant.LandCode);
            Add(werk, "compression", plant.KompPartner.Compression);
            Add(werk, "dateikennungengdat", plant.EngDatName);
            // A code the table does not know names no character set.
            const std::int32_t code = plant.CodeEngDatCodiert;
            // The element is written in every case: code 1 gives UNOB, while -1 or 3 gives an
            // empty text. The range is tested on the signed value, since -1 cast to size_t would
            // be a huge index.
            werk.AppendTextElement("zeichensatzengdat", code >= 0 && code < static_cast<std::int32_t>(kFonts.size())
                                                            ? kFonts[static_cast<std::size_t>(code)]
                                                            : std::string_view());
            Add(werk, "forwardingtype", plant.Forwarding);
        }
    }
}

void AppendAnsprechpartner(XmlNode parent, const std::vector<Ansprech3>& contacts) {
    for (const Ansprech3& contact : contacts) {
        XmlNode partner = parent.AppendElement("partner");
        partner.SetAttribute("nummer", ThreeDigits(contact.Nummer));
        Add(partner, "anspr", contact.Anspr);
        // The count is a field of the profile and need not fit the array. A negative one gives no
        // funkt element, and one above kMaxFunctions is cut to that limit.
        const auto functions = std::clamp<std::int32_t>(contact.numFunkt, 0, kMaxFunctions);
        for (std::int32_t i = 0; i < functions; ++i)
            Add(partner, "funkt", contact.Funkt[static_cast<std::size_t>(i)]);
        Add(partner, "abt", contact.Abt);
        Add(partner, "telnr", contact.TelNr);
        Add(partner, "faxnr", contact.FaxNr);
        Add(partner, "email", contact.EMail);
        Add(partner, "adrcode", contact.AdrCode);
    }
}

void AppendCADSystems(XmlNode parent, const std::vector<CADSystem3>& systems) {
    for (const CADSystem3& system : systems) {
        XmlNode cad = parent.AppendElement("cadsystem");
        cad.SetAttribute("nummer", std::to_string(system.Nummer));
        Add(cad, "cadsys", system.CADSys);
        Add(cad, "cadversion", system.CADVersion);
        Add(cad, "bs", system.BS);
        Add(cad, "bsversion", system.BSVersion);
    }
}

void AppendDataformats(XmlNode parent, const std::vector<Datenformat3>& formats) {
    for (const Datenformat3& format : formats) {
        XmlNode node = parent.AppendElement("dataformat");
        node.SetAttribute("nummer", std::to_string(format.Nummer));
        Add(node, "exchform", format.ExchForm);
        Add(node, "exchversion", format.ExchVersion);
        Add(node, "exchformcode", format.ExchFormCode);
        Add(node, "databs", format.DataBS);
        Add(node, "databsversion", format.DataBSVersion);
        Add(node, "conv", format.Conv);
        Add(node, "maxfilesize", format.MaxFileSize);
        Add(node, "font", format.Font);
        Add(node, "fontcode", format.FontCode);
        Add(node, "recformat", format.RecFormat);
        Add(node, "block", format.Block);
    }
}

void AppendZielAbteilung(XmlNode parent, const std::vector<ZielAbteilung>& departments) {
    for (const ZielAbteilung& department : departments) {
        XmlNode abteilung = parent.AppendElement("abteilung");
        abteilung.SetAttribute("nummer", ThreeDigits(department.Nummer));
        Add(abteilung, "abtbez", department.AbtBez);
        // The receivers become direct children of abteilung, after abtbez and without a container
        // of their own.
        AppendEndEmpfaenger(abteilung, department.names);
    }
}

void AppendEndEmpfaenger(XmlNode parent, const std::vector<EndEmpf3>& receivers) {
    for (const EndEmpf3& receiver : receivers) {
        // The partner's document has a root of the same name, so a search for this name at any
        // depth finds the root as well as the receivers.
        XmlNode node = parent.AppendElement("empfaenger");
        node.SetAttribute("nummer", ThreeDigits(receiver.Nummer));
        Add(node, "name", receiver.Name);
        Add(node, "telefon", receiver.Telefon);
        Add(node, "fax", receiver.Fax);
        Add(node, "email", receiver.EMail);
        Add(node, "adrcode", receiver.adrCode);
        Add(node, "refwerk", receiver.refWerk);
        Add(node, "reffirma", receiver.refFirma);
        Add(node, "sms", receiver.sms);
        // The bound is the size of refFormat itself: a countFormat of 2 writes its first two
        // entries, a negative one writes none, and one too large stops at the end of the array.
        const auto references =
            std::clamp<std::int32_t>(receiver.countFormat, 0, static_cast<std::int32_t>(receiver.refFormat.size()));
        // These numbers are unpadded like the nummer of a dataformat element, so equal numbers are
        // also equal as text.
        for (std::int32_t i = 0; i < references; ++i)
            node.AppendElement("dfref").SetAttribute("nummer",
                                                     std::to_string(receiver.refFormat[static_cast<std::size_t>(i)]));
    }
}

} // namespace qx5
