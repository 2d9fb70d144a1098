/*
 * Keeps a profile in memory and moves it to and from its binary file. Loading fills a copy of the
 * object: the tag at the start of the file selects the current or the older layout, hooks of the
 * derived class read the settings that follow, and the finished copy is adopted in one step.
 * Saving writes the current layout in the order in which it is read, so a change to one side needs
 * the same change to the other. The small options file is handled apart from this, by two free
 * functions.
 */
#include "engdat/engpart/engpart_profile.h"

#include "common/settings/own_station_info.h"
#include "engdat/engpart/engpart_profile_file.h"
#include "foundation/text.h"
#include "platform/durable_file.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/format.h"

#include <algorithm>
#include <charconv>

namespace qx5::engpart {
namespace {

/// The tag of the current profile files; older tags compare lower.
constexpr AnsiView kVersion3Tag = "EngPartOwn004";
// The older layouts differ in what follows the location record: nothing extra under this tag, a
// forwarding number under the next one, and a forwarding number plus the communication record
// under later ones.
constexpr AnsiView kTagOwn001 = "EngPartOwn001";
constexpr AnsiView kTagOwn002 = "EngPartOwn002";
constexpr AnsiView kOptionsTag = "ENGOPT01";
constexpr std::int32_t kDefaultPort = 3305;
// One length byte, 12 bytes of text and one flag byte: 1 + 12 + 1 = 14.
constexpr std::size_t kOptionsSize = 14;

// Positions in the header's count array. SaveToBytes fills its array in the same order, so the two
// must change together.
enum CountIndex { kFirmen, kContacts, kCadSystems, kFormats, kDepartments };

Anschrift3 DefaultLocation() {
    Anschrift3 location;
    location.Bez = "Werk1";
    location.nummer = 1;
    return location;
}

// Company and location both get number 1, the pair that converted contacts and receivers refer to.
Firma3 DefaultCompany() {
    Firma3 company;
    company.Bez = "Werk1";
    company.nummer = 1;
    company.werke.push_back(DefaultLocation());
    return company;
}

/// A stored ENGDAT version that is no number other than 0 reads as version 1.
void DefaultEngdatVersion(Anschrift3& location) {
    // The whole text must parse: "003" is kept as it stands, while an empty text, "000" and "3a"
    // become "001".
    int version = 0;
    const AnsiView text = location.VerEngDat;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), version);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || version == 0)
        location.VerEngDat = "001";
}

// Appends to the list, so it relies on the list being empty when a load begins. The callback reads
// one record and may itself read nested records that follow it, because the position in the file
// is shared.
template <typename Element>
void ReadList(ProfileFile& file, std::int32_t count, std::size_t size, std::vector<Element>& list, auto read) {
    // Checked before the reserve, so that a damaged count raises an error instead of asking for a
    // huge allocation.
    file.CheckCount(count, size);
    list.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i)
        list.push_back(read());
}

// The record order is the file layout: communication data, companies each followed by their
// locations, contacts, CAD systems, formats, then departments each followed by their receivers.
void ReadVersion3(Absender& profile, ProfileFile& file, const std::int32_t counts[5]) {
    profile.Komm = file.ReadKommunikation();
    ReadList(file, counts[kFirmen], ProfileFile::kFirmaSize, profile.firmen, [&] {
        std::int32_t locations = 0;
        Firma3 company = file.ReadFirma3(locations);
        ReadList(file, locations, ProfileFile::kAnschrift3Size, company.werke, [&] {
            Anschrift3 location = file.ReadAnschrift3();
            DefaultEngdatVersion(location);
            return location;
        });
        return company;
    });
    ReadList(file, counts[kContacts], ProfileFile::kAnsprech3Size, profile.contacts,
             [&] { return file.ReadAnsprech(true); });
    ReadList(file, counts[kCadSystems], ProfileFile::kCADSystem3Size, profile.cadSystems,
             [&] { return file.ReadCADSystem(true); });
    ReadList(file, counts[kFormats], ProfileFile::kDatenformat3Size, profile.formats,
             [&] { return file.ReadDatenformat(true); });
    ReadList(file, counts[kDepartments], ProfileFile::kZielAbteilungSize, profile.departments, [&] {
        std::int32_t receivers = 0;
        ZielAbteilung department = file.ReadZielAbteilung(receivers);
        ReadList(file, receivers, ProfileFile::kEndEmpf3Size, department.names, [&] { return file.ReadEndEmpf(true); });
        return department;
    });
}

