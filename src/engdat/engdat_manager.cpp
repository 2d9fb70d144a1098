/*
 * Keeps the ENGDAT settings of all partners as one XML document in memory, read at construction
 * and written back by explicit saves, by each Galia reservation and on destruction. Sets read and
 * write it through XPaths, and a write marks the partner's other sets stale so that they do not go
 * on with old values. The document lock is released before the set list is touched, which keeps
 * the two locks from being held together. Send jobs get detached copies, which can be trimmed and
 * filled without changing the store.
 */
#include "engdat/engdat_manager.h"

#include "common/oplog/sys_watch.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "foundation/xml_helpers.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/xml/xml_parse_error.h"

#include <algorithm>

namespace qx5 {
namespace {

XmlDocument NewStore() {
    try {
        return XmlDocument::Parse("<partnerdb/>");
    } catch (const EXmlError&) {
        throw Exception(Tr("Error loading xml from string."));
    }
}

std::string PartnerPath(std::string_view key) {
    return "/partnerdb" + cPartner(key);
}

} // namespace

TEngdatManager::TEngdatManager(Path file) : FXMLDBFile(std::move(file)) {
    if (FileExists(FXMLDBFile)) {
        Load();
        return;
    }
    SysWatch().Warning(Tr("No ENGDAT database found. Creating new file."));
    FXMLDB = NewStore();
    SaveData();
}

TEngdatManager::~TEngdatManager() {
    // An exception must not leave a destructor, so a failed save is only logged and the sets are
    // still detached below.
    try {
        SaveData();
    } catch (const std::exception& error) {
        SysWatch().Error(error.what());
    }
    const std::lock_guard lock(setsMutex_);
    for (TEngDatSet* set : FSetList)
        set->manager_ = nullptr;
}

void TEngdatManager::Load() {
    // Reading stands outside the `try`: a file that cannot be read ends construction with the
    // exception, and only text that does not parse leads to an empty store.
    const Bytes text = ReadFile(FXMLDBFile);
    try {
        FXMLDB = XmlDocument::Parse(text);
    } catch (const EXmlParseError& error) {
        SysWatch().Error(error.Describe(Tr("XML parse error in line %d at %d: %s (%s)"), text));
        // Kept aside, so that the next save does not destroy what the operator may still recover.
        SysWatch().Hint(Format(Tr("The damaged file was kept as \"%s\"."), MoveDamagedFileAside(FXMLDBFile).native()));
        FXMLDB = NewStore();
    }
}

std::unique_ptr<TEngDatSetAbstract> TEngdatManager::CreateSet(std::string_view key, TEngDatVersion version) {
    return CreateEngDatSet(key, version);
}

std::unique_ptr<TEngDatSet> TEngdatManager::CreateEngDatSet(std::string_view key, TEngDatVersion version) {
    {
        // The inner block ends the document lock before `RegisterSet` takes the list lock. The
        // removal changes memory only, until the next save.
        const std::unique_lock lock(documentMutex_);
        for (const XmlNode engdat : FXMLDB.SelectNodes(PartnerPath(key) + "/engdat"))
            if (engdat.Attribute("version").value_or("") != VersionStr(version))
                engdat.Remove();
    }
    auto set = std::make_unique<TEngDatSet>(*this, std::string(key), version);
    RegisterSet(*set);
    return set;
}

void TEngdatManager::RegisterSet(TEngDatSet& set) {
    const std::lock_guard lock(setsMutex_);
    FSetList.push_back(&set);
}

void TEngdatManager::UnregisterSet(TEngDatSet& set) {
    const std::lock_guard lock(setsMutex_);
    std::erase(FSetList, &set);
}

std::string TEngdatManager::XMLRead(std::string_view xpath) const {
    const std::shared_lock lock(documentMutex_);
    return FXMLDB.SelectNode(xpath).Text();
}

void TEngdatManager::XMLWrite(const TEngDatSet* sender, std::string_view xpath, std::string_view value) {
    {
        const std::unique_lock lock(documentMutex_);
        ForceXPathAndSetValue(xpath, FXMLDB.Node(), value);
    }
    UpdateInstances(sender);
}

// The exclusive lock spans reading, raising and saving, so two callers cannot see the same value.
// A stored "41" returns 41 and leaves 42 in the file; with nothing stored it returns 0 and leaves
// 1. If the save throws, the caller gets no number, but the raised counter stays in memory and
// later calls skip that number.
std::uint64_t TEngdatManager::ReserveGaliaCounter(std::string_view key) {
    std::int64_t counter = 0;
    {
        const std::unique_lock lock(documentMutex_);
        const std::string path = PartnerPath(key) + "/engenhanced/galiacounter";
        const std::string stored(Trim(FXMLDB.SelectNode(path).Text()));
        if (!stored.empty()) {
            const std::optional<std::int64_t> number = TryStrToInt64(stored);
            // A damaged counter ends the call before anything is changed; starting again at 0
            // could repeat numbers already given out.
            if (!number || *number < 0)
                throw EConvertError(
                    Format(Tr("The Galia counter of partner \"%s\" is no number: \"%s\""), key, stored));
            counter = *number;
        }
        ForceXPathAndSetValue(path, FXMLDB.Node(), std::to_string(counter + 1));
        // `SaveData` would lock `documentMutex_` a second time on this thread, which a
        // `shared_mutex` does not allow, so its steps are done here under the lock already held.
        CleanupLocked();
        ForceDirectories(FXMLDBFile.parent_path());
        SaveXMLFormatted(FXMLDB, FXMLDBFile);
    }
    UpdateInstances(nullptr);
    return static_cast<std::uint64_t>(counter);
}

void TEngdatManager::UpdateInstances(const TEngDatSet* sender) {
    const std::lock_guard lock(setsMutex_);
    for (TEngDatSet* set : FSetList)
        if (!sender || (set != sender && set->Key() == sender->Key()))
            set->MarkStale();
}

void TEngdatManager::CleanupXMLTree() {
    const std::unique_lock lock(documentMutex_);
    CleanupLocked();
}

void TEngdatManager::CleanupLocked() {
    if (const XmlNode root = FXMLDB.Root())
        DelEmptyNodes(root);
}

void TEngdatManager::SaveData() {
    const std::unique_lock lock(documentMutex_);
    CleanupLocked();
    ForceDirectories(FXMLDBFile.parent_path());
    SaveXMLFormatted(FXMLDB, FXMLDBFile);
}

XmlDocument TEngdatManager::GetXMLData(std::string_view partnerKeycode, bool includeEFC, TEngDatVersion version) const {
    XmlDocument copy;
    {
        const std::shared_lock lock(documentMutex_);
        if (const XmlNode stored = FXMLDB.SelectNode(PartnerPath(partnerKeycode)))
            copy.Node().AppendCopy(stored);
    }
    // From here on the work is on the private copy and needs no lock.
    XmlNode partner = copy.Root();
    if (!partner) {
        SysWatch().Warning(Format(Tr("No ENGDAT record found for Partner \"%s\". New emtpy record created."),
                                  std::string(partnerKeycode)));
        partner = copy.CreateRoot("partner");
        partner.SetAttribute("key", partnerKeycode);
    }
    // A job is built from the one `engdat` element of the partner's version.
    std::string engdat = "engdat";
    if (version == TEngDatVersion::V1Type || version == TEngDatVersion::V2Type || version == TEngDatVersion::V3Type) {
        for (const XmlNode other : partner.Elements("engdat"))
            if (other.Attribute("version").value_or("") != VersionStr(version))
                other.Remove();
        // Without its first character the step is a path relative to `partner`, as the plain name
        // `engdat` is for other versions.
        engdat = cEngDat(version).substr(1);
    }
    for (const std::string_view contact : {"sde", "rde"})
        for (const std::string_view number : {"contact1", "contact2", "contact3"})
            ForceXPath(engdat + "/" + std::string(contact) + "/" + std::string(number), partner);
    if (const XmlNode efc = partner.SelectNode(".//efc"); efc && !includeEFC)
        efc.Remove();
    return copy;
}

XmlDocument TEngdatManager::GetEFCXML(std::string_view partnerKeycode) const {
    XmlDocument copy;
    {
        const std::shared_lock lock(documentMutex_);
        if (const XmlNode stored = FXMLDB.SelectNode(PartnerPath(partnerKeycode) + "/engdat/efc"))
            copy.Node().AppendCopy(stored);
    }
    // The result has a root in both cases; `GenerateDefaultEFCs` copies that root for each file
    // without a check.
    if (!copy.Root())
        copy.CreateRoot("efc");
    return copy;
}

} // namespace qx5
