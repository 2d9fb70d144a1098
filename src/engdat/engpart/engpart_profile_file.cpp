/*
 * Translates between profile records and fixed-size binary records with fields at fixed offsets.
 * For reading, Next cuts a record off the data and moves the position forward, and In decodes its
 * fields; for writing, Out builds a zero-filled record and Append adds it to the output. Bad
 * lengths, counts and early ends go to Damaged, which throws. The methods keep no track of which
 * record is due, so the caller must read in the order of writing. Each offset appears once in a
 * reader and once in a writer, and both must agree.
 */
#include "engdat/engpart/engpart_profile_file.h"

#include "engdat/engpart/engpart_profile.h"
#include "foundation/little_endian.h"
#include "platform/format.h"

#include <algorithm>

namespace qx5::engpart {

/// Fields of one record, at their offsets.
class ProfileFile::In {
public:
    // Keeps a reference to the file for error messages and a view of the record, so it must not
    // outlive either.
    In(const ProfileFile& file, BytesView record) : file_(file), record_(record) {}

    /// A string[capacity]: a length byte and `capacity` characters.
    AnsiString Str(std::size_t offset, std::size_t capacity) const {
        // A text takes capacity + 1 bytes: one of capacity 20 at offset 0 fills bytes 0 to 20, and
        // the next can start at 21. A greater length would reach into the neighbouring field, so
        // it counts as damage.
        const auto length = static_cast<unsigned char>(record_[offset]);
        if (length > capacity)
            file_.Damaged(Format(Tr("a text of %d characters stands in a field of %d"), length, capacity));
        return AnsiString(AsAnsi(record_.substr(offset + 1, length)));
    }
    std::int32_t Int(std::size_t offset) const {
        return static_cast<std::int32_t>(GetLittleEndian<std::uint32_t>(record_, offset));
    }
    // For counts that go with a fixed array inside the same record. A value out of range is
    // refused here, whereas the writers clamp theirs.
    std::int32_t Count(std::size_t offset, std::int32_t limit) const {
        const std::int32_t count = Int(offset);
        if (count < 0 || count > limit)
            file_.Damaged(Format(Tr("a count of %d where at most %d fit"), count, limit));
        return count;
    }
    bool Bool(std::size_t offset) const { return record_[offset] != 0; }
    std::uint8_t Byte(std::size_t offset) const { return static_cast<std::uint8_t>(record_[offset]); }

    // Four bytes per number and six numbers per day: number 2 of day 1 lies 4 × (6 + 2) = 32 bytes
    // behind the start. The 6 must match the inner array's length.
    VerfuegbarArray Availability(std::size_t offset) const {
        VerfuegbarArray days{};
        for (std::size_t day = 0; day < days.size(); ++day)
            for (std::size_t i = 0; i < days[day].size(); ++i)
                days[day][i] = Int(offset + 4 * (6 * day + i));
        return days;
    }
    // Reads the whole array, used or not; its length comes from the type, so changing the array's
    // size changes the file layout.
    template <std::size_t N>
    void Ints(std::size_t offset, std::array<std::int32_t, N>& values) const {
        for (std::size_t i = 0; i < N; ++i)
            values[i] = Int(offset + 4 * i);
    }
    template <std::size_t N>
    void ByteArray(std::size_t offset, std::array<std::uint8_t, N>& values) const {
        for (std::size_t i = 0; i < N; ++i)
            values[i] = Byte(offset + i);
    }

private:
    const ProfileFile& file_;
    BytesView record_;
};

/// A record being built, zero-filled, so that padding and unused characters are written as zero.
class ProfileFile::Out {
public:
    explicit Out(std::size_t size) : record_(size, '\0') {}