/// An old file of a single location, converted.
void ReadVersion2(Absender& profile, ProfileFile& file) {
    // These files have no separate header. The location record comes first and carries the tag,
    // and its own counts say how many contacts, CAD systems, formats and departments follow.
    Anschrift3 location = file.ReadAnschrift();
    const AnsiString tag = location.Version;
    if (tag != kTagOwn001)
        location.Forwarding = file.ReadInt();
    if (tag != kTagOwn001 && tag != kTagOwn002) {
        profile.Komm = file.ReadKommunikation();
    } else {
        // Set explicitly, number and address included, because ClearAll empties the lists but
        // leaves Komm as it was in the profile being loaded into.
        profile.Komm.VerfuegbarISDNDefined = true;
        profile.Komm.VerfuegbarTCPIPDefined = true;
        profile.Komm.ISDNPhoneNumOdette.clear();
        profile.Komm.TCPIPAddrOdette.clear();
        profile.Komm.TCPIPPortOdette = kDefaultPort;
    }
    location.nummer = 1;

    profile.header.Version = tag;
    profile.header.EngVersion = 2;
    profile.header.Verfuegbar = location.VerfuegbarAlt;

    ReadList(file, location.CountAnspr, ProfileFile::kAnsprechSize, profile.contacts, [&] {
        Ansprech3 contact = file.ReadAnsprech(false);
        // The old record has the short mail field alone, so its text is carried over to the field
        // that the current layout adds.
        contact.EMail = contact.EMailAlt;
        // With a single company and location in the file, each contact gets one reference, to 1/1;
        // receivers get the same pair below.
        contact.refCount = 1;
        contact.refWerk[0] = 1;
        contact.refStandort[0] = 1;
        return contact;
    });
    ReadList(file, location.CountCADSys, ProfileFile::kCADSystemSize, profile.cadSystems,
             [&] { return file.ReadCADSystem(false); });
    ReadList(file, location.CountForm, ProfileFile::kDatenformatSize, profile.formats,
             [&] { return file.ReadDatenformat(false); });
    ReadList(file, location.countZielAbt, ProfileFile::kZielAbteilungSize, profile.departments, [&] {
        std::int32_t receivers = 0;
        ZielAbteilung department = file.ReadZielAbteilung(receivers);
        ReadList(file, receivers, ProfileFile::kEndEmpfaengerSize, department.names, [&] {
            EndEmpf3 receiver = file.ReadEndEmpf(false);
            receiver.refFirma = 1;
            receiver.refWerk = 1;
            receiver.EMail = receiver.emailAlt;
            receiver.refMediumCount = 1;
            receiver.refMedium[0] = 1;
            return receiver;
        });
        return department;
    });

    Firma3 company;
    company.nummer = 1;
    // The name is taken before the location is moved into the list on the next line.
    company.Bez = location.Bez;
    company.werke.push_back(std::move(location));
    profile.firmen.push_back(std::move(company));
}

} // namespace

VerfuegbarArray AllDay() {
    VerfuegbarArray days{};
    // The first two numbers of a day span 0 to 1440, which is 24 × 60 minutes; the other four stay
    // zero.
    for (auto& day : days)
        day = {0, 1440, 0, 0, 0, 0};
    return days;
}

Absender::Absender(AnsiView isdnNumber) {
    firmen.push_back(DefaultCompany());
    Komm.VerfuegbarISDNDefined = true;
    Komm.VerfuegbarTCPIPDefined = true;
    // Cut to 20 characters, the capacity of this field in the file, so that memory and a saved
    // file agree.
    Komm.ISDNPhoneNumOdette = AnsiString(isdnNumber.substr(0, 20));
    Komm.TCPIPPortOdette = kDefaultPort;
    Komm.VerfuegbarTCPIP = AllDay();
    header.Verfuegbar = AllDay();
}

