#include "edi/x12/x12_parser.h"

#include "common/oplog/sys_watch.h"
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
    : rest_(text), elementSeparator_(elementSeparator), segmentSeparator_(segmentSeparator) {
    GetNextSegment();
}

void TX12Parser::GetNextSegment() {
    const std::size_t tagEnd = rest_.find(elementSeparator_);
    const std::size_t end = tagEnd == AnsiView::npos ? tagEnd : rest_.find(segmentSeparator_, tagEnd + 1);
    tag_ = tagEnd == AnsiView::npos ? AnsiString() : Trim(rest_.substr(0, tagEnd));
    values_.clear();
    atEnd_ = end == AnsiView::npos;
    if (atEnd_) {
        if (tagEnd != AnsiView::npos)
            SysWatch().Error(TrEdi("Unexpected EOF! Missing segment separator."), kDetail);
        return;
    }
    const AnsiView segment = rest_.substr(0, end);
    for (std::size_t separator = tagEnd; separator < end;) {
        const std::size_t next = std::min(segment.find(elementSeparator_, separator + 1), end);
        values_.push_back(segment.substr(separator + 1, next - separator - 1));
        separator = next;
    }
    rest_.remove_prefix(end + 1);
}

} // namespace qx5
