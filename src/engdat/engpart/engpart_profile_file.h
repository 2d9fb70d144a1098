#pragma once

#include "engdat/engpart/engpart_records.h"
#include "platform/path.h"
#include "platform/stream.h"

namespace qx5::engpart {

/// The record layouts of the stored profile files, read and written field by field. Reading checks every length
/// byte against its field and every count against its range and the bytes that are left, and throws
/// `EEngpartProfileError` where one does not fit.
class ProfileFile {
public:
    /// Reads `data`; `name` is only for error texts.
    ProfileFile(BytesView data, Path name);
    /// Writes.
    ProfileFile();

    static constexpr std::size_t kHeaderSize = 216;

    std::size_t Position() const { return position_; }
    void SeekStart() { position_ = 0; }
    Bytes Take() { return std::move(out_); }

    // Reading
    Header3 ReadHeader3(std::int32_t counts[5]);
    Kommunikation ReadKommunikation();
    Kompression ReadKompression();
    /// The address part of a location; `counts` gets contacts, CAD systems, formats and departments.
    Anschrift3 ReadAnschrift();
    Anschrift3 ReadAnschrift3();
    Firma3 ReadFirma3(std::int32_t& locationCount);
    Ansprech3 ReadAnsprech(bool version3);
    CADSystem3 ReadCADSystem(bool version3);
    Datenformat3 ReadDatenformat(bool version3);
    ZielAbteilung ReadZielAbteilung(std::int32_t& receiverCount);
    EndEmpf3 ReadEndEmpf(bool version3);
    OwnSettingsPlant ReadOwnSettingsPlant(std::int32_t& locationCount);
    OwnSettingsLoc ReadOwnSettingsLoc();
    std::int32_t ReadInt();
    AnsiString ReadString(std::size_t capacity);
    /// A count of records of `recordSize` bytes that must follow; throws when the file cannot hold them.
    std::int32_t CheckCount(std::int32_t count, std::size_t recordSize) const;

    // Writing
    void WriteHeader3(const Header3& header, const std::int32_t counts[5]);
    void WriteKommunikation(const Kommunikation& komm);
    void WriteKompression(const Kompression& kompression);
    void WriteAnschrift3(const Anschrift3& location);
    void WriteFirma3(const Firma3& company);
    void WriteAnsprech3(const Ansprech3& contact);
    void WriteCADSystem3(const CADSystem3& cad);
    void WriteDatenformat3(const Datenformat3& format);
    void WriteZielAbteilung(const ZielAbteilung& department);
    void WriteEndEmpf3(const EndEmpf3& receiver);
    void WriteOwnSettingsPlant(const OwnSettingsPlant& plant);
    void WriteOwnSettingsLoc(const OwnSettingsLoc& location);
    void WriteInt(std::int32_t value);

    [[noreturn]] void Damaged(const std::string& what) const;

    static constexpr std::size_t kFirmaSize = 92;
    static constexpr std::size_t kAnschriftSize = 492;
    static constexpr std::size_t kAnschrift3Size = 1772;
    static constexpr std::size_t kAnsprechSize = 532;
    static constexpr std::size_t kAnsprech3Size = 1644;
    static constexpr std::size_t kCADSystemSize = 160;
    static constexpr std::size_t kCADSystem3Size = 560;
    static constexpr std::size_t kDatenformatSize = 348;
    static constexpr std::size_t kDatenformat3Size = 384;
    static constexpr std::size_t kZielAbteilungSize = 52;
    static constexpr std::size_t kEndEmpfaengerSize = 496;
    static constexpr std::size_t kEndEmpf3Size = 1052;
    static constexpr std::size_t kPlantSize = 32;
    static constexpr std::size_t kOwnLocSize = 1180;
    static constexpr std::size_t kKommunikationSize = 216;
    static constexpr std::size_t kKompressionSize = 1156;

private:
    class In;
    class Out;
    BytesView Next(std::size_t size);
    void Append(const Bytes& record);

    BytesView data_;
    Path name_;
    std::size_t position_ = 0;
    Bytes out_;
};

} // namespace qx5::engpart