Absender Absender::Create() {
    return Absender(ToAnsi(TOwnStationInfo::GetNumberClear()));
}

// Leaves Komm and header alone; a load overwrites the header in either layout.
void Absender::ClearAll() {
    firmen.clear();
    contacts.clear();
    cadSystems.clear();
    formats.clear();
    departments.clear();
}

void Absender::KeepOneLocation() {
    // A default company brings its own location, so the loop below adds locations just to
    // companies that came without one.
    if (firmen.empty())
        firmen.push_back(DefaultCompany());
    for (Firma3& company : firmen)
        if (company.werke.empty())
            company.werke.push_back(DefaultLocation());
}

bool Absender::LoadFromFile(const Path& file) {
    if (!FileExists(file))
        return false;
    LoadFromBytes(ReadFile(file), file);
    return true;
}

void Absender::LoadFromBytes(BytesView data, const Path& nameForErrors) {
    // Read into a copy, so that a damaged file leaves this profile as it was.
    std::unique_ptr<Absender> loaded = Copy();
    // A virtual call, so that a partner profile also drops its own settings; otherwise the lists
    // read below would be appended to the old ones.
    loaded->ClearAll();
    ProfileFile file(data, nameForErrors);
    std::int32_t counts[5] = {};
    // Both layouts start with the tag as a 20-character text, so reading a header is enough to
    // tell them apart, even where the rest of the record means something else.
    loaded->header = file.ReadHeader3(counts);
    // A text comparison: "EngPartOwn003" sorts below the tag and goes to the older reader.
    if (AnsiView(loaded->header.Version) >= kVersion3Tag) {
        ReadVersion3(*loaded, file, counts);
        loaded->ReadOwnSettingsV3(file);
    } else {
        // Back to the first byte, because in an old file the bytes just read as a header belong to
        // the location record.
        file.SeekStart();
        ReadVersion2(*loaded, file);
        loaded->ReadOwnSettingsV2(file);
    }
    loaded->KeepOneLocation();
    Adopt(*loaded);
}

// Overridden together with Adopt: the copy must have the same dynamic type as this object, or the
// hooks called on it would skip the derived class's settings.
std::unique_ptr<Absender> Absender::Copy() const {
    return std::make_unique<Absender>(*this);
}

void Absender::Adopt(Absender& loaded) {
    *this = std::move(loaded);
}

std::unique_ptr<Absender> Empfaenger::Copy() const {
    return std::make_unique<Empfaenger>(*this);
}

// The cast holds because the argument was made by this class's own Copy.
void Empfaenger::Adopt(Absender& loaded) {
    *this = std::move(static_cast<Empfaenger&>(loaded));
}

// Not const, because the current tag is stored in the header; a profile loaded from an old file is
// written in the current layout.
Bytes Absender::SaveToBytes() {
    header.Version = kVersion3Tag;
    ProfileFile file;
    // Same order as CountIndex, by which ReadVersion3 picks the counts.
    const std::int32_t counts[5] = {
        static_cast<std::int32_t>(firmen.size()),      static_cast<std::int32_t>(contacts.size()),
        static_cast<std::int32_t>(cadSystems.size()),  static_cast<std::int32_t>(formats.size()),
        static_cast<std::int32_t>(departments.size()),
    };
    file.WriteHeader3(header, counts);
    file.WriteKommunikation(Komm);
    for (const Firma3& company : firmen) {
        file.WriteFirma3(company);
        for (const Anschrift3& location : company.werke)
            file.WriteAnschrift3(location);
    }
    for (const Ansprech3& contact : contacts)
        file.WriteAnsprech3(contact);
    for (const CADSystem3& cad : cadSystems)
        file.WriteCADSystem3(cad);
    for (const Datenformat3& format : formats)
        file.WriteDatenformat3(format);
    for (const ZielAbteilung& department : departments) {
        file.WriteZielAbteilung(department);
        for (const EndEmpf3& receiver : department.names)
            file.WriteEndEmpf3(receiver);
    }
    // Comes last, where the loader calls the matching hook after the common records.
    WriteOwnSettings(file);
    return file.Take();
}

