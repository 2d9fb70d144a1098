/*
 * Holds the fields of one part of an ENGDAT set as a list of texts and ties each index to an
 * element of the store. Reads are served from memory, while `SetField` changes memory and then
 * writes through the parent set to the path that `Fragment` gives. The derived groups supply that
 * path and choose in `updateFields` which indexes their version loads. `MakeAccessors` builds the
 * matching group for a version but loads nothing, so the fields stay empty until `updateFields`
 * or, for a file description, `SetSeqNum` is called.
 */
#include "engdat/engdat_fields.h"

#include "engdat/engdat_set_abstract.h"
#include "foundation/text.h"
#include "platform/error.h"
#include "platform/format.h"

namespace qx5 {
namespace {

// `GetField` returns a reference, so an index out of range needs an empty text that outlives the
// call.
const std::string kNoField;

} // namespace

std::vector<std::string> SplitFieldList(std::string_view text, int fieldCount) {
    std::vector<std::string> items = ParseCommaText(std::string(text));
    // This has to come before the resize, which would silently cut off the surplus entries. With
    // three fields, "a,b" passes and becomes "a", "b" and an empty text, while "a,b,c,d" is
    // refused.
    if (std::cmp_greater(items.size(), fieldCount))
        throw EConvertError(Format(Tr("The list holds %d entries, but there are only %d fields."),
                                   static_cast<int>(items.size()), fieldCount));
    items.resize(fieldCount);
    return items;
}

// The fields start empty here. Loading needs `Fragment`, which is virtual and cannot reach the
// derived class while the base is being constructed.
TEngDatFieldGroup::TEngDatFieldGroup(TEngDatSetAbstract& parent, TSegmentType segment, int fieldCount)
    : fParentSet(parent), fType(segment), fItems(fieldCount) {}

const std::string& TEngDatFieldGroup::GetField(int index) const {
    return index >= 0 && index < FieldCount() ? fItems[index] : kNoField;
}

// Unlike `GetField`, an index out of range throws here, and it does so before anything reaches the
// store. Memory changes first, so it would already hold the new value if the write threw.
void TEngDatFieldGroup::SetField(int index, std::string_view value) {
    fItems.at(index) = value;
    fParentSet.WriteString(value, Fragment(index), fType);
}

std::string TEngDatFieldGroup::GetAsString() const {
    return ToCommaText(fItems);
}

// Writes every field, also those that the version's `updateFields` leaves out when loading.
void TEngDatFieldGroup::SetAsString(std::string_view text) {
    const std::vector<std::string> items = SplitFieldList(text, FieldCount());
    for (int index = 0; index < FieldCount(); ++index)
        SetField(index, items[index]);
}

// The split list has exactly as many entries as the one it replaces, so `FieldCount` never changes
// after construction.
void TEngDatFieldGroup::StoreList(std::string_view text) {
    fItems = SplitFieldList(text, FieldCount());
}

bool TEngDatFieldGroup::IsEmpty() const {
    return std::ranges::all_of(fItems, &std::string::empty);
}

// Stops at the end of the shorter list. Fields after it keep their values, whereas `SetAsString`
// clears them.
void TEngDatFieldGroup::AssignItems(const std::vector<std::string>& items) {
    for (int index = 0; index < FieldCount() && std::cmp_less(index, items.size()); ++index)
        fItems[index] = items[index];
}

void TEngDatFieldGroup::Load(int index) {
    fItems[index] = fParentSet.ReadString(Fragment(index), fType);
}

TEngdatContact::TEngdatContact(TEngDatSetAbstract& parent, TSegmentType type)
    : TEngDatFieldGroup(parent, type, kContactFieldCount) {}

// One table serves all versions, so an index stands for the same element in each; the versions
// differ only in which indexes they load.
std::string TEngdatContact::Fragment(int index) const {
    return std::string(CEngDatV1V2V3XPaths.at(index));
}

// Loads the fields 0 to 15. Those above are not cleared but keep what memory holds.
void TEngdatContactV1::updateFields() {
    LoadFields([](int index) { return index <= 15; });
}

void TEngdatContactV2::updateFields() {
    LoadFields([](int index) { return index <= 16; });
}

void TEngdatContactV3::updateFields() {
    // Version 3 has no coded party name, second department, telex or teletex.
    LoadFields([](int index) { return index != 1 && index != 9 && index != 12 && index != 14; });
}

TEngDatEnhanced::TEngDatEnhanced(TEngDatSetAbstract& parent)
    : TEngDatFieldGroup(parent, TSegmentType::EnhancedType, kEnhancedFieldCount) {}

std::string TEngDatEnhanced::Fragment(int index) const {
    return std::string(CEngEnhancedXPaths.at(index));
}

void TEngDatEnhancedV1V2::updateFields() {
    LoadFields([](int index) { return index <= 11; });
}

TUNHSenderType TEngDatEnhancedV1V2::UNHSenderType() const {
    return GetField(EnhancedField::UnhSenderType) == "ssid" ? TUNHSenderType::sndSSID : TUNHSenderType::sndUser;
}

void TEngDatEnhancedV1V2::SetUNHSenderType(TUNHSenderType type) {
    SetField(EnhancedField::UnhSenderType, type == TUNHSenderType::sndSSID ? "ssid" : "user");
}

TUNHReceiverType TEngDatEnhancedV1V2::UNHReceiverType() const {
    const std::string& text = GetField(EnhancedField::UnhReceiverType);
    if (text == "ssid")
        return TUNHReceiverType::rcvSSID;
    if (text == "sfid")
        return TUNHReceiverType::rcvSFID;
    return TUNHReceiverType::rcvUser;
}

// The enum value is the index into the names, so the enumerators must count from 0 in the order
// user, ssid, sfid.
void TEngDatEnhancedV1V2::SetUNHReceiverType(TUNHReceiverType type) {
    constexpr std::array<std::string_view, 3> kNames{"user", "ssid", "sfid"};
    SetField(EnhancedField::UnhReceiverType, kNames[static_cast<int>(type)]);
}

// The UNH sender and receiver types are not in this list, so they are not read from the store for
// version 3.
void TEngDatEnhancedV3::updateFields() {
    constexpr std::array kV3{EnhancedField::GaliaPrefix, EnhancedField::UserFilePart, EnhancedField::UseGalia,
                             EnhancedField::UseGZip,     EnhancedField::GaliaCounter, EnhancedField::Charset,
                             EnhancedField::Language};
    LoadFields([&](int index) { return std::ranges::count(kV3, static_cast<EnhancedField>(index)) > 0; });
}

TEngdatFile::TEngdatFile(TEngDatSetAbstract& parent)
    : TEngDatFieldGroup(parent, TSegmentType::EngFileType, kFileFieldCount) {}

// The path must change before the fields are loaded, because `Fragment` puts it in front of each
// element. Later calls of `SetField` also write to the file chosen here.
void TEngdatFile::SetSeqNum(int sequenceNumber) {
    fSeqNum = sequenceNumber;
    xPath = cEFC(sequenceNumber);
    updateFields();
}

std::string TEngdatFile::Fragment(int index) const {
    return xPath + std::string(CEngFileXPaths.at(index));
}

// Loads 0 to 14 and 18 to 25, where version 3 takes 0 to 6 and 13 to 17: index 15 is read for
// version 3 only, index 18 for versions 1 and 2 only.
void TEngdatFileV1V2::updateFields() {
    LoadFields(&TEngdatFileV1V2::FieldValid);
}

void TEngdatFileV3::updateFields() {
    LoadFields(&TEngdatFileV3::FieldValid);
}

// Each accessor keeps a reference to `parent`, which must therefore outlive the returned group and
// stay at its address.
TEngDatAccessors MakeAccessors(TEngDatSetAbstract& parent, TEngDatFamily family) {
    TEngDatAccessors accessors;
    switch (family) {
    case TEngDatFamily::V1:
        accessors.sde = std::make_unique<TEngdatContactV1>(parent, TSegmentType::SDEType);
        accessors.rde = std::make_unique<TEngdatContactV1>(parent, TSegmentType::RDEType);
        break;
    case TEngDatFamily::V2:
        accessors.sde = std::make_unique<TEngdatContactV2>(parent, TSegmentType::SDEType);
        accessors.rde = std::make_unique<TEngdatContactV2>(parent, TSegmentType::RDEType);
        break;
    case TEngDatFamily::V3:
        accessors.sde = std::make_unique<TEngdatContactV3>(parent, TSegmentType::SDEType);
        accessors.rde = std::make_unique<TEngdatContactV3>(parent, TSegmentType::RDEType);
        accessors.enhanced = std::make_unique<TEngDatEnhancedV3>(parent);
        accessors.efc = std::make_unique<TEngdatFileV3>(parent);
        // Version 3 is complete here; going on would replace its last two accessors with those
        // that versions 1 and 2 share.
        return accessors;
    }
    accessors.enhanced = std::make_unique<TEngDatEnhancedV1V2>(parent);
    accessors.efc = std::make_unique<TEngdatFileV1V2>(parent);
    return accessors;
}

} // namespace qx5
