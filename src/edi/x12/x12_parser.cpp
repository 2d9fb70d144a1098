#include "edi/x12/x12_parser.h"

#include "common/oplog/sys_watch.h"
#include "edi/model/structure_reports.h"
#include "edi/x12/isa_header.h"
#include "foundation/text.h"

namespace qx5 {
std::optional<TX12Parser> TX12Parser::Open(AnsiView text) {
    const IsaReading isa = ReadIsaHeader(text);
    if (!isa.refusal.empty())
        SysWatch().Error(isa.refusal);
    if (!isa.header)
        return std::nullopt;
    return TX12Parser(text, isa.header->elementSeparator, isa.header->segmentTerminator);
}

TX12Parser::TX12Parser(AnsiView text, char elementSeparator, char segmentSeparator)
    : text_(text), rest_(text), elementSeparator_(elementSeparator), segmentSeparator_(segmentSeparator) {
    GetNextSegment();
}

std::string TX12Parser::Place() const {
    rows_.MoveTo(text_.data(), text_.size(), static_cast<std::size_t>(offset_));
    return StructureReports::Place(offset_, segment_, SegmentPlace(rows_.Row(), rows_.Col(), segment_));
}

void TX12Parser::GetNextSegment() {
    const std::size_t start = std::min(rest_.find_first_not_of(" \t\r\n"), rest_.size());
    offset_ = std::ssize(text_) - std::ssize(rest_) + static_cast<std::int64_t>(start);
    ++segment_;
    const std::size_t tagEnd = rest_.find(elementSeparator_);
    std::size_t end = tagEnd == AnsiView::npos ? tagEnd : rest_.find(segmentSeparator_, tagEnd + 1);
    tag_ = tagEnd == AnsiView::npos ? AnsiString() : Trim(rest_.substr(0, tagEnd));
    values_.clear();
    atEnd_ = tagEnd == AnsiView::npos;
    if (atEnd_)
        return;
    if (end == AnsiView::npos) {
        // The end of the data ends the last segment; line breaks behind it are no part of its last element.
        StructureReports::ReportOutsideArrival(TSWMessageType::smtWarning,
                                               TrEdi("Unexpected EOF! Missing segment separator.") + Place());
        end = rest_.size();
        while (end > tagEnd + 1 && static_cast<unsigned char>(rest_[end - 1]) < ' ')
            --end;
    }
    const AnsiView segment = rest_.substr(0, end);
    for (std::size_t separator = tagEnd; separator < end;) {
        const std::size_t next = std::min(segment.find(elementSeparator_, separator + 1), end);
        values_.push_back(segment.substr(separator + 1, next - separator - 1));
        separator = next;
    }
    rest_.remove_prefix(std::min(end + 1, rest_.size()));
}

} // namespace qx5
