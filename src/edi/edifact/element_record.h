#pragma once

#include "edi/edifact/edi_element.h"
#include "edi/model/occurrence_model.h"
#include "edi/model/value_writer.h"

namespace qx5 {

/// The version of the structure blocks and frame dictionaries that are written.
inline constexpr int kEdifactBlockVersion = 1;

/// Reads the nodes of a structure block or a frame dictionary into a model. Throws `EReadError`.
class ElementRecordReader {
public:
    /// Reads the block version that both start with.
    ElementRecordReader(ValueReader& reader, OccurrenceModel& model);

    /// The root, with a frame that has a message.
    TEdiElement& ReadRoot();
    /// A list of segments and groups, as the body of `message`.
    void ReadBody(TEdiElement& message);

private:
    TEdiElement& ReadElement(EdiKind first, EdiKind last);
    TEdiElement& ReadRecord(EdiKind kind);
    void ReadLimits(TEdiElement& element);
    int ReadLimitValue();
    void ReadField(TEdiElement& field);

    ValueReader& reader_;
    OccurrenceModel& model_;
    int fileVer_;
};

/// Writes a node and everything below it.
void WriteElementRecord(ValueWriter& writer, const TEdiElement& element);
/// Writes the sub-segments of a group as a list.
void WriteSubSegmentRecords(ValueWriter& writer, const TEdiElement& group);

} // namespace qx5
