/*
 * Writes the stored occurrences by moving the data pointers through the tree and collecting the
 * segments in `pending_`, which goes to the sink in blocks. A refused value stops the whole walk,
 * but blocks flushed before it stay in the sink.
 */
#include "edi/x12/x12_writer.h"

#include "common/oplog/sys_watch.h"

namespace qx5 {
namespace {

constexpr char kElementSeparator = '*';
constexpr char kSegmentSeparator = '\r';
constexpr AnsiView kSubElementSeparator = "\\";

} // namespace

bool TX12Writer::WriteData(TX12Object& message, const std::vector<InterchangeStart>& furtherInterchanges) {
    bool written = true;
    // Each pass writes one interchange, from its own starts up to those of the next. If a node's
    // second interchange starts at 2 of 5 occurrences, pass 0 writes 0 and 1, and pass 1 writes 2
    // to 4.
    for (std::size_t pass = 0; pass <= furtherInterchanges.size(); ++pass) {
        for (std::size_t i = 0; written && i < message.children.size(); ++i) {
            TX12Object& node = message.Element(i);
            written = WriteOccurrences(node, pass == 0 ? 0 : furtherInterchanges[pass - 1][i],
                                       pass < furtherInterchanges.size() ? furtherInterchanges[pass][i] : node.Count());
        }
    }
    if (written)
        Flush();
    message.SetDataPointer(0);
    return written;
}

bool TX12Writer::WriteOccurrences(TX12Object& node, int first, int end) {
    for (int occurrence = first; occurrence < end; ++occurrence) {
        // Must come first: the values and the counts below are those of the selected occurrence.
        node.SetDataPointer(occurrence);
        if (node.Kind() == X12Kind::segment && !WriteSegment(node))
            return false;
        for (std::size_t i = 0; i < node.children.size(); ++i)
            if (!WriteOccurrences(node.Element(i), 0, node.Element(i).Count()))
                return false;
    }
    return true;
}

bool TX12Writer::WriteSegment(TX12Object& segment) {
    std::vector<AnsiView> values = segment.Values();
    const auto isMandatory = [&](std::size_t i) { return i < segment.fields.size() && segment.Field(i).IsMandatory(); };
    // Empty values at the end are dropped back to the last mandatory field. "A", "", "" with a
    // mandatory second field becomes "A", "". Values beyond the definition count as optional.
    while (!values.empty() && values.back().empty() && !isMandatory(values.size() - 1))
        values.pop_back();
    // The last ISA element declares the sub-element separator, so it has to name the one used
    // here, whatever was read.
    if (segment.id == "ISA" && !values.empty())
        values.back() = kSubElementSeparator;

    pending_ += segment.id;
    for (const AnsiView value : values) {
        if (value.find(kElementSeparator) != AnsiView::npos || value.find(kSegmentSeparator) != AnsiView::npos) {
            SysWatch().ErrorFmt(TrEdi("Value \"%s\" of segment \"%s\" contains a separator."), value, segment.id);
            return false;
        }
        (pending_ += kElementSeparator) += value;
    }
    pending_ += kSegmentSeparator;
    if (pending_.size() >= kStreamBlockSize)
        Flush();
    return true;
}

void TX12Writer::Flush() {
    sink_.Write(AsBytes(pending_));
    pending_.clear();
}

} // namespace qx5
