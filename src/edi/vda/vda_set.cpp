/*
 * Builds a tree of record types and keeps the message data beside it. The data hangs from the
 * root's one TSetDataEnum, and a set reaches its share through its parent's current group, so
 * moving an index in a parent changes what the sets below it see. AddField and AddSubSet belong
 * before ClearData, which lays out one entry for each subordinate set; until then there is no
 * group to stand in.
 */
#include "edi/vda/vda_set.h"

#include "edi/vda/vda_field.h"

#include <algorithm>
#include <utility>

namespace qx5 {
namespace {

bool HasRoom(std::size_t count, const NodeLimits& limits) {
    return limits.constr == kVdaUnbounded || std::cmp_less(count, limits.constr);
}

} // namespace

bool TVDASet::AddField(TVDAField& field) {
    // The byte sum would not bound the number of fields without width, and `empty` has just 128
    // bits for them.
    if (field.size < 0 || usedBytes_ + field.Width() > kVdaRecordSize || fields.size() == kVdaRecordSize)
        return false;
    field.parent = this;
    field.index = static_cast<int>(fields.size());
    // Takes the old sum and stores the new one: widths 3 and 2 give offsets 0 and 3 and leave 5
    // bytes used.
    field.offset = std::exchange(usedBytes_, usedBytes_ + field.Width());
    fields.push_back(&field);
    return true;
}

void TVDASet::AddSubSet(TVDASet& set) {
    set.parent = this;
    set.place_ = children.size();
    children.push_back(&set);
}

TVDASet* TVDASet::FindSubSet(int number) const {
    const auto found = std::ranges::find(children, number, [](Node* set) { return Of(set).setNum; });
    return found == children.end() ? nullptr : &Of(*found);
}

void TVDASet::ClearData() {
    rootData_ = {{NewGroup()}};
}

TSetDataEnum& TVDASet::Groups() {
    return parent ? Of(parent).Group().below[place_] : rootData_;
}

TSetData& TVDASet::Group() {
    TSetDataEnum& groups = Groups();
    return groups.groups[groups.index];
}

TSetDataRecord* TVDASet::Record() {
    TSetData& group = Group();
    return group.records.empty() ? nullptr : &group.records[group.recIndex];
}

bool TVDASet::AddRecord() {
    TSetData& group = Group();
    if (!parent || !HasRoom(group.records.size(), limits.own))
        return false;
    group.recIndex = group.records.size();
    TSetDataRecord& record = group.records.emplace_back();
    record.data.fill(' ');
    for (Node* field : fields)
        TVDAField::Of(field).Preset(record);
    return true;
}

bool TVDASet::AddGroup() {
    TSetDataEnum& groups = Groups();
    if (!parent || children.empty() || !HasRoom(groups.groups.size(), limits.subTree))
        return false;
    groups.index = groups.groups.size();
    // May move the groups in memory, so references taken earlier from Group or Record no longer
    // hold.
    groups.groups.push_back(NewGroup());
    return true;
}

void TVDASet::LoadRecord(BytesView bytes, const VdaRecordOrigin& origin) {
    // Needs a current record, so AddRecord has to come first.
    TSetDataRecord& record = *Record();
    record.origin = origin;
    // A record shorter than 128 bytes ends in null characters, not in the blanks of AddRecord.
    record.data.fill('\0');
    bytes.copy(record.data.data(), record.data.size());
    for (Node* field : fields)
        TVDAField::Of(field).NoteEmptiness(record);
}

TSetData TVDASet::NewGroup() const {
    TSetData group;
    for (Node* set : children)
        group.below.push_back({{Of(set).NewGroup()}});
    return group;
}

} // namespace qx5
