/*
 * Works in two steps: `Plan` turns the definition into a tree of frames with their symbol finders,
 * and `ParseFrame` walks that tree over the text. Ranges are passed down by reference, and their
 * `begin` moves past what was consumed, so that siblings and further repetitions carry on from
 * there. `ParseFrame` takes one repetition at a time, reads its fields and calls itself for the
 * sub-frames. The plans point into `finders_`, and the text is only viewed, so both must outlive
 * the parse.
 */
#include "edi/flatfile/flatfile_parser.h"

#include "common/oplog/sys_watch.h"
#include "foundation/text.h"

namespace qx5 {
namespace {

constexpr std::size_t kNone = SymbolFinder::kNone;

std::vector<SymbolFinder*> WithoutEmpty(std::vector<SymbolFinder*> symbols) {
    std::erase_if(symbols, [](const SymbolFinder* symbol) { return symbol->IsEmpty(); });
    return symbols;
}

/// The number of columns in front of the field.
std::size_t OffsetOf(const TFlatfileField& field) {
    return static_cast<std::size_t>(std::max(field.startIndex - 1, 0));
}

} // namespace

TFlatfileParser::TFlatfileParser(const TFlatFile& file, AnsiView text) : file_(file), text_(text) {}

void TFlatfileParser::Parse() {
    file_.root->ClearData();
    Range range{0, text_.size()};
    ParseFrame(Plan(*file_.root, {}), range, true);
    file_.root->SetDataPointer(0);
}

SymbolFinder* TFlatfileParser::Finder(AnsiView symbol, bool atLineStart) {
    const AnsiString bytes = SymbolToRead(symbol);
    // Equal symbols share one finder. A map keeps its entries in place while others are added, so
    // the pointers held by the plans stay valid.
    return &finders_.try_emplace({bytes, atLineStart}, text_, bytes, atLineStart).first->second;
}

TFlatfileParser::FramePlan TFlatfileParser::Plan(TFlatfileFrame& frame, const Finders& laterStarts) {
    FramePlan plan{&frame, Finder(frame.startSymbol, frame.startPosOne), Finder(frame.endSymbol)};
    plan.starts = laterStarts;
    plan.starts.insert(plan.starts.begin(), plan.start);
    plan.enders = WithoutEmpty(plan.starts);
    plan.isOpenEnded = frame.fixedLength == 0 && plan.end->IsEmpty() &&
                       (!frame.parent || (laterStarts.empty() && plan.start->IsEmpty()));
    PlanFields(plan);

    Finders starts;
    // Goes backwards so that each child is given the start symbols of its later siblings: of A, B
    // and C, C gets none, B gets C's, and A gets those of B and C.
    for (std::size_t i = frame.children.size(); i-- > 0;) {
        plan.subFrames.push_back(Plan(frame.SubFrame(i), starts));
        starts = plan.subFrames.back().starts;
    }
    std::ranges::reverse(plan.subFrames);
    return plan;
}

void TFlatfileParser::PlanFields(FramePlan& plan) {
    const TFlatfileFrame& frame = *plan.frame;
    Finders subStarts;
    for (std::size_t i = 0; i < frame.children.size(); ++i)
        subStarts.push_back(Finder(frame.SubFrame(i).startSymbol));
    plan.isDelimited = !frame.delimiter.empty();
    plan.fieldGroupEnd = Finder(frame.fieldGroupEnd);
    plan.groupEnds = plan.fieldGroupEnd->IsEmpty() ? WithoutEmpty(subStarts) : Finders{plan.fieldGroupEnd};

    Finders stops = plan.isDelimited ? Finders{Finder(frame.delimiter)} : subStarts;
    stops.push_back(plan.fieldGroupEnd);
    // Also backwards, and a tag joins the stops only after its own field is planned: with tags A,
    // B and C, the value of A ends at B or C, that of C at neither. In a delimited frame tags do
    // not end a value.
    for (std::size_t i = frame.fields.size(); i-- > 0;) {
        SymbolFinder* tag = Finder(frame.Field(i).tag);
        plan.fields.push_back({&frame.Field(i), tag, WithoutEmpty(stops)});
        if (!plan.isDelimited)
            stops.insert(stops.begin(), tag);
    }
    std::ranges::reverse(plan.fields);
}

TFlatfileParser::Hit TFlatfileParser::FindFirst(const Finders& symbols, Range range) {
    Hit first;
    // The comparison is strict, so on a tie the symbol listed first wins; `MayRepeat` relies on
    // this.
    for (SymbolFinder* symbol : symbols)
        if (const std::size_t position = symbol->Find(range.begin, range.end); position < first.position)
            first = {position, symbol};
    return first;
}

void TFlatfileParser::ParseFrame(const FramePlan& plan, Range& range, bool isLastReader) {
    const auto nextRepetition = [&] {
        if (isLastReader)
            SkipEmptyRecords(plan, range);
        return GetFrame(plan, range);
    };
    bool found = false;
    while (const auto repetition = nextRepetition()) {
        found = true;
        plan.frame->AddData();
        Range content = repetition->content;
        if (plan.frame->fixedFields)
            ParseFixedFields(*plan.frame, content);
        else if (!plan.fields.empty())
            ParseFieldGroup(plan, content);
        // What the sub-frames leave is lost if the frame jumps to the end of its content or has no
        // repetition left to read it. Only then does the last sub-frame count as last reader.
        const bool dropsRest = !plan.isOpenEnded || plan.frame->IsFull();
        for (const FramePlan& subFrame : plan.subFrames)
            ParseFrame(subFrame, content, dropsRest && &subFrame == &plan.subFrames.back());

        const std::size_t behind = plan.isOpenEnded ? content.begin : content.end + repetition->endSymbolSize;
        // Without progress the same place would be read again and again, so the loop ends even for
        // a frame that may repeat.
        if (std::exchange(range.begin, behind) == behind || !MayRepeat(plan, range))
            break;
    }
    if (found && plan.isOpenEnded)
        range.begin = range.end;
}

void TFlatfileParser::SkipEmptyRecords(const FramePlan& plan, Range& range) const {
    if (plan.frame->repeatCount == 1 || plan.frame->fixedLength > 0 || !plan.start->IsEmpty() || plan.end->IsEmpty())
        return;
    while (!range.IsEmpty() && Text(range.begin, range.end).starts_with(plan.end->Symbol()))
        range.begin += plan.end->Size();
}

std::optional<TFlatfileParser::Repetition> TFlatfileParser::GetFrame(const FramePlan& plan, Range range) {
    const TFlatfileFrame& frame = *plan.frame;
    const std::size_t start = plan.start->IsEmpty() ? range.begin : plan.start->Find(range.begin, range.end);
    if (range.IsEmpty() || start == kNone)
        return std::nullopt;

    Repetition repetition{{start + plan.start->Size(), range.end}};
    Range& content = repetition.content;
    if (frame.fixedLength > 0) {
        // The length counts from the start symbol: with a two-byte symbol at 10 and length 20, the
        // content runs from 12 up to but without 30.
        content.end = std::min(start + static_cast<std::size_t>(frame.fixedLength), range.end);
    } else if (!plan.end->IsEmpty()) {
        if (const std::size_t end = plan.end->Find(content.begin, range.end); end != kNone) {
            content.end = end;
            repetition.endSymbolSize = plan.end->Size();
        }
    } else if (!plan.isOpenEnded) {
        content.end = std::min(FindFirst(plan.enders, content).position, range.end);
    }
    // The content must reach the first fixed field: with `startIndex` 5 the offset is 4, and fewer
    // than 5 bytes make no repetition.
    const std::size_t offset = frame.fixedFields && !frame.fields.empty() ? OffsetOf(frame.Field(0)) : 0;
    return content.begin + offset < content.end ? std::optional(repetition) : std::nullopt;
}

bool TFlatfileParser::MayRepeat(const FramePlan& plan, Range rest) {
    if (plan.frame->IsFull())
        return false;
    if (plan.start->IsEmpty())
        return true;
    // The frame's own start comes first in the list and wins a tie. An empty start of a later
    // sibling matches at once, so the frame then repeats only if its own symbol stands right at
    // the beginning of the rest.
    const Hit next = FindFirst(plan.starts, rest);
    return next.symbol && next.symbol->Symbol() == plan.start->Symbol();
}

// The range is a copy: the columns are not consumed, and sub-frames search from the same
// beginning.
void TFlatfileParser::ParseFixedFields(const TFlatfileFrame& frame, Range range) {
    for (std::size_t i = 0; i < frame.fields.size(); ++i) {
        TFlatfileField& field = frame.Field(i);
        const std::size_t from = range.begin + OffsetOf(field);
        const std::size_t to = from + static_cast<std::size_t>(field.size);
        if (from >= range.end) {
            SysWatch().Warning(Format(TrEdi("Frame \"%s\" is smaller than required by field indices."), frame.id),
                               kDetail);
            continue;
        }
        if (to > range.end)
            SysWatch().Warning(
                Format(TrEdi("Frame \"%s\" is smaller than required by field indices and lengths."), frame.id),
                kDetail);
        field.SetValue(TrimRight(Text(from, std::min(to, range.end))), file_.decimalSep);
    }
}

void TFlatfileParser::ParseFieldGroup(const FramePlan& plan, Range& range) {
    const Hit groupEnd = FindFirst(plan.groupEnds, range);
    Range group{range.begin, std::min(groupEnd.position, range.end)};
    for (const FieldPlan& field : plan.fields)
        if (!group.IsEmpty())
            ParseField(field, plan.isDelimited, group);
    // If a sub-frame's start symbol ended the group, `fieldGroupEnd` is empty and adds 0, which
    // leaves that symbol for the sub-frame to find.
    range.begin = groupEnd.symbol ? group.end + plan.fieldGroupEnd->Size() : group.begin;
}

void TFlatfileParser::ParseField(const FieldPlan& plan, bool isDelimited, Range& range) {
    if (!plan.tag->IsEmpty()) {
        const std::size_t tag = plan.tag->Find(range.begin, range.end);
        // The range stays untouched, so the next fields can still find their tags.
        if (tag == kNone)
            return;
        range.begin = tag + plan.tag->Size();
    }
    const bool isEnclosed = file_.containerChar && !range.IsEmpty() && text_[range.begin] == file_.containerChar;
    const AnsiString enclosed = isEnclosed ? TakeEnclosed(*plan.field, range) : AnsiString();
    const Hit stop = FindFirst(plan.stops, range);
    const std::size_t end = std::min(stop.position, range.end);
    plan.field->SetValue(isEnclosed ? AnsiView(enclosed) : Text(range.begin, end), file_.decimalSep);
    // A delimiter is consumed; a tag or start symbol stays, because the next field or sub-frame
    // searches for it.
    range.begin = stop.symbol && isDelimited ? end + stop.symbol->Size() : end;
}

AnsiString TFlatfileParser::TakeEnclosed(const TFlatfileField& field, Range& range) const {
    const char container = file_.containerChar;
    // A container character inside the value is either doubled, so that "a""b" gives a"b, or
    // stands behind a separate escape character. That escape character stays in the value, and
    // `WriteValue` then adds no second one.
    const bool doubles = !file_.escapeChar || file_.escapeChar == container;
    const std::size_t first = range.begin + 1;
    AnsiString value;
    for (std::size_t i = first; i < range.end; value += text_[i++]) {
        if (text_[i] != container || (!doubles && text_[i - 1] == file_.escapeChar))
            continue;
        if (!doubles || i + 1 == range.end || text_[i + 1] != container) {
            range.begin = i + 1;
            return value;
        }
        ++i; // a doubled container character stands for one
    }
    SysWatch().ErrorFmt(TrEdi("The value of field \"%s\" at position %d has no closing %s."), field.id, first,
                        AnsiView(&file_.containerChar, 1));
    range.begin = range.end;
    return value;
}

} // namespace qx5
