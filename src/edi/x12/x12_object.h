#pragma once

#include "edi/model/occurrence_node.h"

namespace qx5 {

enum class X12Kind { message, group, segment, field };

enum class TX12FieldTypes { x12alpha, x12num, x12Date, x12Time, x12Coded, x12Real };

/// A node of an X12 structure. A field's greatest length is `Node::size`; the status is that of `Level::own`.
class TX12Object final : public OccurrenceNode {
public:
    TX12Object(OccurrenceStore& store, X12Kind kind, AnsiView nodeID);

    X12Kind Kind() const { return kind_; }
    bool IsMandatory() const { return limits.own.status == TNodeStatus::stMandatory; }
    TX12Object& Element(std::size_t i) const { return static_cast<TX12Object&>(*children[i]); }
    TX12Object& Field(std::size_t i) const { return static_cast<TX12Object&>(*fields[i]); }
    std::size_t Limit() const override;

    TX12FieldTypes FieldType() const { return fieldType_; }
    void SetFieldType(TX12FieldTypes type);

    /// Opens an occurrence below the parent's current one, whatever the repeat count.
    void AddReadOccurrence();
    /// The element values of a segment's current occurrence. Those beyond its fields are kept too, to be written again.
    std::vector<AnsiView> Values();
    void StoreValues(const std::vector<AnsiView>& values);

    int repeatCount = 0; ///< 0 for any number
    int minLength = 0;

private:
    X12Kind kind_;
    TX12FieldTypes fieldType_ = TX12FieldTypes::x12alpha;
    bool isReading_ = false;
    std::unique_ptr<TX12Object> surplus_; ///< of a segment: occurs once for each value that has no field
    std::unique_ptr<TX12Object> surplusValue_;
};

/// Where a further interchange starts: the number of occurrences that each node below the message has in front of it.
using InterchangeStart = std::vector<int>;

} // namespace qx5
