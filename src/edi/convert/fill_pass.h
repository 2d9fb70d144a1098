#pragma once

#include "edi/convert/mapper.h"

namespace qx5 {

/// The second half of a conversion: adds the mandatory nodes that got no data, and fills the fields whose values do
/// not come from the source: constants, the time, increments, free scripts and, at the very end, counters.
class FillPass {
public:
    /// `converterName` and `partner` choose the persistent increments.
    FillPass(IDataModel& dest, Mapper& mapper, std::string converterName, std::string partner)
        : dest_(dest), mapper_(mapper), converterName_(std::move(converterName)), partner_(std::move(partner)) {}

    void Run();

private:
    void FillNodes(Node* parent);
    void FillFields(Node* node);
    script::Value ValueFor(Node* field, TNodeSource& rule);
    AnsiString CurrentTime(Node* field) const;
    AnsiString NextIncrement(Node* field) const;
    void FillCounters();

    IDataModel& dest_;
    Mapper& mapper_;
    std::string converterName_;
    std::string partner_;
    bool hasCounters_ = false;
};

} // namespace qx5
