#pragma once

#include "engdat/engpart/engpart_records.h"
#include "platform/error.h"
#include "platform/path.h"
#include "platform/stream.h"

#include <memory>

namespace qx5::engpart {

/// A profile or options file that is there but cannot be used: cut short, or with counts or lengths that do not fit.
/// What it held stays untouched, for the operator to look at.
class EEngpartProfileError : public EDamagedStateFile {
public:
    using EDamagedStateFile::EDamagedStateFile;
};

class ProfileFile;

/// The own ENGPART profile: companies with their locations, contacts, CAD systems, data formats, target departments
/// with their end receivers, and the OFTP connection data. It always holds at least one company with one location.
class Absender {
public:
    /// The default own profile: one company "Werk1" with one location "Werk1", OFTP over ISDN (with this number,
    /// cut to 20 characters) and over TCP/IP on port 3305, available all day.
    explicit Absender(AnsiView isdnNumber = {});
    /// The default profile with the own external ISDN number from the settings.
    static Absender Create();
    virtual ~Absender() = default;
    Absender(const Absender&) = default;
    Absender& operator=(const Absender&) = default;

    /// Replaces the content with that of the file, of either stored version. False when there is no such file; the
    /// content then stays as it was. Throws `EEngpartProfileError` for a damaged file and an `EOSError` for one that
    /// cannot be read; the content then stays as well.
    bool LoadFromFile(const Path& file);
    /// The same from the bytes of a profile file.
    void LoadFromBytes(BytesView data, const Path& nameForErrors);
    /// Writes the current version, creating the folder; the old file stays whole when this throws.
    void SaveToFile(const Path& file);
    Bytes SaveToBytes();

    /// Empties every list; the next load or the caller fills them again.
    virtual void ClearAll();
    /// Adds a company or location where there is none, so that every company has a location.
    void KeepOneLocation();

    Kommunikation Komm;
    std::vector<Firma3> firmen;
    std::vector<Ansprech3> contacts;
    std::vector<CADSystem3> cadSystems;
    std::vector<Datenformat3> formats;
    std::vector<ZielAbteilung> departments;
    Header3 header;

protected:
    friend class ProfileFile;
    virtual std::unique_ptr<Absender> Copy() const;
    /// Takes over a profile that `Copy` made and a load filled.
    virtual void Adopt(Absender& loaded);
    virtual void ReadOwnSettingsV2(ProfileFile&) {}
    virtual void ReadOwnSettingsV3(ProfileFile&) {}
    virtual void WriteOwnSettings(ProfileFile&) const {}
};

/// A partner's ENGPART profile: the partner's own data, and the own settings used towards it, per own company and
/// location, by position.
class Empfaenger : public Absender {
public:
    explicit Empfaenger(AnsiView isdnNumber = {});
    static Empfaenger Create();

    void ClearAll() override;
    /// Makes the own settings mirror the companies and locations of the own profile; existing entries keep their
    /// content, pairing is by position.
    void MatchOwnSettings(const Absender& own);

    std::vector<OwnSettingsPlant> plants;

private:
    std::unique_ptr<Absender> Copy() const override;
    void Adopt(Absender& loaded) override;
    void ReadOwnSettingsV2(ProfileFile& file) override;
    void ReadOwnSettingsV3(ProfileFile& file) override;
    void WriteOwnSettings(ProfileFile& file) const override;
};

/// Reads a partner's options; a missing or unreadable file means not active.
EngpartOptions LoadEngpartOptions(const Path& file);
/// Writes the options with the current tag; throws when it cannot.
void SaveEngpartOptions(EngpartOptions& options, const Path& file);

} // namespace qx5::engpart
