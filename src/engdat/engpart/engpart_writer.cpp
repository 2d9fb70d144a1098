#include "engdat/engpart/engpart_writer.h"

#include "common/printing/print_markup.h"
#include "common/printing/text_printer.h"
#include "platform/clock.h"
#include "platform/durable_file.h"
#include "platform/files.h"
#include "platform/format.h"

#include <algorithm>

namespace qx5::engpart {
namespace {

constexpr AnsiView kOwnTagPrefix = "EngPartOwn";
constexpr std::size_t kNumberWidth = 14;
constexpr std::size_t kLabelWidth = 30;
constexpr std::size_t kEMailPiece = 35;

/// A number field: parts joined by "."; a negative part -n is the n-th lower-case letter.
AnsiString NF(std::initializer_list<int> parts) {
    AnsiString text;
    for (const int part : parts) {
        if (!text.empty())
            text += '.';
        if (part < 0)
            text += static_cast<char>('a' - part - 1);
        else
            text += AnsiString(AsAnsi(std::to_string(part)));
    }
    return text;
}

AnsiString Number(std::int64_t value) {
    return AnsiString(AsAnsi(std::to_string(value)));
}

AnsiString GetDay(int day) {
    static constexpr std::array<const char*, 7> kDays{TrNoop("MO"), TrNoop("TU"), TrNoop("WE"), TrNoop("TH"),
                                                      TrNoop("FR"), TrNoop("SA"), TrNoop("SU")};
    return ToAnsi(Tr(kDays.at(static_cast<std::size_t>(day - 1))));
}

AnsiString TwoDigits(int value) {
    AnsiString text = Number(value);
    return text.size() < 2 ? "0" + text : text;
}

AnsiString Clock(int minutes) {
    return TwoDigits(minutes / 60) + TwoDigits(minutes % 60);
}

AnsiString Stamp() {
    const DateTimeParts now = Now().Parts();
    return TwoDigits(now.year % 100) + TwoDigits(now.month) + TwoDigits(now.day) + TwoDigits(now.hour) +
           TwoDigits(now.minute) + TwoDigits(now.second);
}

AnsiString Padded(AnsiView text, std::size_t width) {
    AnsiString padded(text);
    if (padded.size() < width)
        padded.resize(width, ' ');
    return padded;
}

/// The lines of one sheet as they are written.
class Sheet {
public:
    /// One line; an optional one is left out when its value is empty.
    void WriteRow(AnsiView number, AnsiView value, const char* label, bool OnlyIfCol3NotEmpty = false) {
        if (OnlyIfCol3NotEmpty && value.empty())
            return;
        Raw(number, ToAnsi(Tr(label)), value);
    }
    void Raw(AnsiView number, AnsiView label, AnsiView value) {
        lines_.push_back(Padded(number, kNumberWidth) + ";" + Padded(label, kLabelWidth) + ";" + AnsiString(value));
    }
    void Optional(AnsiView number, AnsiView value, const char* label) { WriteRow(number, value, label, true); }

    /// Windows whose end is past 0, as HHMM-HHMM. Version 2's TCP/IP block has no space before the day.
    void Availability(std::initializer_list<int> prefix, const VerfuegbarArray& days, bool spaceBeforeDay = true) {
        for (int day = 1; day <= 7; ++day) {
            for (int window = 1; window <= 3; ++window) {
                const auto& row = days[static_cast<std::size_t>(day - 1)];
                const int start = row[static_cast<std::size_t>(2 * window - 2)];
                const int end = row[static_cast<std::size_t>(2 * window - 1)];
                if (end <= 0)
                    continue;
                const AnsiString label = ToAnsi(Tr("System availability")) + (spaceBeforeDay ? " " : "") + GetDay(day);
                Raw(NF(prefix) + "." + NF({day, window}), label, Clock(start) + "-" + Clock(end));
            }
        }
    }

