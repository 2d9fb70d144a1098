#pragma once

#include "edi/model/node.h"
#include "edi/vda/vda_records.h"

#include <array>
#include <bitset>

namespace qx5 {

/// The constraint of what may repeat any number of times.
inline constexpr int kVdaUnbounded = -1;

/// Where a record read from data stood in its message, for the findings that name it.
struct VdaRecordOrigin {
    std::int64_t number = 0; ///< from 1; 0 for a record made here
    std::int64_t offset = 0; ///< of its first byte
    std::int64_t row = 1;
    std::int64_t col = 1;
};

/// One record of a message.
struct TSetDataRecord {
    std::array<char, kVdaRecordSize> data;
    std::bitset<kVdaRecordSize> empty; ///< by field
    VdaRecordOrigin origin;
};

struct TSetDataEnum;

/// One group of a set: its consecutive records and, for each subordinate set, the groups below them.
struct TSetData {
    std::vector<TSetDataRecord> records;
    std::vector<TSetDataEnum> below;
    std::size_t recIndex = 0;
};

/// The groups of one set below one group of its parent. There is always one, which may have no record.
struct TSetDataEnum {
    std::vector<TSetData> groups;
    std::size_t index = 0;
};

class TVDAField;

/// A record type. `limits.own` counts the records of a group, `limits.subTree` the groups below one of the parent.
class TVDASet : public Node {
public:
    static TVDASet& Of(Node* node) { return static_cast<TVDASet&>(*node); }

    /// The field follows the others. False when it does not fit into the record.
    [[nodiscard]] bool AddField(TVDAField& field);
    void AddSubSet(TVDASet& set);
    /// The first subordinate set of that number, or null.
    TVDASet* FindSubSet(int number) const;

    /// On the root: drops all data. It is also the first thing to do with a complete structure.
    void ClearData();
    /// The groups below the parent's current group, and the current one of them.
    TSetDataEnum& Groups();
    TSetData& Group();
    /// Null when the current group has none.
    TSetDataRecord* Record();

    /// These append and make current. False at the limit.
    bool AddRecord();
    bool AddGroup();
    /// Puts the bytes from a file into the current record.
    void LoadRecord(BytesView bytes, const VdaRecordOrigin& origin);

    int setNum = 0; ///< 0 for the root

private:
    TSetData NewGroup() const;

    std::size_t place_ = 0;     ///< among the subordinate sets of the parent
    std::size_t usedBytes_ = 0; ///< of a record, by the fields
    TSetDataEnum rootData_;
};

} // namespace qx5
