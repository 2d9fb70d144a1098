/*
 * Reads an EDIFACT stream into a tree of `TEdiElement` nodes, with the definition leading and the
 * data following. The delimiters are settled first; then each node, in the order of the
 * definition, takes the segments that start with its tag. Every read leaves the delimiter that
 * ended it in `lastDivider_`, and the next step is chosen by that. A false result means that a
 * required segment is missing and ends the parse through all callers, while lesser findings are
 * reported and parsing goes on. An observer hears of each segment or group as it is read.
 */
#include "edi/edifact/edi_parser.h"

#include "common/oplog/sys_watch.h"
#include "edi/model/structure_reports.h"
#include "foundation/text.h"
#include "platform/format_settings.h"

#include <algorithm>
#include <cstdlib>

namespace qx5 {
namespace {

constexpr std::size_t kTagLength = 3;
/// Far more than "UNB+UNOA:4" needs.
constexpr std::size_t kSyntaxIdentifierRoom = 256;

/// Unlike a node that is being filled, one that is being parsed takes the constraint -1 as "once".
bool TakesNoMore(const TEdiElement& node) {
    // With the constraint -1, a second segment of the same tag is left unread for the next node of
    // the definition.
    return node.IsFull() || (node.Occurs().constr == -1 && node.Count() > 0);
}

} // namespace

TEdiParser::TEdiParser(Stream& stream, std::string_view frameVer, Observer* observer)
    : scanner_(stream, EdiDividers::OfFrame(frameVer)), dividers_(scanner_.Dividers()),
      decimalSeparator_(Formats().decimalSeparator), observer_(observer) {}

bool TEdiParser::ParseStream(TEdiElement& frame) {
    // Interchanges that follow one another directly are read by the loop in `ParseMessage`. Only a
    // new UNA comes back here, because it may announce other delimiters.
    do {
        if (!GetDivider()) {
            StructureReports::Report(TSWMessageType::smtError,
                                     TrEdi("Invalid EDIFACT data. None of the required segments for EDIFACT found."));
            return false;
        }
        if (!ParseMessage(frame))
            return false;
    } while (IsAt("UNA"));
    return true;
}

// Moves on to the first segment with this tag or to the first UNH, whichever comes earlier, and is
// true only for the tag. The scanner then stands before that segment, with nothing of it consumed.
bool TEdiParser::SkipToServiceSegment(AnsiView tag) {
    while (!scanner_.AtEnd()) {
        if (!scanner_.TakeAdvice().empty())
            continue;
        // The version is read before the test for the tag, so the repetition delimiter is settled
        // even when the UNB itself is what was sought.
        const bool isInterchange = scanner_.StartsWith("UNB");
        if (isInterchange)
            ReadSyntaxVersion();
        if (scanner_.StartsWith(tag) || scanner_.StartsWith("UNH"))
            break;
        // Service segments are skipped whole; anything else goes one character at a time until a
        // known tag turns up.
        if (isInterchange || scanner_.StartsWith("UNG"))
            scanner_.SkipSegment();
        else
            scanner_.Take();
    }
    return scanner_.StartsWith(tag);
}

bool TEdiParser::GetDivider() {
    scanner_.SkipBlanks();
    const bool hasAdvice = !scanner_.TakeAdvice().empty();
    if (hasAdvice)
        scanner_.SkipLFAndSpace();
    // A UNB must name its syntax version, even behind a UNA. Data that begins with UNG or UNH is
    // accepted without one.
    if (scanner_.StartsWith("UNB"))
        return ReadSyntaxVersion();
    return hasAdvice || scanner_.StartsWith("UNG") || scanner_.StartsWith("UNH");
}

/// Looks into the UNB ahead, because elements repeat only from version 4 on. False when it names no version.
bool TEdiParser::ReadSyntaxVersion() {
    // Only peeks, so the UNB is still there to be parsed. In "UNB+UNOA:4" the search from offset 4
    // finds ":" at 8, and the version is the "4" at 9.
    const AnsiView header = scanner_.Peek(kSyntaxIdentifierRoom);
    if (header.size() <= kTagLength || header[kTagLength] != dividers_.element)
        return false;
    const std::size_t end = header.find_first_of(AnsiString{dividers_.component, dividers_.element}, kTagLength + 1);
    // Covers both no delimiter found, as `npos` is the largest value, and one that is the last
    // character, with nothing behind it to read. An element delimiter found first means that the
    // version is absent.
    if (end >= header.size() - 1 || header[end] != dividers_.component)
        return false;
    // "UNOA:3" switches repetition off, so that its character counts as ordinary text. Anything
    // but a digit from 4 to 9 does the same.
    if (const char version = header[end + 1]; version < '4' || version > '9')
        dividers_.repetition.reset();
    return true;
}

/// Where the scanner stands, in the received file while a message is read at its arrival.
std::string TEdiParser::Place() const {
    return StructureReports::Place(scanner_.Position(), scanner_.SegmentNumber(), scanner_.ParsePosToString());
}

bool TEdiParser::Parse(TEdiElement& node) {
    switch (node.Kind()) {
    case EdiKind::segment: return ParseSegment(node);
    case EdiKind::segGroup: return ParseSegGroup(node);
    // A functional group is optional in the data: without its UNG, the messages are parsed as if
    // they stood directly in the frame.
    case EdiKind::msgGroup: return IsAt(node.id) ? ParseMessage(node) : ParseSubSegments(node);
    default: return ParseMessage(node);
    }
}

bool TEdiParser::ParseSegment(TEdiElement& segment) {
    // An optional segment that is absent passes this test, skips the loop and counts as success.
    if (!CheckPresence(segment, segment.id))
        return false;
    while (IsAt(segment.id) && !TakesNoMore(segment))
        ParseOccurrence(segment);
    // A constraint of -3 asks for exactly three. Two segments give a warning, not a failure.
    if (segment.Occurs().constr < -1)
        CheckRepetitions(segment, TrEdiNoop("Segment \"%s\" is required %d times but repeates %d times."));
    return true;
}

bool TEdiParser::ParseSegGroup(TEdiElement& group) {
    if (group.children.empty())
        return true;
    // A group has no tag of its own and is recognised by its first segment. That segment is not
    // consumed here but by `ParseSubSegments`, as the first child.
    const AnsiView trigger = group.children.front()->id;
    if (!CheckPresence(group, trigger))
        return false;
    std::int64_t lastStart = -1; // a faulty structure may leave its own trigger unread
    // `IsAt` has to come first: it skips line breaks, so the position compared is the one behind
    // them, as it was when `lastStart` was set.
    while (IsAt(trigger) && !TakesNoMore(group) && scanner_.Position() != lastStart) {
        lastStart = scanner_.Position();
        group.AddOccurrence();
        if (observer_)
            observer_->Opened(group);
        if (!ParseSubSegments(group))
            return false;
    }
    if (group.Occurs().constr < 0)
        CheckRepetitions(group, TrEdiNoop("Segment group \"%s\" is required %d times but repeats %d times."));
    return true;
}

bool TEdiParser::ParseMessage(TEdiElement& message) {
    if (!CheckPresence(message, message.id))
        return false;
    // Each round takes one header, its content and its trailer, so several messages in a row fill
    // the same node.
    while (IsAt(message.id)) {
        ParseOccurrence(message);
        if (!ParseSubSegments(message) || !ParseFooter(message))
            return false;
    }
    return true;
}

bool TEdiParser::ParseSubSegments(TEdiElement& group) {
    // Stops at the first child that fails, so nothing behind a missing mandatory segment is
    // parsed.
    return std::ranges::all_of(group.children, [this](Node* child) { return Parse(TEdiElement::Of(child)); });
}

/// Data may end behind its last message, but not inside one.
bool TEdiParser::ParseFooter(TEdiElement& message) {
    // Line breaks after the last segment would otherwise hide the end of the data.
    scanner_.SkipLFAndSpace();
    return (message.Kind() != EdiKind::message && scanner_.AtEnd()) || ParseSegment(message.Footer());
}

bool TEdiParser::IsAt(AnsiView tag) {
    // Moves the scanner past line breaks and spaces even when the answer is no. An empty tag is
    // refused, because any text starts with it and the loops that wait for the tag to end would
    // not stop.
    scanner_.SkipLFAndSpace();
    return !tag.empty() && scanner_.StartsWith(tag);
}

bool TEdiParser::CheckPresence(const TEdiElement& node, AnsiView tag) {
    // `IsAt` has already skipped the blanks when the text is built, so the three characters shown
    // as found are those of the next tag.
    if (!node.IsMandatory() || IsAt(tag))
        return true;
    const std::string text =
        Format(TrEdi("Segment \"%s\" is mandatory, but could not be found! Expected: \"%s\", found: \"%s\""), tag, tag,
               ShowControls(scanner_.Peek(kTagLength)));
    StructureReports::Report(TSWMessageType::smtError, text + Place());
    return false;
}

void TEdiParser::CheckRepetitions(const TEdiElement& node, const char* text) {
    const std::int64_t required = std::abs(std::int64_t{node.Occurs().constr});
    if (node.Count() != required)
        StructureReports::Report(TSWMessageType::smtWarning,
                                 Format(TrEdi(text), node.id, required, node.Count()) + Place());
}

// Reads one segment from its tag to its terminator. The caller has made sure that the tag is next.
void TEdiParser::ParseOccurrence(TEdiElement& segment) {
    segment.AddOccurrence();
    const int first = segment.Cursor();
    // Takes four characters, the tag and what follows it: "BGM+" leaves "+" as the last delimiter.
    // "BGM'" leaves the terminator, so no element is read and all positions count as missing.
    for (std::size_t i = 0; i <= kTagLength; ++i)
        lastDivider_ = scanner_.Take();

    std::span<TEdiElement* const> remaining = segment.Positions();
    while (!remaining.empty() && lastDivider_ != dividers_.terminator) {
        if (lastDivider_ == dividers_.element || lastDivider_ == dividers_.repetition)
            ReadElement(*remaining.front(), segment);
        else
            ReportMissingDelimiter(segment);
        // A repetition stays at the same position. With "*" as its delimiter, "A*B+C" puts A and B
        // into the first element and C into the second.
        if (lastDivider_ != dividers_.repetition)
            remaining = remaining.subspan(1);
    }
    // Either the segment ended, perhaps before its last positions, or the positions ran out while
    // data goes on.
    if (lastDivider_ == dividers_.terminator)
        ReportMandatory(remaining, segment);
    else
        SkipSurplus(segment);
    if (!observer_)
        return;
    // A plain segment is finished here. The header of a message, group or frame only opens it, as
    // its content is still to come.
    if (segment.Kind() == EdiKind::segment)
        observer_->Stored(segment, first);
    else
        observer_->Opened(segment);
}

void TEdiParser::ReadElement(TEdiElement& element, const TEdiElement& segment) {
    if (element.isField)
        return GetValueAndDivider(element);
    if (element.IsUsed() && !element.Positions().empty())
        return GetGroup(element, segment);
    // Nothing takes this data, but all its components must be consumed, or the elements behind it
    // would shift.
    do
        lastDivider_ = scanner_.TakeValue(value_);
    while (lastDivider_ == dividers_.component);
}

void TEdiParser::GetGroup(TEdiElement& composite, const TEdiElement& segment) {
    composite.AddOccurrence();
    std::span<TEdiElement* const> remaining = composite.Positions();
    do {
        // `Raise` must not return, because the next step takes the front of an empty span.
        if (remaining.empty())
            StructureReports::Raise(Format(TrEdi("End of group expected but not found. Group: \"%s\", Segment: \"%s\""),
                                           composite.name, segment.id) +
                                    Place());
        GetValueAndDivider(*remaining.front());
        remaining = remaining.subspan(1);
    } while (lastDivider_ == dividers_.component);
    // An optional composite without any data is simply absent, so its mandatory components are not
    // missed. Once one component is filled, those behind the last one read are checked.
    if (composite.IsMandatory() || !composite.GetIsEmpty())
        ReportMandatory(remaining, segment);
}

void TEdiParser::GetValueAndDivider(TEdiElement& field) {
    // Noted before `TakeValue` moves the scanner, for a report that should point to the start of
    // the value.
    const std::int64_t start = scanner_.Position();
    const std::int64_t row = scanner_.Row();
    const std::int64_t col = scanner_.Col();
    const std::int64_t segment = scanner_.SegmentNumber();
    lastDivider_ = scanner_.TakeValue(value_);
    // An unused field is left only after its value was read, which keeps the following fields in
    // step.
    if (!field.IsUsed())
        return;
    if (IsDateOrTime(field.typeInfo.fieldType))
        return field.StoreValue(value_); // a partner's date is never in the operator's format
    // Where the operator's separator is a comma and the data uses a point, "12.5" is stored as
    // "12,5". The length stays the same, so the test below is not affected.
    if (field.dataChars == TFieldDataChars::fdcNum)
        std::ranges::replace(value_, dividers_.decimalMark, decimalSeparator_);
    if (field.IsTooLong(value_)) // named where the value begins
        return field.SetValue(value_, StructureReports::Place(start, segment, SegmentPlace(row, col, segment)));
    field.SetValue(value_);
}

void TEdiParser::ReportMissingDelimiter(const TEdiElement& segment) {
    const AnsiString element(1, dividers_.element);
    // The repetition delimiter is named only where the syntax version has one.
    if (dividers_.repetition)
        StructureReports::Report(TSWMessageType::smtError,
                                 Format(TrEdi("Missing delimiter in segment \"%s\" (\"%s\" or \"%s\" expected)."),
                                        segment.id, element, AnsiString(1, *dividers_.repetition)) +
                                     Place());
    else
        StructureReports::Report(
            TSWMessageType::smtError,
            Format(TrEdi("Missing delimiter in segment \"%s\" (\"%s\" expected)."), segment.id, element) + Place());
}

void TEdiParser::ReportMandatory(std::span<TEdiElement* const> missing, const TEdiElement& segment) {
    // Gets only the positions that the data did not reach: after "BGM+220'" these are the second
    // and all later ones. Unused elements are not mandatory and pass silently.
    for (const TEdiElement* element : missing)
        if (element->IsMandatory())
            StructureReports::Report(TSWMessageType::smtWarning,
                                     Format(TrEdi("Field \"%s\" of segment \"%s\" is mandatory, but contains no data."),
                                            element->name, segment.id) +
                                         Place());
}

/// The generic XML form has no place for elements that the definition lacks, so what is dropped is named by value.
/// The position is the offset behind the last delimiter, counted from 0 in the received file.
void TEdiParser::SkipSurplus(const TEdiElement& segment) {
    // Place and position are taken before the rest is read, since reading it moves the scanner to
    // the end of the segment.
    const std::string place = Place();
    const std::int64_t position = StructureReports::Offset(scanner_.Position());
    const AnsiString surplus = scanner_.TakeSegmentRest();
    StructureReports::Report(TSWMessageType::smtWarning,
                             Format(TrEdi("Data following position %s in segment \"%s\" will not be processed."),
                                    std::to_string(position), segment.id) +
                                 " " + Format(TrEdi("Not processed: \"%s\"."), ShowControls(surplus)) + place);
}

} // namespace qx5