    void Str(std::size_t offset, std::size_t capacity, AnsiView value) {
        // A longer text is cut without an error: 25 characters in a field of 20 are stored as the
        // first 20. The length byte therefore stays within the capacity that In::Str checks.
        const std::size_t length = std::min(value.size(), capacity);
        record_[offset] = static_cast<char>(length);
        std::copy_n(value.data(), length, record_.begin() + static_cast<std::ptrdiff_t>(offset) + 1);
    }
    void Int(std::size_t offset, std::int32_t value) {
        // The cast to unsigned keeps the bit pattern, so negative numbers come back unchanged
        // through In::Int.
        PutLittleEndian(record_, offset, static_cast<std::uint32_t>(value));
    }
    void Bool(std::size_t offset, bool value) { record_[offset] = value ? 1 : 0; }
    void Byte(std::size_t offset, std::uint8_t value) { record_[offset] = static_cast<char>(value); }
    // Mirrors In::Availability and must use the same offset formula.
    void Availability(std::size_t offset, const VerfuegbarArray& days) {
        for (std::size_t day = 0; day < days.size(); ++day)
            for (std::size_t i = 0; i < days[day].size(); ++i)
                Int(offset + 4 * (6 * day + i), days[day][i]);
    }
    template <std::size_t N>
    void Ints(std::size_t offset, const std::array<std::int32_t, N>& values) {
        for (std::size_t i = 0; i < N; ++i)
            Int(offset + 4 * i, values[i]);
    }
    template <std::size_t N>
    void ByteArray(std::size_t offset, const std::array<std::uint8_t, N>& values) {
        for (std::size_t i = 0; i < N; ++i)
            Byte(offset + i, values[i]);
    }
    // The reference is valid as long as this object; Append copies the bytes out.
    const Bytes& Get() const { return record_; }

private:
    Bytes record_;
};

// For reading. The records cut from the data are views, so the bytes must stay alive while the
// file is read.
ProfileFile::ProfileFile(BytesView data, Path name) : data_(data), name_(std::move(name)) {}

// For writing: records gather in memory, and nothing reaches the disk from here.
ProfileFile::ProfileFile() = default;

// Always throws; the checks above and below rely on it and go on without a branch for the bad
// case.
void ProfileFile::Damaged(const std::string& what) const {
    throw EEngpartProfileError(name_, Format(Tr("The ENGPART profile %s is damaged: %s."), name_, what));
}

BytesView ProfileFile::Next(std::size_t size) {
    // The position does not pass the end, so the subtraction cannot wrap, while position plus size
    // could overflow.
    if (data_.size() - position_ < size)
        Damaged(Tr("it ends too soon"));
    const BytesView record = data_.substr(position_, size);
    position_ += size;
    return record;
}

void ProfileFile::Append(const Bytes& record) {
    out_ += record;
}

std::int32_t ProfileFile::CheckCount(std::int32_t count, std::size_t recordSize) const {
    // Dividing what is left avoids an overflow in count times size. With 1000 bytes left and
    // records of 48, at most 20 are accepted. Nested records are not counted here; their own lists
    // are checked when they are reached.
    if (count < 0 || static_cast<std::size_t>(count) > (data_.size() - position_) / recordSize)
        Damaged(Format(Tr("it counts %d records that it cannot hold"), count));
    return count;
}

std::int32_t ProfileFile::ReadInt() {
    return In(*this, Next(4)).Int(0);
}

AnsiString ProfileFile::ReadString(std::size_t capacity) {
    // Takes one byte more than the capacity, for the length: a capacity of 17 moves the position
    // by 18.
    return In(*this, Next(capacity + 1)).Str(0, capacity);
}

void ProfileFile::WriteInt(std::int32_t value) {
    Out out(4);
    out.Int(0, value);
    Append(out.Get());
}

// Header3: Version 0, EngVersion 24, the five counts 28..44, Verfuegbar 48.

Header3 ProfileFile::ReadHeader3(std::int32_t counts[5]) {
    // Version fills bytes 0 to 20, and the next three are padding that brings EngVersion to a
    // multiple of four.
    const In in(*this, Next(kHeaderSize));
    Header3 header;
    header.Version = in.Str(0, 20);
    header.EngVersion = in.Int(24);
    // Taken over unchecked, because in an old file these bytes are no counts; ReadList checks them
    // once the layout is known.
    for (int i = 0; i < 5; ++i)
        counts[i] = in.Int(28 + 4 * i);
    header.Verfuegbar = in.Availability(48);
    return header;
}

void ProfileFile::WriteHeader3(const Header3& header, const std::int32_t counts[5]) {
    // The record starts zeroed, so the padding before EngVersion needs no write of its own.
    Out out(kHeaderSize);
    out.Str(0, 20, header.Version);
    out.Int(24, header.EngVersion);
    for (int i = 0; i < 5; ++i)
        out.Int(28 + 4 * i, counts[i]);
    out.Availability(48, header.Verfuegbar);
    Append(out.Get());
}

Kommunikation ProfileFile::ReadKommunikation() {
    // The texts follow the flags without a gap: 1 + 21 = 22 for the second flag and 23 + 21 = 44
    // for the port.
    const In in(*this, Next(kKommunikationSize));
    Kommunikation komm;
    komm.VerfuegbarISDNDefined = in.Bool(0);
    komm.ISDNPhoneNumOdette = in.Str(1, 20);
    komm.VerfuegbarTCPIPDefined = in.Bool(22);
    komm.TCPIPAddrOdette = in.Str(23, 20);
    komm.TCPIPPortOdette = in.Int(44);
    komm.VerfuegbarTCPIP = in.Availability(48);
    return komm;
}

void ProfileFile::WriteKommunikation(const Kommunikation& komm) {
    Out out(kKommunikationSize);
    out.Bool(0, komm.VerfuegbarISDNDefined);
    out.Str(1, 20, komm.ISDNPhoneNumOdette);
    out.Bool(22, komm.VerfuegbarTCPIPDefined);
    out.Str(23, 20, komm.TCPIPAddrOdette);
    out.Int(44, komm.TCPIPPortOdette);
    out.Availability(48, komm.VerfuegbarTCPIP);
    Append(out.Get());
}

namespace {

// The starting offset lets one layout serve three places: a record of its own at 0, the location
// record at 600 and the own location at 24.
Kompression KompressionAt(const auto& in, std::size_t at) {
    Kompression k;
    k.Compression = in.Str(at, 40);
    k.KeyMode = in.Str(at + 41, 40);
    // The two texts end at 82, and two bytes of padding bring the number to 84.
    k.numKeys = in.Count(at + 84, kMaxKeys);
    // Slots are read whatever numKeys says, 41 bytes apart: the third key starts at 88 + 82 = 170.
    for (std::size_t i = 0; i < k.Keys.size(); ++i)
        k.Keys[i] = in.Str(at + 88 + 41 * i, 40);
    return k;
}

void PutKompression(auto& out, std::size_t at, const Kompression& k) {
    out.Str(at, 40, k.Compression);
    out.Str(at + 41, 40, k.KeyMode);
    // Clamped, so that reading the file back does not fail on a count outside the key array.
    out.Int(at + 84, std::clamp(k.numKeys, 0, kMaxKeys));
    for (std::size_t i = 0; i < k.Keys.size(); ++i)
        out.Str(at + 88 + 41 * i, 40, k.Keys[i]);
}

} // namespace

Kompression ProfileFile::ReadKompression() {
    return KompressionAt(In(*this, Next(kKompressionSize)), 0);
}

void ProfileFile::WriteKompression(const Kompression& kompression) {
    Out out(kKompressionSize);
    PutKompression(out, 0, kompression);
    Append(out.Get());
}

namespace {

// The part that both location layouts share, byte for byte, up to offset 492. A change here
// therefore affects old files as well.
void AddressAt(const auto& in, Anschrift3& a) {
    a.Version = in.Str(0, 20);
    a.Bez = in.Str(21, 20);
    a.PartnerNr = in.Str(42, 17);
    a.Firma = in.Str(60, 35);
    a.Werk = in.Str(96, 35);
    a.Str = in.Str(132, 35);
    a.PLZOrt = in.Str(168, 10);
    a.Ort = in.Str(179, 35);
    a.PFach = in.Str(215, 35);
    a.PLZPFach = in.Str(251, 10);
    a.OrtPFach = in.Str(262, 35);
    a.Land = in.Str(298, 3);
    a.LandCode = in.Str(302, 2);
    // These four counts drive the lists in the older layout; in the current one the lists are
    // sized by the header counts.
    a.CountAnspr = in.Int(308);
    a.CountCADSys = in.Int(312);
    a.CountForm = in.Int(316);
    a.countZielAbt = in.Int(320);
    a.VerfuegbarAlt = in.Availability(324);
}

} // namespace

// The fields beyond the shared part keep their defaults; ReadVersion2 and the own-settings hook
// fill some of them from what follows in the file.
Anschrift3 ProfileFile::ReadAnschrift() {
    Anschrift3 location;
    AddressAt(In(*this, Next(kAnschriftSize)), location);
    return location;
}

Anschrift3 ProfileFile::ReadAnschrift3() {
    const In in(*this, Next(kAnschrift3Size));
    Anschrift3 a;
    AddressAt(in, a);
    // Continues right behind the availability table: 324 + 7 × 6 × 4 = 492.
    a.Funktion = in.Str(492, 35);
    a.UntEngDat = in.Str(528, 2);
    a.VerEngDat = in.Str(531, 3);
    a.Forwarding = in.Int(536);
    a.Receipt = in.Str(540, 2);
    a.CodeEngDat = in.Str(543, 35);
    a.CodeEngDatCodiert = in.Int(580);
    a.EngPartSupport = in.Str(584, 2);
    a.EngPartVersion = in.Str(587, 2);
    a.EngDatName = in.Str(590, 5);
    a.nummer = in.Int(596);
    a.KompPartner = KompressionAt(in, 600);
    // The compression block at 600 runs up to here, so its layout cannot grow without moving these
    // three counts.
    a.CountFormat = in.Int(1756);
    a.CountCAD = in.Int(1760);
    a.CountKommunication = in.Int(1764);
    return a;
}

// Writes the shared address part and the extension in one go; each offset has to match AddressAt
// or ReadAnschrift3.
void ProfileFile::WriteAnschrift3(const Anschrift3& a) {
    Out out(kAnschrift3Size);
    out.Str(0, 20, a.Version);
    out.Str(21, 20, a.Bez);
    out.Str(42, 17, a.PartnerNr);
    out.Str(60, 35, a.Firma);
    out.Str(96, 35, a.Werk);
    out.Str(132, 35, a.Str);
    out.Str(168, 10, a.PLZOrt);
    out.Str(179, 35, a.Ort);
    out.Str(215, 35, a.PFach);
    out.Str(251, 10, a.PLZPFach);
    out.Str(262, 35, a.OrtPFach);
    out.Str(298, 3, a.Land);
    out.Str(302, 2, a.LandCode);
    out.Int(308, a.CountAnspr);
    out.Int(312, a.CountCADSys);
    out.Int(316, a.CountForm);
    out.Int(320, a.countZielAbt);
    out.Availability(324, a.VerfuegbarAlt);
    out.Str(492, 35, a.Funktion);
    out.Str(528, 2, a.UntEngDat);
    out.Str(531, 3, a.VerEngDat);
    out.Int(536, a.Forwarding);
    out.Str(540, 2, a.Receipt);
    out.Str(543, 35, a.CodeEngDat);
    out.Int(580, a.CodeEngDatCodiert);
    out.Str(584, 2, a.EngPartSupport);
    out.Str(587, 2, a.EngPartVersion);
    out.Str(590, 5, a.EngDatName);
    out.Int(596, a.nummer);
    PutKompression(out, 600, a.KompPartner);
    out.Int(1756, a.CountFormat);
    out.Int(1760, a.CountCAD);
    out.Int(1764, a.CountKommunication);
    Append(out.Get());
}

Firma3 ProfileFile::ReadFirma3(std::int32_t& locationCount) {
    const In in(*this, Next(kFirmaSize));
    Firma3 company;
    company.Bez = in.Str(0, 20);
    company.Partnernr = in.Str(21, 17);
    company.Name = in.Str(39, 35);
    company.nummer = in.Int(76);
    // Handed to the caller, because the locations are separate records behind this one; ReadList
    // checks the number.
    locationCount = in.Int(80);
    return company;
}

void ProfileFile::WriteFirma3(const Firma3& company) {
    Out out(kFirmaSize);
    out.Str(0, 20, company.Bez);
    out.Str(21, 17, company.Partnernr);
    out.Str(39, 35, company.Name);
    out.Int(76, company.nummer);
    // Taken from the list itself, so the count cannot disagree with the locations that SaveToBytes
    // writes next.
    out.Int(80, static_cast<std::int32_t>(company.werke.size()));
    Append(out.Get());
}

Ansprech3 ProfileFile::ReadAnsprech(bool version3) {
    // The record size depends on the layout, and a wrong choice would shift every record that
    // follows.
    const In in(*this, Next(version3 ? kAnsprech3Size : kAnsprechSize));
    Ansprech3 c;
    // Bytes 0 to 3 are not read here, and the writer leaves them zero.
    c.Nummer = in.Int(4);
    c.Anspr = in.Str(8, 35);
    c.numFunkt = in.Count(44, kMaxFunctions);
    // Slots lie 36 bytes apart, a length byte and 35 characters: the third starts at 48 + 72 =
    // 120.
    for (std::size_t i = 0; i < c.Funkt.size(); ++i)
        c.Funkt[i] = in.Str(48 + 36 * i, 35);
    c.Abt = in.Str(408, 35);
    c.TelNr = in.Str(444, 17);
    c.FaxNr = in.Str(462, 17);
    c.EMailAlt = in.Str(480, 35);
    c.AdrCode = in.Str(516, 14);
    // An old record ends before the fields below, so reading on would go past its bytes. Mail
    // address and references stay at their defaults here, and ReadVersion2 sets them.
    if (!version3)
        return c;
    c.TelNr2 = in.Str(532, 17);
    c.EMail = in.Str(550, 255);
    c.sms = in.Str(806, 40);
    c.refCount = in.Count(848, kMaxReferences);
    // Two parallel arrays: entry i of the first and entry i of the second form one reference, and
    // refCount tells how many are in use.
    in.Ints(852, c.refWerk);
    in.Ints(1248, c.refStandort);
    return c;
}

void ProfileFile::WriteAnsprech3(const Ansprech3& c) {
    Out out(kAnsprech3Size);
    out.Int(4, c.Nummer);
    out.Str(8, 35, c.Anspr);
    // Without the clamps here and on refCount, a count beyond the array would be saved and then
    // refused as damage on the next load.
    out.Int(44, std::clamp(c.numFunkt, 0, kMaxFunctions));
    for (std::size_t i = 0; i < c.Funkt.size(); ++i)
        out.Str(48 + 36 * i, 35, c.Funkt[i]);
    out.Str(408, 35, c.Abt);
    out.Str(444, 17, c.TelNr);
    out.Str(462, 17, c.FaxNr);
    out.Str(480, 35, c.EMailAlt);
    out.Str(516, 14, c.AdrCode);
    out.Str(532, 17, c.TelNr2);
    out.Str(550, 255, c.EMail);
    out.Str(806, 40, c.sms);
    out.Int(848, std::clamp(c.refCount, 0, kMaxReferences));
    out.Ints(852, c.refWerk);
    out.Ints(1248, c.refStandort);
    Append(out.Get());
}

CADSystem3 ProfileFile::ReadCADSystem(bool version3) {
    const In in(*this, Next(version3 ? kCADSystem3Size : kCADSystemSize));
    CADSystem3 cad;
    cad.Nummer = in.Int(4);
    cad.CADSys = in.Str(8, 35);
    cad.CADVersion = in.Str(44, 35);
    cad.BS = in.Str(80, 35);
    cad.BSVersion = in.Str(116, 40);
    // Old files carry no format references for CAD systems, so the count and the array keep their
    // defaults.
    if (!version3)
        return cad;
    cad.refFormatCount = in.Count(160, kMaxReferences);
    in.Ints(164, cad.refFormat);
    return cad;
}

void ProfileFile::WriteCADSystem3(const CADSystem3& cad) {
    Out out(kCADSystem3Size);
    out.Int(4, cad.Nummer);
    out.Str(8, 35, cad.CADSys);
    out.Str(44, 35, cad.CADVersion);
    out.Str(80, 35, cad.BS);
    out.Str(116, 40, cad.BSVersion);
    // Limits the count alone; the array behind it is written in full, unused entries included.
    out.Int(160, std::clamp(cad.refFormatCount, 0, kMaxReferences));
    out.Ints(164, cad.refFormat);
    Append(out.Get());
}

Datenformat3 ProfileFile::ReadDatenformat(bool version3) {
    const In in(*this, Next(version3 ? kDatenformat3Size : kDatenformatSize));
    Datenformat3 f;
    f.Nummer = in.Int(4);
    f.ExchForm = in.Str(8, 35);
    f.ExchVersion = in.Str(44, 10);
    f.ExchFormCode = in.Str(55, 3);
    f.DataBS = in.Str(59, 40);
    f.DataBSVersion = in.Str(100, 40);
    f.Conv = in.Str(141, 40);
    f.MaxFileSize = in.Str(182, 40);
    f.Font = in.Str(223, 35);
    f.FontCode = in.Str(259, 3);
    f.RecFormat = in.Str(263, 40);
    f.Block = in.Str(304, 40);
    // The one field that the current layout adds; the offsets before it are the same in both.
    if (version3)
        f.Kompression = in.Str(348, 35);
    return f;
}

void ProfileFile::WriteDatenformat3(const Datenformat3& f) {
    // Always the larger record of the current layout, so a format from an old file is saved with
    // its Kompression text as it stands in memory.
    Out out(kDatenformat3Size);
    out.Int(4, f.Nummer);
    out.Str(8, 35, f.ExchForm);
    out.Str(44, 10, f.ExchVersion);
    out.Str(55, 3, f.ExchFormCode);
    out.Str(59, 40, f.DataBS);
    out.Str(100, 40, f.DataBSVersion);
    out.Str(141, 40, f.Conv);
    out.Str(182, 40, f.MaxFileSize);
    out.Str(223, 35, f.Font);
    out.Str(259, 3, f.FontCode);
    out.Str(263, 40, f.RecFormat);
    out.Str(304, 40, f.Block);
    out.Str(348, 35, f.Kompression);
    Append(out.Get());
}

ZielAbteilung ProfileFile::ReadZielAbteilung(std::int32_t& receiverCount) {
    // This record has the same size in both layouts; only the receivers behind it differ.
    const In in(*this, Next(kZielAbteilungSize));
    ZielAbteilung d;
    d.Nummer = in.Int(4);
    d.AbtBez = in.Str(8, 35);
    receiverCount = in.Int(44);
    return d;
}

void ProfileFile::WriteZielAbteilung(const ZielAbteilung& d) {
    Out out(kZielAbteilungSize);
    out.Int(4, d.Nummer);
    out.Str(8, 35, d.AbtBez);
    // The receivers follow as separate records, and this number tells the reader how many to take
    // before the next department.
    out.Int(44, static_cast<std::int32_t>(d.names.size()));
    Append(out.Get());
}

EndEmpf3 ProfileFile::ReadEndEmpf(bool version3) {
    const In in(*this, Next(version3 ? kEndEmpf3Size : kEndEmpfaengerSize));
    EndEmpf3 e;
    e.Nummer = in.Int(4);
    e.Name = in.Str(8, 35);
    e.Telefon = in.Str(44, 17);
    e.Fax = in.Str(62, 17);
    e.emailAlt = in.Str(80, 35);
    e.adrCode = in.Str(116, 14);
    // Checked against the array limit, as the merge and other users loop up to this count.
    e.countFormat = in.Count(132, kMaxReferences);
    // Format references are single bytes here, unlike the 32-bit ones of a CAD system, so a stored
    // number lies between 0 and 255.
    in.ByteArray(136, e.refFormat);
    e.routingFlags = in.Int(236);
    e.routingPath = in.Str(240, 255);
    // The long mail address and the company, location and medium references are set by
    // ReadVersion2 for an old file.
    if (!version3)
        return e;
    e.EMail = in.Str(496, 255);
    e.sms = in.Str(752, 40);
    e.telefon2 = in.Str(793, 40);
    // The location comes before the company in the record, the reverse of the order in which the
    // merge pairs them.
    e.refWerk = in.Int(836);
    e.refFirma = in.Int(840);
    e.refCADCount = in.Count(844, kMaxReferences);
    in.ByteArray(848, e.refCAD);
    e.refMediumCount = in.Count(948, kMaxReferences);
    in.ByteArray(952, e.refMedium);
    return e;
}

void ProfileFile::WriteEndEmpf3(const EndEmpf3& e) {
    Out out(kEndEmpf3Size);
    out.Int(4, e.Nummer);
    out.Str(8, 35, e.Name);
    out.Str(44, 17, e.Telefon);
    out.Str(62, 17, e.Fax);
    out.Str(80, 35, e.emailAlt);
    out.Str(116, 14, e.adrCode);
    // All three counts of this record are clamped, as ReadEndEmpf checks each of them and would
    // refuse the file.
    out.Int(132, std::clamp(e.countFormat, 0, kMaxReferences));
    out.ByteArray(136, e.refFormat);
    out.Int(236, e.routingFlags);
    out.Str(240, 255, e.routingPath);
    out.Str(496, 255, e.EMail);
    out.Str(752, 40, e.sms);
    out.Str(793, 40, e.telefon2);
    out.Int(836, e.refWerk);
    out.Int(840, e.refFirma);
    out.Int(844, std::clamp(e.refCADCount, 0, kMaxReferences));
    out.ByteArray(848, e.refCAD);
    out.Int(948, std::clamp(e.refMediumCount, 0, kMaxReferences));
    out.ByteArray(952, e.refMedium);
    Append(out.Get());
}

OwnSettingsPlant ProfileFile::ReadOwnSettingsPlant(std::int32_t& locationCount) {
    const In in(*this, Next(kPlantSize));
    OwnSettingsPlant plant;
    // The first four bytes are skipped on reading and written as zero, as in the own location
    // record below.
    plant.partnerID = in.Str(4, 17);
    // Returned apart from the plant, since the locations are records of their own; the caller's
    // ReadList validates it before use.
    locationCount = in.Int(24);
    return plant;
}

void ProfileFile::WriteOwnSettingsPlant(const OwnSettingsPlant& plant) {
    Out out(kPlantSize);
    out.Str(4, 17, plant.partnerID);
    out.Int(24, static_cast<std::int32_t>(plant.locs.size()));
    Append(out.Get());
}

OwnSettingsLoc ProfileFile::ReadOwnSettingsLoc() {
    const In in(*this, Next(kOwnLocSize));
    OwnSettingsLoc loc;
    loc.partnerID = in.Str(4, 17);
    // The text at 4 takes 18 bytes and ends at 22, so the block starts at the next multiple of
    // four.
    loc.kompr = KompressionAt(in, 24);
    return loc;
}

// Uses the same compression helper as the location record, so both change together when that
// layout does.
void ProfileFile::WriteOwnSettingsLoc(const OwnSettingsLoc& loc) {
    Out out(kOwnLocSize);
    out.Str(4, 17, loc.partnerID);
    PutKompression(out, 24, loc.kompr);
    Append(out.Get());
}

} // namespace qx5::engpart
