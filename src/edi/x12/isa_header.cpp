#include "edi/x12/isa_header.h"

#include "edi/model/data_place.h"
#include "foundation/text.h"
#include "platform/format.h"

namespace qx5 {
namespace {

constexpr std::size_t kElementSeparatorOffset = 3;
/// The separators in front of ISA02 to ISA16.
constexpr int kFurtherSeparators = 15;

bool IsLetterOrDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

/// Whether ISA16 may be taken as it stands. When a sender leaves ISA16 empty, its terminator moves into its place and
/// what follows (a line break, or the next segment's tag) looks like a terminator; the next segment then ends in the
/// supposed component separator, which no GS element does.
bool SeparatorsAreDistinct(AnsiView text, const IsaHeader& isa) {
    const char component = isa.componentSeparator;
    const char terminator = isa.segmentTerminator;
    if (component == terminator || component == isa.elementSeparator || terminator == isa.elementSeparator ||
        static_cast<unsigned char>(component) <= ' ' || IsLetterOrDigit(terminator))
        return false;
    const std::size_t nextEnd = text.find(terminator, isa.end);
    return nextEnd == AnsiView::npos || nextEnd == isa.end || text[nextEnd - 1] != component;
}

} // namespace

AnsiString IsaHeader::Element(std::size_t number) const {
    return number >= 1 && number <= elements.size() ? Trim(elements[number - 1]) : AnsiString();
}

IsaReading ReadIsaHeader(AnsiView data) {
    const std::size_t mark = ByteOrderMarkSize(data);
    const AnsiView text = data.substr(mark);
    if (!text.starts_with("ISA") || text.size() <= kElementSeparatorOffset)
        return {};
    IsaHeader isa{.elementSeparator = text[kElementSeparatorOffset], .start = mark};
    std::size_t start = kElementSeparatorOffset + 1;
    for (int i = 0; i < kFurtherSeparators; ++i) {
        const std::size_t separator = text.find(isa.elementSeparator, start);
        if (separator == AnsiView::npos)
            return {.refusal = TrEdi("The ISA segment is incomplete.")};
        isa.elements.emplace_back(text.substr(start, separator - start));
        start = separator + 1;
    }
    if (start + 1 >= text.size())
        return {.refusal = TrEdi("The ISA segment is incomplete.")};
    isa.componentSeparator = text[start];
    isa.segmentTerminator = text[start + 1];
    isa.elements.emplace_back(1, isa.componentSeparator);
    isa.end = mark + start + 2;
    if (!SeparatorsAreDistinct(data, isa)) {
        RowCounter rows;
        rows.MoveTo(data.data(), data.size(), mark + start);
        return {.refusal = Format(TrEdi("The component separator in ISA16%s cannot be told from the segment "
                                        "terminator. The interchange is refused."),
                                  SegmentPlace(rows.Row(), rows.Col(), 1)),
                .ambiguous = true,
                .end = isa.end};
    }
    return {.header = std::move(isa)};
}

} // namespace qx5
