/*
 * Holds the accessors for one partner's settings and decides when they are loaded, reloaded or
 * exchanged. Each getter first reloads a set that was marked stale, then returns a reference to
 * the current accessor. Derived sets supply the store and start the first load through Initialize.
 */
#include "engdat/engdat_set_abstract.h"

namespace qx5 {
namespace {

// Every version other than 2 and 3, an inactive one included, starts with the version 1 accessors.
TEngDatFamily InitialFamily(TEngDatVersion version) {
    switch (version) {
    case TEngDatVersion::V2Type: return TEngDatFamily::V2;
    case TEngDatVersion::V3Type: return TEngDatFamily::V3;
    default: return TEngDatFamily::V1;
    }
}

/// A version change reads an inactive partner's settings as version 3.
TEngDatFamily ChangedFamily(TEngDatVersion version) {
    switch (version) {
    case TEngDatVersion::V1Type: return TEngDatFamily::V1;
    case TEngDatVersion::V2Type: return TEngDatFamily::V2;
    default: return TEngDatFamily::V3;
    }
}

} // namespace

TEngDatSetAbstract::TEngDatSetAbstract(std::string key, TEngDatVersion version)
    : fKey(std::move(key)), fVersion(version) {}

void TEngDatSetAbstract::Initialize() {
    accessors_ = MakeAccessors(*this, InitialFamily(fVersion));
    // With an unknown version the accessors exist but nothing is loaded into them.
    if (fVersion != TEngDatVersion::VUnknown)
        UpdateFields();
}

void TEngDatSetAbstract::ReloadIfStale() {
    // The flag is cleared before the reload because UpdateFields calls the getters, which come
    // back here; clearing it afterwards would recurse without end. A mark set during the reload
    // survives for the next use.
    if (stale_.exchange(false))
        UpdateFields();
}

TEngdatContact& TEngDatSetAbstract::SDE() {
    ReloadIfStale();
    return *accessors_.sde;
}

TEngdatContact& TEngDatSetAbstract::RDE() {
    ReloadIfStale();
    return *accessors_.rde;
}

TEngDatEnhanced& TEngDatSetAbstract::Enhanced() {
    ReloadIfStale();
    return *accessors_.enhanced;
}

TEngdatFile& TEngDatSetAbstract::GetEFC(int sequenceNumber) {
    ReloadIfStale();
    if (sequenceNumber != accessors_.efc->SequenceNumber())
        accessors_.efc->SetSeqNum(sequenceNumber);
    return *accessors_.efc;
}

void TEngDatSetAbstract::SetVersion(TEngDatVersion version) {
    if (version != fVersion && version != TEngDatVersion::VUnknown) {
        TEngDatAccessors next = MakeAccessors(*this, ChangedFamily(version));
        // The fields are handed over before the old accessors are replaced. References obtained
        // earlier from the getters do not refer to the new accessors and must be fetched again.
        next.sde->AssignItems(accessors_.sde->Items());
        next.rde->AssignItems(accessors_.rde->Items());
        next.enhanced->AssignItems(accessors_.enhanced->Items());
        next.efc->AssignItems(accessors_.efc->Items());
        accessors_ = std::move(next);
    }
    fVersion = version;
}

} // namespace qx5
