/*
 * Checks the envelopes of EDIFACT data in one pass, without a message structure. Read cuts the
 * text into segments and hands each to Take, which keeps at most one open interchange, group and
 * message and counts what passes inside them. A trailer is compared with the header held for its
 * level; a group or interchange header that is still open when the next one or the end comes is
 * reported. Findings gather in findings_, each with the place of its segment.
 */
#include "edi/edifact/edifact_envelope_check.h"

#include "edi/edifact/edi_scanner.h"
#include "foundation/numbers.h"
#include "platform/error.h"
#include "platform/format.h"

#include <set>

namespace qx5 {
namespace {

/// The elements of a segment, each a list of its components; the tag is element 0.
using Segment = std::vector<std::vector<AnsiString>>;

/// The syntax identifiers of ISO 9735-1 (code list 0001) and its versions (0002).
const std::set<AnsiString, std::less<>> kSyntaxIdentifiers{"UNOA", "UNOB", "UNOC", "UNOD", "UNOE",
                                                           "UNOF", "UNOG", "UNOH", "UNOI", "UNOJ",
                                                           "UNOK", "UNOL", "UNOW", "UNOX", "UNOY"};
constexpr std::string_view kSyntaxVersions = "1234";

// Gives a view into the segment, so it holds only until the segment changes. An element or
// component that the data lacks reads as empty.
AnsiView Value(const Segment& segment, std::size_t element, std::size_t component = 0) {
    return element < segment.size() && component < segment[element].size() ? AnsiView(segment[element][component])
                                                                           : AnsiView();
}

class EnvelopeReader {
public:
    explicit EnvelopeReader(Stream& stream) : scanner_(stream) {}

    EnvelopeFindings Read();

private:
    bool ReadSegment(Segment& segment);
    void Take(const Segment& segment);
    void OpenInterchange(const Segment& segment);
    void CheckTrailer(std::optional<OpenEnvelope>& header, const Segment& trailer, const char* what);
    void ReportUnclosed(std::optional<OpenEnvelope>& header, const char* trailer);
    void Warn(std::string text) { findings_.warnings.push_back(std::move(text)); }

    EdiScanner scanner_;
    std::string place_; ///< of the segment just read
    std::optional<OpenEnvelope> interchange_;
    std::optional<OpenEnvelope> group_;
    std::optional<OpenEnvelope> message_;
    // Once a UNG has come, the interchange's count is one of groups, and messages no longer add to
    // it.
    bool hasGroups_ = false;
    EnvelopeFindings findings_;
};

EnvelopeFindings EnvelopeReader::Read() {
    Segment segment;
    for (;;) {
        scanner_.SkipLFAndSpace();
        // After an advice the loop starts over, so that line breaks behind it are skipped before
        // the next tag.
        if (!scanner_.TakeAdvice().empty())
            continue;
        if (scanner_.AtEnd() || !ReadSegment(segment))
            break;
        Take(segment);
    }
    // A message without UNT is reported where the interchange is split.
    ReportUnclosed(group_, "UNE");
    ReportUnclosed(interchange_, "UNZ");
    return std::move(findings_);
}

/// False when the data ends inside the segment.
bool EnvelopeReader::ReadSegment(Segment& segment) {
    // Taken before the first character is read, so findings point to the start of the segment.
    place_ = scanner_.ParsePosToString();
    segment.assign(1, {AnsiString()});
    const EdiDividers& dividers = scanner_.Dividers();
    try {
        for (;;) {
            const char divider = scanner_.TakeValue(segment.back().back());
            // The scanner gives a terminator in this case too, so the last segment is still
            // checked after the warning.
            if (scanner_.EndedAtEnd())
                Warn(TrEdi("Unexpected EOF! Missing segment separator.") + place_);
            if (divider == dividers.terminator)
                return true;
            // "UNB+UNOA:1+X'" becomes the elements {UNB}, {UNOA, 1} and {X}.
            if (divider == dividers.component)
                segment.back().emplace_back();
            else
                segment.emplace_back(1, AnsiString());
        }
    } catch (const EStreamError&) {
        // Reached when the data stops right after a release character; any other stop inside a
        // segment ends it with the warning above.
        return false;
    }
}

void EnvelopeReader::Take(const Segment& segment) {
    const AnsiView tag = Value(segment, 0);
    // Comes before the tag is looked at, so that UNT counts itself: UNH sets 1, a following BGM
    // makes 2 and UNT makes 3.
    if (message_)
        ++message_->count;
    if (tag == "UNB") {
        ReportUnclosed(interchange_, "UNZ");
        OpenInterchange(segment);
    } else if (tag == "UNG") {
        ReportUnclosed(group_, "UNE");
        group_ = OpenEnvelope{AnsiString(Value(segment, 5)), place_};
        hasGroups_ = true;
        if (interchange_)
            ++interchange_->count;
    } else if (tag == "UNH") {
        message_ = OpenEnvelope{AnsiString(Value(segment, 1)), place_, 1};
        if (group_)
            ++group_->count;
        else if (interchange_ && !hasGroups_)
            ++interchange_->count;
    } else if (tag == "UNT") {
        CheckTrailer(message_, segment, TrEdiNoop("message"));
    } else if (tag == "UNE") {
        CheckTrailer(group_, segment, TrEdiNoop("group"));
    } else if (tag == "UNZ") {
        CheckTrailer(interchange_, segment, TrEdiNoop("interchange"));
        hasGroups_ = false;
    }
}

void EnvelopeReader::OpenInterchange(const Segment& segment) {
    interchange_ = OpenEnvelope{AnsiString(Value(segment, 5)), place_};
    hasGroups_ = false;
    const AnsiView identifier = Value(segment, 1, 0);
    const AnsiView version = Value(segment, 1, 1);
    // The length test has to precede front(), which an empty version does not allow.
    if (!kSyntaxIdentifiers.contains(identifier) || version.size() != 1 ||
        kSyntaxVersions.find(version.front()) == std::string_view::npos)
        Warn(Format(TrEdi("Unknown syntax identifier \"%s\" version \"%s\" in segment \"UNB\"."), identifier, version) +
             place_);
}

/// Element 1 of each trailer is its count and element 2 the reference of its header.
void EnvelopeReader::CheckTrailer(std::optional<OpenEnvelope>& header, const Segment& trailer, const char* what) {
    CloseEnvelope(findings_, header, {Value(trailer, 0), Value(trailer, 1), Value(trailer, 2), what, place_});
}

void EnvelopeReader::ReportUnclosed(std::optional<OpenEnvelope>& header, const char* trailer) {
    // Without the qualifier the name would find this member instead of the free function.
    qx5::ReportUnclosed(findings_, header, trailer);
}

} // namespace

EnvelopeFindings CheckEdifactEnvelope(Stream& stream) {
    return EnvelopeReader(stream).Read();
}

} // namespace qx5
