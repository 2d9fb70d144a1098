#pragma once

#include "edi/edifact/edi_element.h"
#include "edi/edifact/edi_scanner.h"

namespace qx5 {

/// Writes the data of a structure as an interchange, without line breaks and without empty elements at the end of a
/// segment or composite. It fills the counts and references of the trailers, and moves the cursors as it goes.
class TEdiWriter {
public:
    TEdiWriter(std::string_view frameVer, bool useUNA);

    /// A failure is logged and gives false.
    bool WriteToStream(TEdiElement& frame, Sink& stream);

private:
    void AddNode(TEdiElement& node);
    void AddBody(TEdiElement& group);
    void AddInterchange(TEdiElement& frame);
    void AddMsgGroup(TEdiElement& group);
    void AddMessage(TEdiElement& message);
    void AddHeader(TEdiElement& envelope);
    void AddFooter(TEdiElement& envelope, AnsiView countID, int count, AnsiView referenceID);
    void AddSegment(TEdiElement& segment);

    /// These give whether what they wrote, if only its position, has to stay in the segment.
    bool AddPositions(const TEdiElement& holder, char separator);
    bool AddDataGroup(TEdiElement& composite);
    bool AddField(const TEdiElement& field);
    /// Writes the tag and the elements; false when there were none to write.
    bool BeginSegment(const TEdiElement& segment);
    void EndSegment();

    const EdiDividers dividers_;
    const bool useUNA_;
    const char decimalSeparator_;
    AnsiString text_;
    int segmentCount_ = 0;
    int msgCount_ = 0; ///< of messages, or groups, in the envelope that is being written
};

} // namespace qx5
