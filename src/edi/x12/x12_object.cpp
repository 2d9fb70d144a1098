/*
 * Stores the element values of an X12 segment, including those that the structure has no field
 * for. A segment owns a separate group with one field, which occurs once for each surplus value,
 * and reading a segment back gives its fields' values followed by these in their old order.
 * Opening an occurrence while reading lifts the repeat limit for that one call.
 */
#include "edi/x12/x12_object.h"

#include "platform/scope_exit.h"

namespace qx5 {

TX12Object::TX12Object(OccurrenceStore& store, X12Kind kind, AnsiView nodeID) : OccurrenceNode(store), kind_(kind) {
    id = nodeID;
    isField = kind == X12Kind::field;
    limits.own.status = TNodeStatus::stConditional;
    if (kind == X12Kind::segment) {
        surplus_ = std::make_unique<TX12Object>(store, X12Kind::group, "");
        surplusValue_ = std::make_unique<TX12Object>(store, X12Kind::field, "");
        surplus_->AddField(*surplusValue_);
        Attach(*surplus_);
    }
}

std::size_t TX12Object::Limit() const {
    if (kind_ == X12Kind::message)
        return 1;
    return isReading_ ? 0 : static_cast<std::size_t>(std::max(repeatCount, 0));
}

void TX12Object::SetFieldType(TX12FieldTypes type) {
    using enum TX12FieldTypes;
    fieldType_ = type;
    dataChars = type == x12alpha || type == x12Coded ? TFieldDataChars::fdcAlphaNum : TFieldDataChars::fdcNum;
    typeInfo.fieldType = type == x12num    ? TFieldType::ftInteger
                         : type == x12Real ? TFieldType::ftFloat
                                           : TFieldType::ftString;
}

void TX12Object::AddReadOccurrence() {
    isReading_ = true;
    const ScopeExit done([this] { isReading_ = false; });
    AddData();
}

std::vector<AnsiView> TX12Object::Values() {
    std::vector<AnsiView> values;
    values.reserve(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i)
        values.push_back(Field(i).GetValue());
    // Only segments own this group, so the call needs a segment.
    for (int i = 0; i < surplus_->Count(); ++i) {
        surplus_->SetDataPointer(i);
        values.push_back(surplusValue_->GetValue());
    }
    return values;
}

void TX12Object::StoreValues(const std::vector<AnsiView>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Even an empty value gets its occurrence, which keeps later ones in position: with two
        // fields, "A", "B", "", "D" leaves two surplus occurrences.
        if (i >= fields.size())
            surplus_->AddData();
        if (!values[i].empty())
            (i < fields.size() ? Field(i) : *surplusValue_).StoreValue(values[i]);
    }
}

} // namespace qx5
