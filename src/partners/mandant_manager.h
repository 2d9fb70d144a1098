#pragma once

#include "partners/setup/station_information.h"
#include "partners/setup/station_settings.h"
#include "platform/ansi_string.h"

#include <mutex>

namespace qx5 {

inline constexpr std::string_view kMandantFile = "$PREF$\\Mandant.xml";

/// One of the Odette IDs under which this system acts.
struct TMandant {
    /// The index number, by which partners and rules name it. 0 is the default ID; -1 one that is not saved yet.
    int manIdx = -1;
    bool markedForDelete = false;
    AnsiString sxID; ///< 25 characters
    std::string hostName;
    std::string outboundIP;
    std::optional<TStationInformation> stationInfo;

    /// Copies all, but keeps its station information when the source has none.
    void Assign(const TMandant& source);

    /// The file settings that were entered into the file by hand for this ID. The file is read on every call.
    std::optional<TFileSettings> GetInboundOverrides() const;
    std::optional<TFileSettings> GetOutboundOverrides() const;
};

/// The own Odette IDs. Any thread may call it, and gets copies.
///
/// An ID has an index number, which stays for its life, and a list position, which screens use and deletions change.
/// The default ID, which the settings hold, has 0 for both.
class TMandantManager {
public:
    /// In list order.
    std::vector<TMandant> GetItems() const;
    int GetCount() const;
    TMandant GetItem(int position) const;
    /// The default for an unknown number.
    TMandant GetMandant(int indexNumber) const;
    /// The list position; 0 for an unknown number.
    int IndexOf(int indexNumber) const;
    /// The index number of an ID, whatever blanks surround it.
    std::optional<int> FindID(AnsiView id) const;
    AnsiString GetDefaultID() const;
    /// The IDs as a screen lists them.
    std::vector<std::string> ListToStrings() const;

    /// Gives the index number of the additional ID, which is appended unless it is there.
    int AddNewID(AnsiView id);
    /// Assigns to the entry with the same index number. The default keeps its ID and cannot be marked.
    void Update(const TMandant& changed);
    void DeleteMarked();

    /// A damaged file is kept aside and throws; the list then holds only the default.
    void LoadList();
    void SaveListAsXML();

private:
    // With the lock held; `defaultId` is the default's ID, which the settings give.
    std::vector<TMandant> ItemsLocked(const AnsiString& defaultId) const;
    TMandant ItemLocked(int position, const AnsiString& defaultId) const;
    int IndexOfLocked(int indexNumber) const;
    void DeleteMarkedLocked();
    void ReadXML(const Path& file, const AnsiString& defaultId);
    void ConvertLegacyFile(const Path& file, const AnsiString& defaultId);
    void SaveLocked(const AnsiString& defaultId);

    /// Around the list. Whoever takes it reads the default ID from the settings first, and under it only the list's
    /// files are read and written. Its order: a caller's locks (a session's), this lock, the folders.
    mutable std::mutex mutex_;
    std::vector<TMandant> items_{{.manIdx = 0}};
};

TMandantManager& MandantManager();

} // namespace qx5
