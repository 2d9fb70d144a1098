#include "edi/x12/x12_envelope_check.h"

#include "edi/model/data_place.h"
#include "edi/x12/isa_header.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "platform/format.h"

#include <algorithm>

namespace qx5 {
namespace {

/// What a header opened: its control number, where it stood and what has been counted inside it since.
class EnvelopeReader {
public:
    EnvelopeReader(AnsiView text, const IsaHeader& isa) : text_(text), isa_(isa), next_(isa.start) {}

    EnvelopeFindings Read();

private:
    /// The next segment's elements, the tag first; false at the end of the data.
    bool NextSegment();
    AnsiString Value(std::size_t element) const {
        return element < elements_.size() ? Trim(elements_[element]) : AnsiString();
    }
    /// The segment's own tag. Text that a line break parts from it is stray text in front of the segment, which the
    /// structure check names; the segment still opens or closes its envelope.
    AnsiString OwnTag() const {
        const AnsiView raw = elements_.empty() ? AnsiView() : elements_.front();
        const std::size_t lineEnd = raw.find_last_of("\r\n");
        return Trim(AnsiString(lineEnd == AnsiView::npos ? raw : raw.substr(lineEnd + 1)));
    }
    void Take();
    void CheckTrailer(std::optional<OpenEnvelope>& header, const char* what);
    void CheckSetType(const AnsiString& type);
    void ReportUnclosed(std::optional<OpenEnvelope>& header, const char* trailer);
    void Warn(std::string text) { findings_.warnings.push_back(std::move(text)); }
    /// Where the current segment begins, as a finding names it: counted only when a finding needs it.
    std::string Place();

    AnsiView text_;
    const IsaHeader& isa_;
    std::size_t next_ = 0;
    RowCounter rows_;
    std::int64_t segments_ = 0;
    std::size_t segmentStart_ = 0;
    std::vector<AnsiView> elements_;
    AnsiString groupSetType_; ///< ST01 of the group's first transaction set
    std::optional<OpenEnvelope> interchange_;
    std::optional<OpenEnvelope> group_;
    std::optional<OpenEnvelope> transaction_;
    EnvelopeFindings findings_;
};

EnvelopeFindings EnvelopeReader::Read() {
    while (NextSegment())
        Take();
    ReportUnclosed(transaction_, "SE");
    ReportUnclosed(group_, "GE");
    ReportUnclosed(interchange_, "IEA");
    return std::move(findings_);
}

bool EnvelopeReader::NextSegment() {
    while (next_ < text_.size() && static_cast<unsigned char>(text_[next_]) <= ' ')
        ++next_;
    if (next_ >= text_.size())
        return false;
    segmentStart_ = next_;
    ++segments_;
    std::size_t end = text_.find(isa_.segmentTerminator, next_);
    if (end == AnsiView::npos) {
        // The end of the data ends the last segment; line breaks behind it are no part of its last element.
        Warn(TrEdi("Unexpected EOF! Missing segment separator.") + Place());
        end = text_.size();
        while (end > next_ && static_cast<unsigned char>(text_[end - 1]) < ' ')
            --end;
    }
    const AnsiView segment = text_.substr(next_, end - next_);
    elements_.clear();
    for (std::size_t start = 0;;) {
        const std::size_t separator = std::min(segment.find(isa_.elementSeparator, start), segment.size());
        elements_.push_back(segment.substr(start, separator - start));
        if (separator == segment.size())
            break;
        start = separator + 1;
    }
    next_ = end + 1;
    return true;
}

std::string EnvelopeReader::Place() {
    rows_.MoveTo(text_.data(), text_.size(), segmentStart_);
    return SegmentPlace(rows_.Row(), rows_.Col(), segments_);
}

void EnvelopeReader::Take() {
    const AnsiString tag = OwnTag();
    if (transaction_)
        ++transaction_->count;
    if (tag == "ISA") {
        ReportUnclosed(interchange_, "IEA");
        interchange_ = OpenEnvelope{Value(13), Place()};
    } else if (tag == "GS") {
        ReportUnclosed(group_, "GE");
        group_ = OpenEnvelope{Value(6), Place()};
        groupSetType_.clear();
        if (interchange_)
            ++interchange_->count;
    } else if (tag == "ST") {
        ReportUnclosed(transaction_, "SE");
        transaction_ = OpenEnvelope{Value(2), Place(), 1};
        if (group_)
            ++group_->count;
        CheckSetType(Value(1));
    } else if (tag == "SE") {
        CheckTrailer(transaction_, TrEdiNoop("transaction set"));
    } else if (tag == "GE") {
        CheckTrailer(group_, TrEdiNoop("group"));
    } else if (tag == "IEA") {
        CheckTrailer(interchange_, TrEdiNoop("interchange"));
    }
}

/// Element 1 of each trailer is its count and element 2 the control number of its header.
void EnvelopeReader::CheckTrailer(std::optional<OpenEnvelope>& header, const char* what) {
    const AnsiString tag = OwnTag();
    const AnsiString count = Value(1);
    const AnsiString control = Value(2);
    CloseEnvelope(findings_, header, {tag, count, control, what, Place()});
}

/// A group holds transaction sets of one type (X12.6, 3.6); the rules of a message type see the group's first.
void EnvelopeReader::CheckSetType(const AnsiString& type) {
    if (groupSetType_.empty())
        groupSetType_ = type;
    else if (type != groupSetType_)
        Warn(Format(TrEdi("The transaction set \"%s\" in a group of \"%s\" is not processed by the rules of its own "
                          "type."),
                    type, groupSetType_) +
             Place());
}

void EnvelopeReader::ReportUnclosed(std::optional<OpenEnvelope>& header, const char* trailer) {
    qx5::ReportUnclosed(findings_, header, trailer);
}

} // namespace

EnvelopeFindings CheckX12Envelope(Stream& stream) {
    // Received data is held in memory already, and is read there rather than copied.
    const auto* memory = dynamic_cast<const MemoryStream*>(&stream);
    const Bytes copy = memory ? Bytes() : stream.ReadAll();
    const AnsiView text = AsAnsi(memory ? memory->Data() : copy);
    const IsaReading reading = ReadIsaHeader(text);
    if (!reading.header)
        return {.refusal = reading.refusal};
    return EnvelopeReader(text, *reading.header).Read();
}

} // namespace qx5
