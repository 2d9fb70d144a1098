/*
 * Walks X12 text segment by segment, either over a text the caller holds or over a source read in
 * pieces into a buffer that drops what is passed. The ISA header gives the separators, and each
 * step then skips blanks, finds the tag and the terminator and cuts the elements between them.
 * Tags are copied, but values are views, which for a source hold only until the next step. Rows
 * are counted only when a place is asked for or text is about to be dropped.
 */
#include "edi/x12/x12_parser.h"

#include "common/oplog/sys_watch.h"
#include "edi/model/structure_reports.h"
#include "edi/x12/isa_header.h"
#include "foundation/text.h"

namespace qx5 {
namespace {

constexpr std::size_t kPiece = 64 * 1024;

} // namespace

std::optional<TX12Parser> TX12Parser::Open(AnsiView text) {
    const IsaReading isa = ReadIsaHeader(text);
    if (!isa.refusal.empty())
        SysWatch().Error(isa.refusal);
    if (!isa.header)
        return std::nullopt;
    return TX12Parser(text, nullptr, isa.header->elementSeparator, isa.header->segmentTerminator);
}

std::optional<TX12Parser> TX12Parser::Open(Source& source) {
    Bytes start = source.ReadUpTo(kPiece);
    const IsaReading isa = ReadIsaHeader(AsAnsi(start));
    if (!isa.refusal.empty())
        SysWatch().Error(isa.refusal);
    if (!isa.header)
        return std::nullopt;
    // The parser starts empty, because its views can be set only once it owns the buffer; the
    // first segment is read last.
    TX12Parser parser({}, &source, isa.header->elementSeparator, isa.header->segmentTerminator);
    parser.buffer_ = std::move(start);
    parser.text_ = AsAnsi(parser.buffer_);
    parser.rest_ = parser.text_.substr(ByteOrderMarkSize(parser.text_));
    parser.GetNextSegment();
    return parser;
}

TX12Parser::TX12Parser(AnsiView text, Source* source, char elementSeparator, char segmentSeparator)
    : source_(source), text_(text), rest_(text.substr(ByteOrderMarkSize(text))), elementSeparator_(elementSeparator),
      segmentSeparator_(segmentSeparator) {
    if (!source_)
        GetNextSegment();
}

TX12Parser::TX12Parser(TX12Parser&& other) noexcept
    : source_(other.source_), buffer_(std::move(other.buffer_)), textStart_(other.textStart_), offset_(other.offset_),
      segment_(other.segment_), rows_(other.rows_), rowsAt_(other.rowsAt_), elementSeparator_(other.elementSeparator_),
      segmentSeparator_(other.segmentSeparator_), atEnd_(other.atEnd_), tag_(std::move(other.tag_)) {
    // The views point into the buffer, whose bytes a move of a long string keeps where they are; a short one moves.
    const auto rebase = [&](AnsiView view) {
        if (!source_ || view.empty())
            return view;
        return AsAnsi(buffer_).substr(static_cast<std::size_t>(view.data() - other.text_.data()), view.size());
    };
    text_ = source_ ? AsAnsi(buffer_) : other.text_;
    // The rest is a tail of the text, so its length fixes its start: 40 of 100 bytes left means it
    // begins at 60.
    rest_ = source_ ? AsAnsi(buffer_).substr(other.text_.size() - other.rest_.size()) : other.rest_;
    for (const AnsiView value : other.values_)
        values_.push_back(rebase(value));
}

bool TX12Parser::ReadMore() {
    if (!source_)
        return false;
    const Bytes piece = source_->ReadUpTo(kPiece);
    if (piece.empty())
        return false;
    // What lies in front of the rest is passed: its rows are counted before it goes.
    const std::size_t passed = text_.size() - rest_.size();
    const std::int64_t newStart = textStart_ + static_cast<std::int64_t>(passed);
    if (rowsAt_ < newStart) {
        rows_.Pass(AsBytes(text_.substr(static_cast<std::size_t>(rowsAt_ - textStart_),
                                        static_cast<std::size_t>(newStart - rowsAt_))));
        rowsAt_ = newStart;
    }
    // This moves the bytes, so values cut earlier no longer hold; it runs only before the current
    // segment's values are cut. With 300 bytes at 1000 and 50 left, 250 go and the text starts at
    // 1250.
    buffer_.erase(0, passed);
    buffer_ += piece;
    textStart_ = newStart;
    text_ = rest_ = AsAnsi(buffer_);
    return true;
}

std::size_t TX12Parser::Find(char c, std::size_t from) {
    for (;;) {
        const std::size_t found = rest_.find(c, from);
        if (found != AnsiView::npos)
            return found;
        const std::size_t had = rest_.size();
        if (!ReadMore())
            return AnsiView::npos;
        // Positions count from the start of the rest, which more data does not shift, so the
        // search goes on where the old bytes ended.
        from = std::max(from, had);
    }
}

std::string TX12Parser::Place() const {
    // The row counter moves only forward; a second call for the same segment adds nothing.
    const std::int64_t to = std::max(offset_, rowsAt_);
    rows_.Pass(
        AsBytes(text_.substr(static_cast<std::size_t>(rowsAt_ - textStart_), static_cast<std::size_t>(to - rowsAt_))));
    rowsAt_ = to;
    return StructureReports::Place(offset_, segment_, SegmentPlace(rows_.Row(), rows_.Col(), segment_));
}

void TX12Parser::GetNextSegment() {
    values_.clear();
    std::size_t start = rest_.find_first_not_of(" \t\r\n");
    while (start == AnsiView::npos && ReadMore())
        start = rest_.find_first_not_of(" \t\r\n");
    start = std::min(start, rest_.size());
    offset_ = textStart_ + static_cast<std::int64_t>(text_.size() - rest_.size() + start);
    ++segment_;
    const std::size_t tagEnd = Find(elementSeparator_, start);
    // Both ends are found before a view is taken, since finding can read more and replace the
    // buffer.
    std::size_t end = tagEnd == AnsiView::npos ? tagEnd : Find(segmentSeparator_, tagEnd + 1);
    tag_ = tagEnd == AnsiView::npos ? AnsiString() : Trim(rest_.substr(0, tagEnd));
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
    // With "*" and "~", "REF*DP*038~" gives "DP" and "038"; a separator right in front of the
    // terminator gives one more, empty value.
    for (std::size_t separator = tagEnd; separator < end;) {
        const std::size_t next = std::min(segment.find(elementSeparator_, separator + 1), end);
        values_.push_back(segment.substr(separator + 1, next - separator - 1));
        separator = next;
    }
    // Steps over the terminator too; the bound covers a last segment that has none.
    rest_.remove_prefix(std::min(end + 1, rest_.size()));
}

} // namespace qx5