    /// An e-mail in pieces of 35 characters, numbered a, b, c in the last part; none when empty.
    void EMailPieces(std::initializer_list<int> prefix, AnsiView email) {
        for (std::size_t at = 0, piece = 1; at < email.size(); at += kEMailPiece, ++piece)
            WriteRow(NF(prefix) + "." + NF({-static_cast<int>(piece)}), email.substr(at, kEMailPiece), TrNoop("Email"));
    }

    std::vector<AnsiString> Take() { return std::move(lines_); }

private:
    std::vector<AnsiString> lines_;
};

void AddressLines(Sheet& s, int section, int f, int w, const Anschrift3& l) {
    s.WriteRow(NF({section, 1, f, 4, w, 4}), l.Str, TrNoop("Street"));
    s.Optional(NF({section, 1, f, 4, w, 5}), l.PLZOrt, TrNoop("ZIP code / postcode"));
    s.WriteRow(NF({section, 1, f, 4, w, 6}), l.Ort, TrNoop("City"));
    s.Optional(NF({section, 1, f, 4, w, 7}), l.PFach, TrNoop("PO box"));
    s.Optional(NF({section, 1, f, 4, w, 8}), l.PLZPFach, TrNoop("ZIP code (PO box)"));
    s.Optional(NF({section, 1, f, 4, w, 9}), l.OrtPFach, TrNoop("City (PO box)"));
    s.Optional(NF({section, 1, f, 4, w, 10}), l.Land, TrNoop("Country"));
    s.Optional(NF({section, 1, f, 4, w, 11}), l.LandCode, TrNoop("Country code"));
}

void ContactReferences(Sheet& s, std::initializer_list<int> prefix, int section, const Ansprech3& c) {
    for (int k = 1; k <= std::clamp(c.refCount, 0, kMaxReferences); ++k) {
        const auto i = static_cast<std::size_t>(k - 1);
        s.WriteRow(NF(prefix) + "." + NF({k}), NF({section, 1, c.refWerk[i], 4, c.refStandort[i], 1}),
                   TrNoop("Reference Company / Plant / Site"));
    }
}

struct StationBlock {
    int block;                  ///< 1 ISDN, 2 TCP/IP
    const char* connectionId;   ///< "ISDN", "TCP/IP"
    const char* connectionMode; ///< "DSS1", "TCP/IP"
};

/// 1: the sheet's version, time and character set.
void Header3(Sheet& s) {
    s.WriteRow("1.1", "003", TrNoop("ENGPART version"));
    s.WriteRow("1.2", Stamp(), TrNoop("Date/Time"));
    s.WriteRow("1.3", "ISO LATIN-1", TrNoop("Character set"));
    s.WriteRow("1.4", "885", TrNoop("Character set"));
    s.WriteRow("1.5", "00", TrNoop("Update mode"));
}

/// 2.1: the partner's companies and their plants, as the own side knows them.
void PartnerCompanies3(Sheet& s, const Empfaenger& em) {
    for (const Firma3& company : em.firmen) {
        const int f = company.nummer;
        s.WriteRow(NF({2, 1, f, 1}), company.Bez, TrNoop("Company (short)"));
        s.Optional(NF({2, 1, f, 2}), company.Partnernr, TrNoop("Partner ID company"));
        s.WriteRow(NF({2, 1, f, 3}), company.Name, TrNoop("Company"));
        for (const Anschrift3& l : company.werke) {
            const int w = l.nummer;
            s.WriteRow(NF({2, 1, f, 4, w, 1}), l.Bez, TrNoop("Plant / Site (short)"));
            s.WriteRow(NF({2, 1, f, 4, w, 2}), l.PartnerNr, TrNoop("Partner ID Plant/Site"));
            s.WriteRow(NF({2, 1, f, 4, w, 3}), l.Firma, TrNoop("Plant / Site"));
            AddressLines(s, 2, f, w, l);
            s.WriteRow(NF({2, 1, f, 4, w, 12}), l.Funktion, TrNoop("Function"));
        }
    }
}

/// 2.2: the partner's contacts from `contact` on; none without one.
void PartnerContacts3(Sheet& s, const Empfaenger& em, std::optional<std::size_t> contact) {
    for (std::size_t i = contact.value_or(em.contacts.size()); i < em.contacts.size(); ++i) {
        const Ansprech3& c = em.contacts[i];
        const int n = c.Nummer;
        s.WriteRow(NF({2, 2, n, 1}), c.Anspr, TrNoop("Contact person"));
        s.WriteRow(NF({2, 2, n, 2}), c.Abt, TrNoop("Department"));
        s.WriteRow(NF({2, 2, n, 3, 1}), c.TelNr, TrNoop("Phone"));
        s.Optional(NF({2, 2, n, 3, 2}), c.TelNr2, TrNoop("Phone 2"));
        s.WriteRow(NF({2, 2, n, 4}), c.FaxNr, TrNoop("Fax"));
        s.Optional(NF({2, 2, n, 5}), c.sms, TrNoop("SMS"));
        s.EMailPieces({2, 2, n, 6}, c.EMail);
        s.Optional(NF({2, 2, n, 7}), c.AdrCode, TrNoop("Address code"));
        ContactReferences(s, {2, 2, n, 8}, 2, c);
    }
}

/// 3.1: the own companies and plants, each with the compression that the partner's plant is set to.
void OwnCompanies3(Sheet& s, const Absender& ab, const Empfaenger& em) {
    for (std::size_t k = 0; k < ab.firmen.size(); ++k) {
        const Firma3& company = ab.firmen[k];
        const int f = company.nummer;
        s.WriteRow(NF({3, 1, f, 1}), company.Bez, TrNoop("Company (short)"));
        s.Optional(NF({3, 1, f, 2}), company.Partnernr, TrNoop("Partner ID company"));
        s.WriteRow(NF({3, 1, f, 3}), company.Name, TrNoop("Company"));
        for (std::size_t j = 0; j < company.werke.size(); ++j) {
            const Anschrift3& l = company.werke[j];
            const int w = l.nummer;
            s.WriteRow(NF({3, 1, f, 4, w, 1}), l.Bez, TrNoop("Plant / Site (short)"));
            s.Optional(NF({3, 1, f, 4, w, 2}), l.PartnerNr, TrNoop("Partner ID Plant / Site"));
            s.WriteRow(NF({3, 1, f, 4, w, 3}), l.Firma, TrNoop("Plant / Site"));
            AddressLines(s, 3, f, w, l);
            s.WriteRow(NF({3, 1, f, 4, w, 12}), l.Funktion, TrNoop("Function"));
            s.WriteRow(NF({3, 1, f, 4, w, 13}), "03", TrNoop("ENGDAT support"));
            s.WriteRow(NF({3, 1, f, 4, w, 15}), "0" + Number(l.Forwarding), TrNoop("Address code agreement"));
            s.WriteRow(NF({3, 1, f, 4, w, 16}), "00", TrNoop("Acknowledgement by receiver"));
            s.Optional(NF({3, 1, f, 4, w, 21}), em.plants.at(k).locs.at(j).kompr.Compression, TrNoop("Compression"));
        }
    }
}

/// 3.2: the own contacts.
void OwnContacts3(Sheet& s, const Absender& ab) {
    for (const Ansprech3& c : ab.contacts) {
        const int n = c.Nummer;
        s.WriteRow(NF({3, 2, n, 1}), c.Anspr, TrNoop("Contact person"));
        s.WriteRow(NF({3, 2, n, 2}), c.Abt, TrNoop("Department"));
        s.WriteRow(NF({3, 2, n, 3, 1}), c.TelNr, TrNoop("Phone"));
        s.WriteRow(NF({3, 2, n, 3, 2}), c.TelNr2, TrNoop("Phone 2"));
        s.WriteRow(NF({3, 2, n, 4}), c.FaxNr, TrNoop("Fax"));
        s.WriteRow(NF({3, 2, n, 5}), c.sms, TrNoop("SMS"));
        s.EMailPieces({3, 2, n, 6}, c.EMail);
        s.Optional(NF({3, 2, n, 7}), c.AdrCode, TrNoop("Address code"));
        ContactReferences(s, {3, 2, n, 8}, 3, c);
        for (int j = 1; j <= std::clamp(c.numFunkt, 0, kMaxFunctions); ++j)
            s.WriteRow(NF({3, 2, n, 9, j}), c.Funkt[static_cast<std::size_t>(j - 1)], TrNoop("Function"));
    }
}

/// 4.1: the own OFTP station, for each line that it is available on.
void Stations3(Sheet& s, const Absender& ab, const EngpartStation& station) {
    const auto stationBlock = [&](const StationBlock& b, const VerfuegbarArray& days) {
        s.WriteRow(NF({4, 1, b.block, 1}), b.connectionId, TrNoop("Connection ID"));
        s.WriteRow(NF({4, 1, b.block, 2}), "Velmora Software", TrNoop("OFTP system"));
        s.WriteRow(NF({4, 1, b.block, 3}), "PC", TrNoop("OFTP system, hardware"));
        s.WriteRow(NF({4, 1, b.block, 4}), "!QX5", TrNoop("OFTP system, software"));
        s.WriteRow(NF({4, 1, b.block, 5}), b.connectionMode, TrNoop("Connection mode"));
        s.WriteRow(NF({4, 1, b.block, 7}), station.ssid, TrNoop("ODETTE ID: SSIDCODE"));
        s.WriteRow(NF({4, 1, b.block, 8}), station.sfid, TrNoop("ODETTE ID: SFIDDEST"));
        s.Availability({4, 1, b.block, 9}, days);
    };
    if (ab.Komm.VerfuegbarISDNDefined) {
        stationBlock({1, "ISDN", "DSS1"}, ab.header.Verfuegbar);
        s.WriteRow("4.1.1.10", station.rufNummer, TrNoop("OFTP phone number"));
    }
    if (ab.Komm.VerfuegbarTCPIPDefined) {
        stationBlock({2, "TCP/IP", "TCP/IP"}, ab.Komm.VerfuegbarTCPIP);
        s.WriteRow("4.1.2.14", ab.Komm.TCPIPAddrOdette, TrNoop("OFTP IP address"));
        s.WriteRow("4.1.2.16", Number(ab.Komm.TCPIPPortOdette), TrNoop("OFTP port"));
    }
}

/// 5.1: the exchange formats.
void Formats3(Sheet& s, const Absender& ab) {
    int i = 0;
    for (const Datenformat3& d : ab.formats) {
        ++i;
        s.WriteRow(NF({5, 1, i, 1}), d.ExchForm, TrNoop("Exchange format, key"));
        s.WriteRow(NF({5, 1, i, 2}), d.ExchForm, TrNoop("Exchange format"));
        s.WriteRow(NF({5, 1, i, 3}), d.ExchVersion, TrNoop("Exchange format, version"));
        s.Optional(NF({5, 1, i, 4}), d.ExchFormCode, TrNoop("Exchange format, coded"));
        s.Optional(NF({5, 1, i, 5}), d.DataBS, TrNoop("Generating OS"));
        s.Optional(NF({5, 1, i, 6}), d.DataBSVersion, TrNoop("Generating OS, version"));
        s.Optional(NF({5, 1, i, 7}), d.Conv, TrNoop("Converter (Gen. Command)"));
        s.Optional(NF({5, 1, i, 8}), d.MaxFileSize, TrNoop("Max. file size in MB"));
        s.Optional(NF({5, 1, i, 9}), d.Font, TrNoop("Character set"));
        s.WriteRow(NF({5, 1, i, 10}), d.FontCode, TrNoop("Character set, coded"));
        s.Optional(NF({5, 1, i, 11}), d.RecFormat, TrNoop("Record format"));
        s.Optional(NF({5, 1, i, 12}), d.Block, TrNoop("Block size"));
        s.Optional(NF({5, 1, i, 13}), d.Kompression, TrNoop("Compression"));
    }
}

/// 5.2: the CAD systems, with their formats.
void CadSystems3(Sheet& s, const Absender& ab) {
    int i = 0;
    for (const CADSystem3& cad : ab.cadSystems) {
        ++i;
        s.WriteRow(NF({5, 2, i, 1}), cad.CADSys, TrNoop("CAD system, key"));
        s.WriteRow(NF({5, 2, i, 2}), cad.CADSys, TrNoop("CAD system"));
        s.Optional(NF({5, 2, i, 3}), cad.CADVersion, TrNoop("CAD system, version"));
        s.Optional(NF({5, 2, i, 4}), cad.BS, TrNoop("Operating system"));
        s.Optional(NF({5, 2, i, 5}), cad.BSVersion, TrNoop("OS, version"));
        for (int k = 1; k <= std::clamp(cad.refFormatCount, 0, kMaxReferences); ++k)
            s.WriteRow(NF({5, 2, i, 6, k}), NF({5, 1, cad.refFormat[static_cast<std::size_t>(k - 1)], 1}),
                       TrNoop("Reference to exchange format"));
    }
}

/// 6: the final recipients of every department.
void EndReceivers3(Sheet& s, const Absender& ab) {
    int m = 0;
    for (const ZielAbteilung& department : ab.departments) {
        for (const EndEmpf3& e : department.names) {
            ++m;
            s.WriteRow(NF({6, m, 1}), e.Name, TrNoop("Final recipient"));
            s.Optional(NF({6, m, 2}), department.AbtBez, TrNoop("Department"));
            s.WriteRow(NF({6, m, 3, 1}), e.Telefon, TrNoop("Phone"));
            s.Optional(NF({6, m, 3, 2}), e.telefon2, TrNoop("Phone 2"));
            s.WriteRow(NF({6, m, 4}), e.Fax, TrNoop("Fax"));
            s.Optional(NF({6, m, 5}), e.sms, TrNoop("SMS"));
            s.EMailPieces({6, m, 6}, e.EMail);
            s.WriteRow(NF({6, m, 7}), e.adrCode, TrNoop("Address code"));
            s.WriteRow(NF({6, m, 8}), NF({3, 1, e.refFirma, 4, e.refWerk, 1}), TrNoop("Reference to Company / Plant"));
            for (int k = 1; k <= std::clamp(e.countFormat, 0, kMaxReferences); ++k)
                s.WriteRow(NF({6, m, 9, k}), NF({5, 1, e.refFormat[static_cast<std::size_t>(k - 1)], 1}),
                           TrNoop("Reference to exchange format"));
            s.WriteRow(NF({6, m, 11, 1}), "4.1.1.1", TrNoop("Ref. to communication media"));
        }
    }
}

void Version3(Sheet& s, const Absender& ab, const Empfaenger& em, std::optional<std::size_t> contact,
              const EngpartStation& station) {
    Header3(s);
    PartnerCompanies3(s, em);
    PartnerContacts3(s, em, contact);
    OwnCompanies3(s, ab, em);
    OwnContacts3(s, ab);
    Stations3(s, ab, station);
    Formats3(s, ab);
    CadSystems3(s, ab);
    EndReceivers3(s, ab);
    s.WriteRow("99", "", TrNoop("END"));
}

void AddressV2(Sheet& s, int section, const Anschrift3& l) {
    s.WriteRow(NF({section, 1, 1}), l.Bez, TrNoop("Company (short)"));
    s.Optional(NF({section, 1, 2}), l.PartnerNr, TrNoop("Partner ID"));
    s.WriteRow(NF({section, 2, 1}), l.Firma, TrNoop("Company"));
    s.Optional(NF({section, 2, 2}), l.Werk, TrNoop("Plant"));
    s.WriteRow(NF({section, 2, 3}), l.Str, TrNoop("Street"));
    s.Optional(NF({section, 2, 4}), l.PLZOrt, TrNoop("ZIP code / postcode"));
    s.WriteRow(NF({section, 2, 5}), l.Ort, TrNoop("City"));
    s.Optional(NF({section, 2, 6}), l.PFach, TrNoop("PO box"));
    s.Optional(NF({section, 2, 7}), l.PLZPFach, TrNoop("ZIP code (PO box)"));
    s.Optional(NF({section, 2, 8}), l.OrtPFach, TrNoop("City (PO box)"));
    s.Optional(NF({section, 2, 9}), l.Land, TrNoop("Country"));
    s.Optional(NF({section, 2, 10}), l.LandCode, TrNoop("Country code"));
}

/// 1: the sheet's version, date and character set.
void Header2(Sheet& s) {
    s.WriteRow("1.1", "002", TrNoop("ENGPART version"));
    s.WriteRow("1.2", Stamp(), TrNoop("Date"));
    s.WriteRow("1.3", "ISO LATIN-1", TrNoop("Character set"));
    s.WriteRow("1.4", "885", TrNoop("Character set (coded 78)"));
}

/// 2: the partner's address and the contact that the sheet is for.
void Partner2(Sheet& s, const Anschrift3& partner, const Ansprech3& c) {
    AddressV2(s, 2, partner);
    s.WriteRow("2.3.1", c.Anspr, TrNoop("Contact person"));
    s.WriteRow("2.3.2", ToAnsi(Tr("PARTNER DATA")), TrNoop("Function"));
    s.WriteRow("2.3.3", c.Abt, TrNoop("Department"));
    s.WriteRow("2.3.4", c.TelNr, TrNoop("Phone"));
    s.WriteRow("2.3.5", c.FaxNr, TrNoop("Fax"));
    s.Optional("2.3.6", c.EMail, TrNoop("Email"));
    s.Optional("2.3.7", c.AdrCode, TrNoop("Address code"));
}

/// 3: the own address and contacts.
void Own2(Sheet& s, const Anschrift3& own, const Absender& ab) {
    AddressV2(s, 3, own);
    int i = 0;
    for (const Ansprech3& contact : ab.contacts) {
        ++i;
        s.WriteRow(NF({3, 3, i, 1}), contact.Anspr, TrNoop("Contact person"));
        for (int j = 1; j <= std::clamp(contact.numFunkt, 0, kMaxFunctions); ++j)
            s.WriteRow(NF({3, 3, i, 2, j}), contact.Funkt[static_cast<std::size_t>(j - 1)], TrNoop("Function"));
        s.WriteRow(NF({3, 3, i, 3}), contact.Abt, TrNoop("Department"));
        s.WriteRow(NF({3, 3, i, 4}), contact.TelNr, TrNoop("Phone"));
        s.WriteRow(NF({3, 3, i, 5}), contact.FaxNr, TrNoop("Fax"));
        s.Optional(NF({3, 3, i, 6, -1}), contact.EMail, TrNoop("Email"));
        s.Optional(NF({3, 3, i, 7}), contact.AdrCode, TrNoop("Address code"));
    }
}

/// 4.1: what the own side supports of ENGDAT.
void Engdat2(Sheet& s, const Anschrift3& own) {
    s.WriteRow("4.1.1", "03", TrNoop("ENGDAT support"));
    s.WriteRow("4.1.2", "001", TrNoop("ENGDAT version"));
    s.WriteRow("4.1.3", Number(own.Forwarding), TrNoop("Address code agreement"));
    s.WriteRow("4.1.4", "00", TrNoop("Receipt"));
    s.WriteRow("4.1.5", "ISO LATIN-1", TrNoop("Code ENGDAT Abstract"));
}

/// 4.3 and 4.5: the own OFTP station, for each line that it is available on.
void Stations2(Sheet& s, const Absender& ab, const EngpartStation& station) {
    const auto stationBlock = [&](int block, const char* mode, AnsiView phone) {
        s.WriteRow(NF({4, block, 1, 1}), "Velmora Software", TrNoop("OFTP system"));
        s.WriteRow(NF({4, block, 1, 2}), "PC", TrNoop("OFTP system, hardware"));
        s.WriteRow(NF({4, block, 1, 3}), "!QX5", TrNoop("OFTP system, software"));
        s.WriteRow(NF({4, block, 1, 4}), mode, TrNoop("Connection mode"));
        s.WriteRow(NF({4, block, 1, 5}), phone, TrNoop("OFTP phone number"));
        s.WriteRow(NF({4, block, 1, 7}), station.ssid, TrNoop("ODETTE ID: SSIDCODE"));
        s.WriteRow(NF({4, block, 1, 8}), station.sfid, TrNoop("ODETTE ID: SFIDDEST"));
    };
    if (ab.Komm.VerfuegbarISDNDefined) {
        stationBlock(3, "EDDS1", station.rufNummer);
        s.Availability({4, 3, 1, 9}, ab.header.Verfuegbar);
    }
    if (ab.Komm.VerfuegbarTCPIPDefined) {
        stationBlock(5, "TCP/IP", "");
        s.Availability({4, 5, 1, 9}, ab.Komm.VerfuegbarTCPIP, false);
        s.WriteRow("4.5.1.13", ab.Komm.TCPIPAddrOdette, TrNoop("OFTP IP address"));
        s.WriteRow("4.5.1.15", Number(ab.Komm.TCPIPPortOdette), TrNoop("OFTP port"));
    }
}

/// 5.1 and 5.2: the exchange formats and the CAD systems.
void Formats2(Sheet& s, const Absender& ab) {
    int i = 0;
    for (const Datenformat3& d : ab.formats) {
        ++i;
        s.WriteRow(NF({5, 1, i, 1}), d.ExchForm, TrNoop("File format"));
        s.WriteRow(NF({5, 1, i, 2}), d.ExchVersion, TrNoop("File format, version"));
        s.Optional(NF({5, 1, i, 3}), d.ExchFormCode, TrNoop("File format, coded"));
        s.WriteRow(NF({5, 1, i, 4}), d.DataBS, TrNoop("Generating OS"));
        s.Optional(NF({5, 1, i, 5}), d.DataBSVersion, TrNoop("Generating OS, version"));
        s.Optional(NF({5, 1, i, 6}), d.Conv, TrNoop("Converter (Gen. Command)"));
        s.Optional(NF({5, 1, i, 7}), d.MaxFileSize, TrNoop("Max. file size in MB"));
        s.WriteRow(NF({5, 1, i, 8}), d.Font, TrNoop("Data code"));
        s.Optional(NF({5, 1, i, 9}), d.FontCode, TrNoop("Data code, coded"));
        s.Optional(NF({5, 1, i, 10}), d.RecFormat, TrNoop("Record format"));
        s.Optional(NF({5, 1, i, 11}), d.Block, TrNoop("Block size"));
    }
    i = 0;
    for (const CADSystem3& cad : ab.cadSystems) {
        ++i;
        s.WriteRow(NF({5, 2, i, 1}), cad.CADSys, TrNoop("CAD system"));
        s.Optional(NF({5, 2, i, 2}), cad.CADVersion, TrNoop("CAD system, version"));
        s.Optional(NF({5, 2, i, 3}), cad.BS, TrNoop("Operating system"));
        s.Optional(NF({5, 2, i, 4}), cad.BSVersion, TrNoop("OS, version"));
    }
}

/// 5.3 and 5.4: the compression and encryption agreed for the partner's plant.
void Compression2(Sheet& s, const Empfaenger& em) {
    const Kompression& kompr = em.plants.front().locs.front().kompr;
    s.Optional("5.3.1", kompr.Compression, TrNoop("Compression (Method)"));
    s.Optional("5.4.1", kompr.KeyMode, TrNoop("Encryption (Method)"));
    for (int k = 1; k <= std::clamp(kompr.numKeys, 0, kMaxKeys); ++k)
        s.WriteRow(NF({5, 4, 2, -k}), kompr.Keys[static_cast<std::size_t>(k - 1)], TrNoop("Encryption (Key)"));
}

/// 6: the departments and their final recipients.
void EndReceivers2(Sheet& s, const Absender& ab) {
    int d = 0;
    for (const ZielAbteilung& department : ab.departments) {
        ++d;
        s.Optional(NF({6, d, 1}), department.AbtBez, TrNoop("Department"));
        int e = 0;
        for (const EndEmpf3& r : department.names) {
            ++e;
            s.WriteRow(NF({6, d, 2, e}), r.Name, TrNoop("Final recipient"));
            s.WriteRow(NF({6, d, 3, e}), r.Telefon, TrNoop("Phone"));
            s.WriteRow(NF({6, d, 4, e}), r.Fax, TrNoop("Fax"));
            s.Optional(NF({6, d, 5, e}), r.EMail, TrNoop("Email"));
            s.WriteRow(NF({6, d, 6, e}), r.adrCode, TrNoop("Address code"));
            for (int k = 1; k <= std::clamp(r.countFormat, 0, kMaxReferences); ++k)
                s.WriteRow(NF({6, d, 7, e, k}), NF({5, 1, r.refFormat[static_cast<std::size_t>(k - 1)]}),
                           TrNoop("Ref. to file format"));
            s.WriteRow(NF({6, d, 8, e, 1}), "4.3.1", TrNoop("Ref. to file transfer system"));
        }
    }
}

void Version2(Sheet& s, const Absender& ab, const Empfaenger& em, const Ansprech3& c, const EngpartStation& station) {
    const Anschrift3& own = ab.firmen.front().werke.front();
    Header2(s);
    Partner2(s, em.firmen.front().werke.front(), c);
    Own2(s, own, ab);
    Engdat2(s, own);
    Stations2(s, ab, station);
    Formats2(s, ab);
    Compression2(s, em);
    EndReceivers2(s, ab);
    s.WriteRow("99", "", TrNoop("END"));
}

} // namespace

std::vector<AnsiString> EngpartWriter::SheetLines(const Absender& ab, Empfaenger& em,
                                                  std::optional<std::size_t> EmpfAnspr) const {
    if (!AnsiView(ab.header.Version).starts_with(kOwnTagPrefix))
        throw EEngpartSheetError(Tr("The own ENGPART data have not been saved yet, so no partner data sheet can be "
                                    "written."));
    if (EmpfAnspr && *EmpfAnspr >= em.contacts.size())
        throw EEngpartSheetError(Tr("The partner has no such contact person."));
    Sheet sheet;
    if (em.header.EngVersion == 2) {
        if (!EmpfAnspr)
            throw EEngpartSheetError(Tr("A partner data sheet of version 2 needs a contact person of the partner."));
        if (em.plants.empty() || em.plants.front().locs.empty())
            em.MatchOwnSettings(ab);
        Version2(sheet, ab, em, em.contacts[*EmpfAnspr], station_);
    } else {
        em.MatchOwnSettings(ab);
        Version3(sheet, ab, em, EmpfAnspr, station_);
    }
    return sheet.Take();
}

void EngpartWriter::WriteEngpartFile(const Absender& ab, Empfaenger& em, std::optional<std::size_t> EmpfAnspr,
                                     const Path& EngpartName) const {
    AnsiString text;
    for (const AnsiString& line : SheetLines(ab, em, EmpfAnspr))
        text += line + "\r\n";
    ForceDirectories(EngpartName.parent_path());
    WriteFileDurably(EngpartName, AsBytes(text));
}

void EngpartWriter::PrintEngpartFile(const Absender& ab, Empfaenger& em, std::optional<std::size_t> EmpfAnspr,
                                     ITextPrinter& printer) const {
    PrintJob job;
    for (const AnsiString& line : SheetLines(ab, em, EmpfAnspr))
        job.lines.push_back(EscapeMarkup(ToUtf8(line))); // partner data print as they stand
    job.font.fontName = "Courier New";
    job.font.fontSize = 11;
    job.title = "ENGPART";
    printer.Print(job);
}

} // namespace qx5::engpart
