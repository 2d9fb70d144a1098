#pragma once

#include "engdat/engdat_set.h"
#include "platform/path.h"
#include "platform/xml/xml.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <vector>

// All partners' ENGDAT settings, in one file:
//
//     partnerdb
//       partner key=K               (key "SELF": the own side, with the default sender contact in `Default`)
//         engdat version=V: sde/contact1, rde/contact1, efc (the partner's default file description)
//         engenhanced               (shared by all versions; holds the Galia counter)
//       muell                       (what sets of inactive or unknown versions write)

namespace qx5 {

/// Holds the settings file in memory, hands out partners' sets and saves the file. Any thread may use it: the
/// document and the set list each have their lock, never held together.
class TEngdatManager final : public TEngdatManagerAbstract {
public:
    /// Reads the file, or makes it. A damaged file is reported and kept aside, and the store starts empty.
    explicit TEngdatManager(Path file);
    /// Saves. Sets that outlive the store read and write nothing from then on.
    ~TEngdatManager() override;

    /// Leaves the partner at most the `engdat` element of this version.
    std::unique_ptr<TEngDatSetAbstract> CreateSet(std::string_view key, TEngDatVersion version) override;
    std::unique_ptr<TEngDatSet> CreateEngDatSet(std::string_view key, TEngDatVersion version);
    /// Drops the elements that hold nothing, and writes the file through a temporary one.
    void SaveData() override;

    /// The text of the first node at the path, or empty.
    std::string XMLRead(std::string_view xpath) const;
    /// Forces the node at the path and sets its text, then tells the other sets of the same partner.
    void XMLWrite(const TEngDatSet* sender, std::string_view xpath, std::string_view value);
    /// Takes the partner's next Galia number and saves the store before it returns, so that no two packages get the
    /// same number, in parallel or after a crash. A partner without a stored counter starts at 0.
    std::uint64_t ReserveGaliaCounter(std::string_view key);
    /// Marks the sets of the sender's partner, but not the sender, or with none every set, for reloading.
    void UpdateInstances(const TEngDatSet* sender);
    void CleanupXMLTree();

    /// A separate copy of the partner's settings for a send job, with the `sde` and `rde` contacts 1 to 3 in place.
    /// For versions 1 to 3 it has the one `engdat` element of that version.
    XmlDocument GetXMLData(std::string_view partnerKeycode, bool includeEFC, TEngDatVersion version) const;
    /// A copy of the partner's default file description, or an empty `efc`.
    XmlDocument GetEFCXML(std::string_view partnerKeycode) const;

    const Path& FileName() const { return FXMLDBFile; }

private:
    friend class TEngDatSet;

    void RegisterSet(TEngDatSet& set);
    void UnregisterSet(TEngDatSet& set);
    void Load();
    void CleanupLocked();

    Path FXMLDBFile;
    mutable std::shared_mutex documentMutex_; ///< guards FXMLDB
    XmlDocument FXMLDB;
    std::mutex setsMutex_; ///< guards FSetList
    std::vector<TEngDatSet*> FSetList;
};

} // namespace qx5
