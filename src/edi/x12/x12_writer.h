#pragma once

#include "edi/x12/x12_object.h"
#include "platform/stream.h"

namespace qx5 {

/// Writes X12 data with the separators "*", "\" and carriage return. Counts and control numbers are what the data
/// holds.
class TX12Writer {
public:
    explicit TX12Writer(Sink& sink) : sink_(sink) {}

    /// False, and logged, when a value holds a separator.
    bool WriteData(TX12Object& message, const std::vector<InterchangeStart>& furtherInterchanges);

private:
    bool WriteOccurrences(TX12Object& node, int first, int end);
    bool WriteSegment(TX12Object& segment);
    void Flush();

    Sink& sink_;
    AnsiString pending_;
};

} // namespace qx5
