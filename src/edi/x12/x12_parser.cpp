#include "edi/x12/x12_parser.h"

#include "common/oplog/sys_watch.h"
#include "foundation/text.h"

namespace qx5 {
namespace {

constexpr std::size_t kElementSeparatorOffset = 3;
/// The separators between ISA01 and ISA16. They are counted, as not every sender pads the elements.
constexpr int kFurtherSeparators = 15;

} // namespace

std::optional<TX12Parser> TX12Parser::Open(AnsiView text) {
    if (!text.starts_with("ISA"))
        return std::nullopt;
    std::size_t last = kElementSeparatorOffset + 1;
    for (int i = 0; i < kFurtherSeparators && last < text.size(); ++i)
        last = text.find(text[kElementSeparatorOffset], last + 1);
    if (last >= text.size() - 2) {
        SysWatch().Error(TrEdi("The ISA segment is incomplete."));
        return std::nullopt;
    }
    return TX12Parser(text, text[kElementSeparatorOffset], text[last + 2]);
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
