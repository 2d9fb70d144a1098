#include "engdat/engpart/engpart_reader.h"

#include "platform/compression.h"
#include "platform/file_stream.h"
#include "platform/format.h"

#include <algorithm>
#include <charconv>

namespace qx5::engpart {
namespace {

constexpr std::size_t kBlockSize = 30000;
constexpr std::size_t kMaxLineLength = 255;
constexpr std::size_t kMaxNumberFieldEnd = 79;
// A partner names its elements by number; past these, a line names none, so that a number cannot make us build
// every element up to it.
constexpr int kMaxCompanyNumber = 99;
constexpr int kMaxElementNumber = 999;
constexpr int kMaxSheetV2Number = 99;

AnsiView TrimSpaces(AnsiView text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

/// A decimal integer, signed, after leading spaces.
std::optional<int> ToInt(AnsiView text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool InRange(int number, int limit) {
    return number >= 1 && number <= limit;
}

AnsiString Cut(AnsiView value, std::size_t capacity) {
    return AnsiString(value.substr(0, capacity));
}

/// The element numbered `number`, with empty ones appended up to it.
template <typename Element>
Element& ElementAt(std::vector<Element>& list, int number, auto numberOf) {
    for (Element& element : list)
        if (numberOf(element) == number)
            return element;
    while (static_cast<int>(list.size()) < number) {
        list.emplace_back();
        numberOf(list.back()) = static_cast<int>(list.size());
    }
    return list.back();
}

template <typename Element>
Element& Numbered(std::vector<Element>& list, int number) {
    return ElementAt(list, number, [](Element& element) -> std::int32_t& { return element.Nummer; });
}

template <typename Element>
Element& NumberedLower(std::vector<Element>& list, int number) {
    return ElementAt(list, number, [](Element& element) -> std::int32_t& { return element.nummer; });
}

/// The parts of a value of the form "3.1.F.4.W..." or "5.1.n.1", by position from 1; none where missing.
AnsiView ValuePart(AnsiView value, int position) {
    for (int i = 1; i < position; ++i) {
        const auto dot = value.find('.');
        if (dot == AnsiView::npos)
            return {};
        value.remove_prefix(dot + 1);
    }
    return value.substr(0, value.find('.'));
}

int PartOrOne(AnsiView value, int position) {
    return ToInt(ValuePart(value, position)).value_or(1);
}

/// The format number of a reference "5.1.n.1"; none for a value without ".".
std::optional<int> FormatReference(AnsiView value) {
    if (value.find('.') == AnsiView::npos)
        return std::nullopt;
    return std::clamp(PartOrOne(value, 3), 1, kMaxReferences);
}

/// The fields of an exchange format and of a CAD system, in the order in which both versions number them; version 2
/// has no compression of its own for a format.
const std::array<std::pair<AnsiString Datenformat3::*, std::size_t>, 12> kFormatFields{{
    {&Datenformat3::ExchForm, 35},
    {&Datenformat3::ExchVersion, 10},
    {&Datenformat3::ExchFormCode, 3},
    {&Datenformat3::DataBS, 40},
    {&Datenformat3::DataBSVersion, 40},
    {&Datenformat3::Conv, 40},
    {&Datenformat3::MaxFileSize, 40},
    {&Datenformat3::Font, 35},
    {&Datenformat3::FontCode, 3},
    {&Datenformat3::RecFormat, 40},
    {&Datenformat3::Block, 40},
    {&Datenformat3::Kompression, 35},
}};
const std::array<std::pair<AnsiString CADSystem3::*, std::size_t>, 4> kCadFields{{
    {&CADSystem3::CADSys, 35},
    {&CADSystem3::CADVersion, 35},
    {&CADSystem3::BS, 35},
    {&CADSystem3::BSVersion, 40},
}};

void SetEMail(AnsiString& email, int piece, AnsiView value) {
    if (piece == 0)
        email.clear();
    email = Cut(email + AnsiString(value), 255);
}

// The lines of a version 3 sheet, by the section that their number starts with. `n` are the number's parts.

/// The part of the number at `position` as the number of an element that a partner may name; none past the limit.
std::optional<int> ElementNumber(const SheetNumber& number, int position) {
    const int element = number.parts[static_cast<std::size_t>(position)];
    if (element < 1 || element > kMaxElementNumber)
        return std::nullopt;
    return element;
}

/// 3.1.f.4.w.i and 3.1.f.4.w.23.k: a plant or site of an own company of the partner.
void ReadLocation3(Anschrift3& l, const SheetLine& line) {
    const auto& n = line.number.parts;
    const int count = line.number.count;
    const AnsiView value = line.value;
    if (count == 7 && n[5] == 23) {
        const int key = std::clamp(n[6] + 1, 1, kMaxKeys);
        l.KompPartner.Keys[static_cast<std::size_t>(key - 1)] = Cut(value, 40);
        l.KompPartner.numKeys = std::max(l.KompPartner.numKeys, key);
        return;
    }
    if (count != 6)
        return;
    struct Field {
        AnsiString Anschrift3::*field;
        std::size_t capacity;
    };
    static const std::array<Field, 21> kFields{{
        {&Anschrift3::Bez, 20},           {&Anschrift3::PartnerNr, 17},     {&Anschrift3::Werk, 35},
        {&Anschrift3::Str, 35},           {&Anschrift3::PLZOrt, 10},        {&Anschrift3::Ort, 35},
        {&Anschrift3::PFach, 35},         {&Anschrift3::PLZPFach, 10},      {&Anschrift3::OrtPFach, 35},
        {&Anschrift3::Land, 3},           {&Anschrift3::LandCode, 2},       {&Anschrift3::Funktion, 35},
        {&Anschrift3::UntEngDat, 2},      {&Anschrift3::VerEngDat, 3},      {nullptr, 0},
        {&Anschrift3::Receipt, 2},        {&Anschrift3::CodeEngDat, 35},    {nullptr, 0},
        {&Anschrift3::EngPartSupport, 2}, {&Anschrift3::EngPartVersion, 2}, {nullptr, 0},
    }};
    const int item = n[5];
    if (item == 15) {
        l.Forwarding = std::clamp(ToInt(value).value_or(0), 0, 3);
    } else if (item == 18) {
        static constexpr std::array<AnsiView, 3> kCharsets{"UNOA", "UNOB", "UNOC"};
        const auto found = std::find(kCharsets.begin(), kCharsets.end(), value);
        if (found != kCharsets.end())
            l.CodeEngDatCodiert = static_cast<std::int32_t>(found - kCharsets.begin());
    } else if (item == 21) {
        l.KompPartner.Compression = Cut(value, 40);
    } else if (item == 22) {
        l.KompPartner.KeyMode = Cut(value, 40);
    } else if (item >= 1 && item <= static_cast<int>(kFields.size()) && kFields[item - 1].field) {
        l.*kFields[item - 1].field = Cut(value, kFields[item - 1].capacity);
    }
}

/// 3.1.f.i: a company of the partner, and below it its plants.
void ReadCompanyLine3(std::vector<Firma3>& companies, const SheetLine& line) {
    const auto& n = line.number.parts;
    const int f = n[2];
    if (f < 1 || f > kMaxCompanyNumber)
        return;
    if (line.number.count == 4) {
        Firma3& company = NumberedLower(companies, f);
        switch (n[3]) {
        case 1: company.Bez = Cut(line.value, 20); break;
        case 2: company.Partnernr = Cut(line.value, 17); break;
        case 3: company.Name = Cut(line.value, 35); break;
        default: break;
        }
        return;
    }
    const int w = n[4];
    if (n[3] != 4 || line.number.count < 6 || w < 1 || w > kMaxCompanyNumber)
        return;
    ReadLocation3(NumberedLower(NumberedLower(companies, f).werke, w), line);
}

/// 3.2.c.i and 3.2.c.i.j: a contact.
void ReadContact3(Ansprech3& c, const SheetLine& line) {
    const auto& n = line.number.parts;
    const AnsiView value = line.value;
    const int item = n[3];
    if (line.number.count == 4) {
        switch (item) {
        case 1: c.Anspr = Cut(value, 35); break;
        case 2: c.Abt = Cut(value, 35); break;
        case 4: c.FaxNr = Cut(value, 17); break;
        case 5: c.sms = Cut(value, 40); break;
        case 7: c.AdrCode = Cut(value, 14); break;
        default: break;
        }
    } else if (line.number.count == 5) {
        if (item == 3 && n[4] == 1)
            c.TelNr = Cut(value, 17);
        else if (item == 3 && n[4] == 2)
            c.TelNr2 = Cut(value, 17);
        else if (item == 6)
            SetEMail(c.EMail, n[4], value);
        else if (item == 8 && c.refCount < kMaxReferences) {
            c.refWerk[static_cast<std::size_t>(c.refCount)] = PartOrOne(value, 3);
            c.refStandort[static_cast<std::size_t>(c.refCount)] = PartOrOne(value, 5);
            ++c.refCount;
        } else if (item == 9 && c.numFunkt < kMaxFunctions) {
            c.Funkt[static_cast<std::size_t>(c.numFunkt++)] = Cut(value, 35);
        }
    }
}

/// 5.1.d.i: a field of an exchange format; a format is made only for a field that it has.
void ReadFormat3(std::vector<Datenformat3>& formats, int number, int item, AnsiView value) {
    if (item < 2 || item > 13)
        return;
    const auto& [field, capacity] = kFormatFields[static_cast<std::size_t>(item - 2)];
    Numbered(formats, number).*field = Cut(value, capacity);
}

/// 5.2.s.i and 5.2.s.6.j: a CAD system and the formats that it takes.
void ReadCadSystem3(CADSystem3& cad, const SheetLine& line) {
    const AnsiView value = line.value;
    const int item = line.number.parts[3];
    if (line.number.count == 4) {
        if (item >= 2 && item <= 5) {
            const auto& [field, capacity] = kCadFields[static_cast<std::size_t>(item - 2)];
            cad.*field = Cut(value, capacity);
        }
    } else if (line.number.count == 5 && item == 6 && cad.refFormatCount < kMaxReferences) {
        if (const auto format = FormatReference(value))
            cad.refFormat[static_cast<std::size_t>(cad.refFormatCount++)] = *format;
    }
}

/// 6.e.i and 6.e.i.j: a final recipient, whom the end of the sheet places into the department that it names.
void ReadEndReceiver3(EndEmpf3& e, const SheetLine& line) {
    const auto& n = line.number.parts;
    const AnsiView value = line.value;
    const int item = n[2];
    if (line.number.count == 3) {
        switch (item) {
        case 1: e.Name = Cut(value, 35); break;
        case 2: e.emailAlt = Cut(value, 35); break;
        case 4: e.Fax = Cut(value, 17); break;
        case 5: e.sms = Cut(value, 40); break;
        case 7: e.adrCode = Cut(value, 14); break;
        case 8:
            e.refFirma = PartOrOne(value, 3);
            e.refWerk = PartOrOne(value, 5);
            break;
        default: break;
        }
    } else if (line.number.count == 4) {
        if (item == 3 && n[3] == 1)
            e.Telefon = Cut(value, 17);
        else if (item == 3 && n[3] == 2)
            e.telefon2 = Cut(value, 40);
        else if (item == 6)
            SetEMail(e.EMail, n[3], value);
        else if (item == 9 && e.countFormat < kMaxReferences) {
            if (const auto format = FormatReference(value))
                e.refFormat[static_cast<std::size_t>(e.countFormat++)] = static_cast<std::uint8_t>(*format);
        }
    }
}

/// 3.3.c.i and 3.3.c.i.j of a version 2 sheet: a contact.
void ReadContact2(Ansprech3& c, const SheetLine& line) {
    const auto& n = line.number.parts;
    const AnsiView value = line.value;
    const int item = n[3];
    if (line.number.count == 4) {
        switch (item) {
        case 1: c.Anspr = Cut(value, 35); break;
        case 3: c.Abt = Cut(value, 35); break;
        case 4: c.TelNr = Cut(value, 17); break;
        case 5: c.FaxNr = Cut(value, 17); break;
        case 6: c.EMail = Cut(value, 255); break;
        case 7: c.AdrCode = Cut(value, 14); break;
        default: break;
        }
    } else if (line.number.count == 5) {
        if (item == 2 && c.numFunkt < kMaxFunctions)
            c.Funkt[static_cast<std::size_t>(c.numFunkt++)] = Cut(value, 35);
        else if (item == 6 && n[4] == 0)
            c.EMail = Cut(value, 255);
    }
}

/// 6.d.1 and 6.d.i.e of a version 2 sheet: a department and its final recipients. A department is made only for a
/// line that fills something of it.
void ReadDepartment2(std::vector<ZielAbteilung>& departments, int number, const SheetLine& line) {
    const auto& n = line.number.parts;
    const int count = line.number.count;
    const AnsiView value = line.value;
    if (count == 3) {
        if (n[2] == 1)
            Numbered(departments, number).AbtBez = Cut(value, 35);
        return;
    }
    if (!InRange(n[3], kMaxElementNumber))
        return;
    EndEmpf3& e = Numbered(Numbered(departments, number).names, n[3]);
    const int item = n[2];
    if (count == 4) {
        switch (item) {
        case 2: e.Name = Cut(value, 35); break;
        case 3: e.Telefon = Cut(value, 17); break;
        case 4: e.Fax = Cut(value, 17); break;
        case 5: e.EMail = Cut(value, 255); break;
        case 6: e.adrCode = Cut(value, 14); break;
        default: break;
        }
    } else if (count == 5) {
        if (item == 5 && n[4] == 0) {
            e.EMail = Cut(value, 255);
        } else if (item == 7 && e.countFormat < kMaxReferences) {
            const auto at = value.find("5.1.");
            const auto format = at == AnsiView::npos ? std::nullopt : ToInt(value.substr(at + 4));
            if (format && InRange(*format, kMaxReferences))
                e.refFormat[static_cast<std::size_t>(e.countFormat++)] = static_cast<std::uint8_t>(*format);
        }
    }
}

} // namespace

bool SheetNumber::Is(std::initializer_list<int> prefix) const {
    int i = 0;
    for (const int part : prefix) {
        if (i >= count || parts[static_cast<std::size_t>(i)] != part)
            return false;
        ++i;
    }
    return true;
}

std::optional<SheetLine> ParseSheetLine(AnsiView line) {
    const auto first = line.find(';');
    if (first == AnsiView::npos || first + 1 > kMaxNumberFieldEnd || first == 0)
        return std::nullopt;
    const auto second = line.find(';', first + 1);
    if (second == AnsiView::npos)
        return std::nullopt;

    SheetLine result;
    AnsiView value = TrimSpaces(line.substr(second + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    result.value = AnsiString(value);

    AnsiView field = line.substr(0, first);
    SheetNumber& number = result.number;
    bool anyInteger = false;
    while (number.count < static_cast<int>(number.parts.size())) {
        const auto dot = field.find('.');
        const bool last = dot == AnsiView::npos || number.count + 1 == static_cast<int>(number.parts.size());
        AnsiView part = field.substr(0, dot);
        if (last)
            part = TrimSpaces(part);
        int& target = number.parts[static_cast<std::size_t>(number.count)];
        if (!part.empty() && AnsiView("a") <= part && part <= AnsiView("z")) {
            target = part.front() - 'a';
        } else if (const auto integer = ToInt(part)) {
            target = *integer;
            anyInteger = true;
        } else {
            return std::nullopt;
        }
        ++number.count;
        if (dot == AnsiView::npos)
            break;
        field.remove_prefix(dot + 1);
    }
    if (!anyInteger)
        return std::nullopt;
    return result;
}

std::optional<AnsiString> SheetLineReader::ReadLn() {
    AnsiString line;
    bool any = false;
    for (;;) {
        if (position_ == buffer_.size()) {
            if (end_)
                break;
            buffer_.resize(kBlockSize);
            buffer_.resize(input_.Read(buffer_));
            position_ = 0;
            end_ = buffer_.size() < kBlockSize;
            if (buffer_.empty())
                break;
        }
        any = true;
        const char c = buffer_[position_++];
        if (c == '\n')
            return line;
        if (static_cast<unsigned char>(c) >= 28 && line.size() < kMaxLineLength)
            line += c;
    }
    if (!any)
        return std::nullopt;
    return line;
}

void EngpartReader::ReadEngpartFile(const Path& fName, const Path& Ziel, SheetCompression compression) {
    TFileStreamEx file(fName);
    Empfaenger profile = [&] {
        if (compression == SheetCompression::Gzip) {
            InflateSource inflated(file, CompressionFormat::Gzip);
            return ReadSheet(inflated);
        }
        return ReadSheet(file);
    }();
    profile.SaveToFile(Ziel);
}

Empfaenger EngpartReader::ReadSheet(Source& input, AnsiView isdnNumber) {
    em_ = Empfaenger(isdnNumber);
    eeNeu_.clear();
    SheetLineReader reader(input);

    std::optional<int> version;
    while (const auto text = reader.ReadLn()) {
        const auto line = ParseSheetLine(*text);
        if (line && line->number.count >= 2 && line->number.Is({1, 1})) {
            version = ToInt(line->value).value_or(2);
            break;
        }
    }
    if (!version)
        throw EPeerFault(Tr("The file is no ENGPART partner data sheet: it has no version line."));
    em_.header.EngVersion = *version;

    while (const auto text = reader.ReadLn()) {
        const auto line = ParseSheetLine(*text);
        if (!line)
            continue;
        if (*version == 3)
            ReadVersion3(*line);
        else
            ReadVersion2(*line);
    }
    if (*version == 3)
        PlaceEndReceivers();
    // A sheet may name company 3 alone; the companies before it are kept, empty, each with a location.
    em_.KeepOneLocation();
    return std::move(em_);
}

void EngpartReader::ReadVersion3(const SheetLine& line) {
    const SheetNumber& number = line.number;
    const int count = number.count;
    if (number.Is({3, 1}) && count >= 4) {
        ReadCompanyLine3(em_.firmen, line);
    } else if (number.Is({3, 2}) && count >= 4) {
        if (const auto contact = ElementNumber(number, 2))
            ReadContact3(Numbered(em_.contacts, *contact), line);
    } else if (number.Is({5, 1}) && count == 4) {
        if (const auto format = ElementNumber(number, 2))
            ReadFormat3(em_.formats, *format, number.parts[3], line.value);
    } else if (number.Is({5, 2}) && count >= 4) {
        if (const auto cad = ElementNumber(number, 2))
            ReadCadSystem3(Numbered(em_.cadSystems, *cad), line);
    } else if (number.parts[0] == 6 && count >= 3) {
        if (const auto receiver = ElementNumber(number, 1))
            ReadEndReceiver3(Numbered(eeNeu_, *receiver), line);
    }
}

void EngpartReader::PlaceEndReceivers() {
    for (EndEmpf3& receiver : eeNeu_) {
        auto department = std::find_if(em_.departments.begin(), em_.departments.end(),
                                       [&](const ZielAbteilung& d) { return d.AbtBez == receiver.emailAlt; });
        if (department == em_.departments.end()) {
            ZielAbteilung added;
            added.Nummer = static_cast<std::int32_t>(em_.departments.size()) + 1;
            added.AbtBez = Cut(receiver.emailAlt, 35);
            em_.departments.push_back(std::move(added));
            department = em_.departments.end() - 1;
        }
        receiver.emailAlt.clear();
        receiver.Nummer = department->names.empty() ? 1 : department->names.back().Nummer + 1;
        department->names.push_back(std::move(receiver));
    }
    eeNeu_.clear();
}

void EngpartReader::ReadVersion2(const SheetLine& line) {
    const auto& n = line.number.parts;
    const int count = line.number.count;
    const AnsiView value = line.value;
    Firma3& company = em_.firmen.front();
    Anschrift3& l = company.werke.front();

    if (line.number.Is({3, 1}) && count == 3) {
        if (n[2] == 1) {
            l.Bez = Cut(value, 20);
        } else if (n[2] == 2) {
            l.PartnerNr = Cut(value, 17);
            company.Partnernr = Cut(value, 17);
        }
    } else if (line.number.Is({3, 2}) && count == 3) {
        static const std::array<std::pair<AnsiString Anschrift3::*, std::size_t>, 10> kAddress{{
            {&Anschrift3::Firma, 35},
            {&Anschrift3::Werk, 35},
            {&Anschrift3::Str, 35},
            {&Anschrift3::PLZOrt, 10},
            {&Anschrift3::Ort, 35},
            {&Anschrift3::PFach, 35},
            {&Anschrift3::PLZPFach, 10},
            {&Anschrift3::OrtPFach, 35},
            {&Anschrift3::Land, 3},
            {&Anschrift3::LandCode, 2},
        }};
        if (InRange(n[2], 10)) {
            const auto& [field, capacity] = kAddress[static_cast<std::size_t>(n[2] - 1)];
            l.*field = Cut(value, capacity);
            if (n[2] == 1)
                company.Name = Cut(value, 35);
        }
    } else if (line.number.Is({3, 3}) && count >= 4) {
        if (InRange(n[2], kMaxSheetV2Number))
            ReadContact2(Numbered(em_.contacts, n[2]), line);
    } else if (line.number.Is({4, 1}) && count == 3) {
        if (n[2] == 1)
            l.UntEngDat = Cut(value, 2);
        else if (n[2] == 2)
            l.VerEngDat = Cut(value, 3);
        else if (n[2] == 3)
            l.Forwarding = std::clamp(ToInt(value).value_or(0), 0, 3);
    } else if (line.number.Is({5, 1}) && count == 4) {
        if (InRange(n[2], kMaxSheetV2Number) && InRange(n[3], 11)) {
            const auto& [field, capacity] = kFormatFields[static_cast<std::size_t>(n[3] - 1)];
            Numbered(em_.formats, n[2]).*field = Cut(value, capacity);
        }
    } else if (line.number.Is({5, 2}) && count == 4) {
        if (InRange(n[2], kMaxSheetV2Number) && InRange(n[3], 4)) {
            const auto& [field, capacity] = kCadFields[static_cast<std::size_t>(n[3] - 1)];
            Numbered(em_.cadSystems, n[2]).*field = Cut(value, capacity);
        }
    } else if (line.number.Is({5, 3, 1}) && count == 3) {
        l.KompPartner.Compression = Cut(value, 40);
    } else if (line.number.Is({5, 4, 1}) && count == 3) {
        l.KompPartner.KeyMode = Cut(value, 40);
    } else if (line.number.Is({5, 4, 2}) && count == 4) {
        if (l.KompPartner.numKeys < kMaxKeys)
            l.KompPartner.Keys[static_cast<std::size_t>(l.KompPartner.numKeys++)] = Cut(value, 40);
    } else if (n[0] == 6 && count >= 3) {
        if (InRange(n[1], kMaxElementNumber))
            ReadDepartment2(em_.departments, n[1], line);
    }
}

} // namespace qx5::engpart