void Absender::SaveToFile(const Path& file) {
    // Built completely before the disk is touched, so a failure here leaves the old file alone.
    const Bytes data = SaveToBytes();
    ForceDirectories(file.parent_path());
    WriteFileDurably(file, data);
}

Empfaenger::Empfaenger(AnsiView isdnNumber) : Absender(isdnNumber) {
    // One entry with one location, matching by position the default own profile of one company and
    // one location.
    plants.push_back({{}, {OwnSettingsLoc{}}});
}

Empfaenger Empfaenger::Create() {
    return Empfaenger(ToAnsi(TOwnStationInfo::GetNumberClear()));
}

void Empfaenger::ClearAll() {
    Absender::ClearAll();
    plants.clear();
}

void Empfaenger::ReadOwnSettingsV2(ProfileFile& file) {
    OwnSettingsLoc location;
    location.kompr = file.ReadKompression();
    // Both front calls rely on ReadVersion2 having run, which adds one company with one location.
    Anschrift3& partnerLocation = firmen.front().werke.front();
    partnerLocation.KompPartner = file.ReadKompression();
    location.partnerID = file.ReadString(17);
    partnerLocation.EngDatName = file.ReadString(5);
    partnerLocation.CodeEngDatCodiert = file.ReadInt();
    // Elements of a braced list are evaluated from left to right, so partnerID is copied before
    // the location is moved.
    plants.push_back({location.partnerID, {std::move(location)}});
}

void Empfaenger::ReadOwnSettingsV3(ProfileFile& file) {
    // This list has its count directly in front of it, as the five header counts do not cover it.
    const std::int32_t count = file.ReadInt();
    ReadList(file, count, ProfileFile::kPlantSize, plants, [&] {
        std::int32_t locations = 0;
        OwnSettingsPlant plant = file.ReadOwnSettingsPlant(locations);
        ReadList(file, locations, ProfileFile::kOwnLocSize, plant.locs, [&] { return file.ReadOwnSettingsLoc(); });
        return plant;
    });
}

void Empfaenger::WriteOwnSettings(ProfileFile& file) const {
    file.WriteInt(static_cast<std::int32_t>(plants.size()));
    for (const OwnSettingsPlant& plant : plants) {
        file.WriteOwnSettingsPlant(plant);
        for (const OwnSettingsLoc& location : plant.locs)
            file.WriteOwnSettingsLoc(location);
    }
}

// Surplus entries are dropped from the end and new ones get defaults. If the own profile has two
// companies with three and no locations, three existing entries shrink to two, holding three
// locations and one.
void Empfaenger::MatchOwnSettings(const Absender& own) {
    const std::size_t companies = std::max<std::size_t>(own.firmen.size(), 1);
    plants.resize(companies, OwnSettingsPlant{{}, {OwnSettingsLoc{}}});
    for (std::size_t k = 0; k < plants.size(); ++k) {
        const std::size_t locations = k < own.firmen.size() ? std::max<std::size_t>(own.firmen[k].werke.size(), 1) : 1;
        plants[k].locs.resize(locations);
    }
}

EngpartOptions LoadEngpartOptions(const Path& file) {
    EngpartOptions options;
    try {
        const Bytes data = ReadFile(file);
        if (data.size() < kOptionsSize)
            return options;
        // The limit of 12 keeps the text off the flag at byte 13, whatever the length byte says.
        const auto length = std::min<std::size_t>(static_cast<unsigned char>(data[0]), 12);
        options.Version = AnsiString(AsAnsi(data.substr(1, length)));
        options.Active = data[13] != 0;
    } catch (const Exception&) {
        options.Active = false;
    }
    return options;
}

void SaveEngpartOptions(EngpartOptions& options, const Path& file) {
    options.Version = kOptionsTag;
    // Zero-filled, so that bytes behind the text are defined. The 8-character tag gives a length
    // byte of 8, text in bytes 1 to 8, zeros in 9 to 12 and the flag in 13.
    Bytes data(kOptionsSize, '\0');
    data[0] = static_cast<char>(options.Version.size());
    std::copy(options.Version.begin(), options.Version.end(), data.begin() + 1);
    data[13] = options.Active ? 1 : 0;
    ForceDirectories(file.parent_path());
    WriteFileDurably(file, data);
}

} // namespace qx5::engpart
