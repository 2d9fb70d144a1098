/*
 * Maps the fields of one partner's settings to paths in the manager's store and reads and writes
 * them there. The accessors of the base class call ReadString and WriteString, which build the
 * path from key, version and segment. A default sender, kept under a key of its own, stands in for
 * partners without a sender contact. Without a manager, reads give empty results and writes do
 * nothing.
 */
#include "engdat/engdat_set.h"

#include "engdat/engdat_manager.h"
#include "foundation/text.h"

namespace qx5 {
namespace {

// The record under this key holds the default sender that all partners share.
constexpr std::string_view kOwnKey = "SELF";

bool Stored(TEngDatVersion version) {
    return version == TEngDatVersion::V1Type || version == TEngDatVersion::V2Type || version == TEngDatVersion::V3Type;
}

} // namespace

TEngDatSet::TEngDatSet(TEngdatManager& manager, std::string key, TEngDatVersion version)
    : TEngDatSetAbstract(std::move(key), version), manager_(&manager) {
    // Must run here and not in the base constructor: it calls the virtual UpdateFields, which
    // reads through manager_.
    Initialize();
}

TEngDatSet::~TEngDatSet() {
    if (TEngdatManager* manager = manager_.load())
        manager->UnregisterSet(*this);
}

std::string TEngDatSet::FullPath(std::string_view fragment, TSegmentType segment) const {
    const std::string partner = "/partnerdb" + cPartner(fKey);
    // Enhanced settings do not depend on the version, so they are answered before the version is
    // checked.
    if (segment == TSegmentType::EnhancedType)
        return partner + "/engenhanced" + std::string(fragment);
    // Sets of inactive or unknown versions keep their fields out of every partner's settings.
    if (!Stored(fVersion))
        return "/partnerdb/muell";
    const std::string engdat = partner + cEngDat(fVersion);
    switch (segment) {
    case TSegmentType::SDEType: return engdat + "/sde/contact1" + std::string(fragment);
    case TSegmentType::RDEType: return engdat + "/rde/contact1" + std::string(fragment);
    default: return engdat + std::string(fragment);
    }
}

std::string TEngDatSet::ReadString(std::string_view fragment, TSegmentType segment) {
    TEngdatManager* manager = manager_.load();
    return manager ? manager->XMLRead(FullPath(fragment, segment)) : std::string();
}

void TEngDatSet::WriteString(std::string_view value, std::string_view fragment, TSegmentType segment) {
    if (TEngdatManager* manager = manager_.load())
        manager->XMLWrite(this, FullPath(fragment, segment), value);
}

std::string TEngDatSet::DefaultSender() const {
    TEngdatManager* manager = manager_.load();
    return manager ? manager->XMLRead("/partnerdb" + cPartner(kOwnKey) + "/Default") : std::string();
}

void TEngDatSet::UpdateFields() {
    TEngdatContact& sender = SDE();
    sender.updateFields();
    // Only fills the gap: a sender contact that the partner has itself is kept.
    if (sender.IsEmpty())
        sender.SetDefault(DefaultSender());
    if (fVersion == TEngDatVersion::EngDatNotActive)
        return;
    RDE().updateFields();
    // GetEFC skips SetSeqNum when the accessor already stands at 0, so the direct call is what
    // makes a reload reach the template description.
    GetEFC(0).SetSeqNum(0);
    Enhanced().updateFields();
}

void TEngDatSet::SetVersion(TEngDatVersion version) {
    // Kept because the base call overwrites fVersion. That call has to come first, as FullPath
    // then leads to the new version's fields and no longer to the shared path of inactive sets.
    const TEngDatVersion old = fVersion;
    TEngDatSetAbstract::SetVersion(version);
    if (old != TEngDatVersion::EngDatNotActive || version == TEngDatVersion::EngDatNotActive)
        return;
    // An inactive partner only shows the default sender; from now on it is the partner's own.
    const std::string defaultSender = DefaultSender();
    // The stored default is split and joined again so that both sides have the same comma text
    // form. A sender that differs from the default is left alone.
    if (SDE().IsEmpty() || SDE().GetAsString() == ToCommaText(SplitFieldList(defaultSender, kContactFieldCount)))
        SDE().SetAsString(defaultSender);
}

void TEngDatSet::SaveDefault() {
    // An inactive set may merely be showing the default, so it does not write it back.
    if (fVersion == TEngDatVersion::EngDatNotActive)
        return;
    if (TEngdatManager* manager = manager_.load())
        manager->XMLWrite(this, "/partnerdb" + cPartner(kOwnKey) + "/Default", SDE().GetAsString());
}

void TEngDatSet::SaveData() {
    // Comes first so that the default sender is in the store when the manager saves it.
    SaveDefault();
    if (TEngdatManager* manager = manager_.load())
        manager->SaveData();
}

XmlDocument TEngDatSet::CloneXMLData(bool includeEFC) const {
    TEngdatManager* manager = manager_.load();
    return manager ? manager->GetXMLData(fKey, includeEFC, fVersion) : XmlDocument();
}

XmlDocument TEngDatSet::CloneEFCXML() const {
    TEngdatManager* manager = manager_.load();
    return manager ? manager->GetEFCXML(fKey) : XmlDocument();
}

} // namespace qx5
