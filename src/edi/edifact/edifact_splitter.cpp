#include "edi/edifact/edifact_splitter.h"

#include "common/oplog/sys_watch.h"
#include "edi/edifact/edi_scanner.h"
#include "edi/model/data_place.h"
#include "edi/model/msg_infos.h"
#include "platform/position_keeper.h"

#include <utility>

namespace qx5 {
namespace {

/// Every message gets a copy of its envelope, so a huge envelope around many tiny messages could fill the memory.
/// Sound data stays far below this many copied bytes for each byte of the file.
constexpr std::int64_t kEnvelopeBytesPerByte = 16;
/// Up to this a message grows as strings do; beyond, it takes room for the rest of the file.
constexpr std::size_t kGrowsFreelyUpTo = 1024 * 1024;
/// For the trailers that a message's copy gets after its end.
constexpr std::size_t kTrailerRoom = 4096;
/// How far blanks in front of the first segment are looked through.
constexpr std::size_t kSkipRoom = 256;

/// A copy is made of the bytes as received: the line breaks and blanks behind a segment belong to it. A message whose
/// interchange holds only it is thus the interchange as received; the messages of a larger one get the service
/// segments as received, with the trailers' control counts set to what the copy holds.
class Splitter {
public:
    explicit Splitter(Stream& stream)
        : scanner_(stream), size_(stream.Size()), envelopeRoom_(stream.Size() * kEnvelopeBytesPerByte) {}

    std::vector<SplitMessage> Split();

private:
    /// What the blanks and line breaks that follow belong to.
    enum class Last { nothing, advice, interchange, group, message, endedMessage, trailer, other };

    void DropOutdatedAdvice();
    void ReadSegment();
    bool TakeSegmentText();
    void EndMessage();
    void DropUnfinishedMessage();
    /// Closes the envelope of the messages from `first` on with the segment just read.
    void AppendTrailer(std::size_t first);
    AnsiString WithCountOfOne(AnsiView trailer);
    void AppendEnvelope(Bytes& message, AnsiView segment);
    void TakeFiller(char c);
    void MakeRoomForLargeMessage();
    /// `leading_` and the piece, for an envelope segment that may be the first of the file.
    AnsiString Leading(AnsiView piece) { return std::exchange(leading_, {}) + AnsiString(piece); }

    EdiScanner scanner_;
    std::int64_t size_;
    std::int64_t envelopeRoom_;
    AnsiString segment_;                      ///< the segment just read, without its line breaks
    AnsiString raw_;                          ///< the segment just read, as received
    Bytes message_;                           ///< all bytes since the start of the message
    std::optional<std::int64_t> openMessage_; ///< where the UNH stands whose UNT is still to come
    std::string openPlace_;
    std::int64_t openSegments_ = 0; ///< the segments in front of that UNH
    AnsiString leading_;            ///< what stands in front of the first segment
    AnsiString advice_;
    bool adviceIsOwn_ = false; ///< the advice stands in front of the interchange being read
    AnsiString interchangeHeader_;
    AnsiString groupHeader_;
    std::vector<Bytes> messages_; ///< each with its envelope, in the form in which it is handed on
    std::vector<CopyOrigin> origins_;
    std::size_t firstOfInterchange_ = 0;
    std::size_t firstOfGroup_ = 0;
    std::size_t trailerFirst_ = 0; ///< the first message that the last trailer closes
    std::int64_t segments_ = 0;    ///< segments read whole
    Last last_ = Last::nothing;
};

std::vector<SplitMessage> Splitter::Split() {
    leading_ = scanner_.TakeByteOrderMark();
    const AnsiView start = scanner_.Peek(kSkipRoom);
    const std::size_t first = start.find_first_not_of(' ');
    const AnsiView tag = first == AnsiView::npos ? AnsiView() : start.substr(first, 3);
    if (tag != "UNA" && tag != "UNB" && tag != "UNG" && tag != "UNH")
        return {};
    while (!scanner_.AtEnd()) {
        if (static_cast<unsigned char>(scanner_.Peek(1).front()) <= ' ') {
            TakeFiller(scanner_.Take());
        } else if (AnsiString advice = scanner_.TakeAdvice(); !advice.empty()) {
            DropUnfinishedMessage();
            advice_ = Leading(advice);
            adviceIsOwn_ = true;
            last_ = Last::advice;
        } else {
            DropOutdatedAdvice();
            ReadSegment();
        }
    }
    DropUnfinishedMessage();

    std::vector<SplitMessage> copies;
    for (std::size_t i = 0; i < messages_.size(); ++i)
        copies.push_back({MemoryStream(std::exchange(messages_[i], {})), origins_[i]});
    return copies;
}

void Splitter::TakeFiller(char c) {
    switch (last_) {
    case Last::nothing: leading_ += c; break;
    case Last::advice: advice_ += c; break;
    case Last::interchange: interchangeHeader_ += c; break;
    case Last::group: groupHeader_ += c; break;
    case Last::message: message_ += c; break;
    case Last::endedMessage: messages_.back() += c; break;
    case Last::trailer:
        for (std::size_t i = trailerFirst_; i < messages_.size(); ++i)
            AppendEnvelope(messages_[i], AnsiView(&c, 1));
        break;
    case Last::other: break;
    }
}

/// An interchange that has no advice of its own may follow one with other dividers.
void Splitter::DropOutdatedAdvice() {
    if (!messages_.empty() && scanner_.Dividers().element != '+' && scanner_.StartsWith("UNB+")) {
        scanner_.Dividers() = {};
        advice_.clear();
    }
}

void Splitter::ReadSegment() {
    const std::int64_t position = scanner_.Position();
    const std::string place = SegmentPlace(scanner_.Row(), scanner_.Col(), segments_ + 1);
    const bool isComplete = TakeSegmentText();
    const AnsiView tag = AnsiView(segment_).substr(0, 3);
    if (tag == "UNH" || (tag == "UNB" && !isComplete)) { // a header without an end swallows its messages
        DropUnfinishedMessage();
        openMessage_ = position;
        openPlace_ = place;
        openSegments_ = segments_;
    }
    if (openMessage_) {
        MakeRoomForLargeMessage();
        message_ += AsBytes(Leading(raw_));
    }
    last_ = openMessage_ ? Last::message : Last::other;
    if (!isComplete)
        return;
    ++segments_;
    if (tag == "UNT")
        EndMessage();
    if (tag != "UNB" && tag != "UNG" && tag != "UNE" && tag != "UNZ")
        return;

    DropUnfinishedMessage();
    if (tag == "UNE" || tag == "UNZ")
        AppendTrailer(tag == "UNE" ? firstOfGroup_ : firstOfInterchange_);
    if (tag == "UNB") {
        // An advice of an earlier interchange is copied only where its dividers are needed.
        const EdiDividers& dividers = scanner_.Dividers();
        const EdiDividers defaults;
        if (!std::exchange(adviceIsOwn_, false) && dividers.component == defaults.component &&
            dividers.element == defaults.element && dividers.release == defaults.release &&
            dividers.terminator == defaults.terminator)
            advice_.clear();
        interchangeHeader_ = Leading(raw_);
        last_ = Last::interchange;
    }
    if (tag == "UNB" || tag == "UNZ")
        firstOfInterchange_ = messages_.size();
    groupHeader_ = tag == "UNG" ? Leading(raw_) : AnsiString();
    if (tag == "UNG")
        last_ = Last::group;
    firstOfGroup_ = messages_.size();
}

/// False when the data ends before the terminator. The end of the data ends any other segment than a header.
bool Splitter::TakeSegmentText() {
    const EdiDividers& dividers = scanner_.Dividers();
    segment_.clear();
    raw_.clear();
    bool isReleased = false;
    while (!scanner_.AtEnd()) {
        const char c = scanner_.Take();
        raw_ += c;
        if (isReleased || static_cast<unsigned char>(c) >= ' ' || dividers.EndsValue(c) || c == dividers.release)
            segment_ += c;
        if (!isReleased && c == dividers.terminator)
            return true;
        isReleased = !isReleased && c == dividers.release;
    }
    const AnsiView tag = AnsiView(segment_).substr(0, 3);
    return tag != "UNB" && tag != "UNH";
}

/// A message that has grown large gets room at once for the rest of the file and its envelope, so that it is not
/// copied as it grows further: room that it leaves unused is never touched, and an ended message gives it back.
void Splitter::MakeRoomForLargeMessage() {
    if (message_.size() < kGrowsFreelyUpTo || message_.capacity() > 2 * kGrowsFreelyUpTo)
        return;
    const auto rest = static_cast<std::size_t>(std::max<std::int64_t>(size_ - scanner_.Position(), 0));
    message_.reserve(message_.size() + rest + advice_.size() + interchangeHeader_.size() + groupHeader_.size() +
                     kTrailerRoom);
}

/// The message's bytes move into the copy behind its envelope, so that a large one is not held twice.
void Splitter::EndMessage() {
    Bytes envelope;
    std::int64_t envelopeSegments = 0;
    for (const AnsiString* header : {&advice_, &interchangeHeader_, &groupHeader_}) {
        AppendEnvelope(envelope, *header);
        envelopeSegments += header != &advice_ && !header->empty() ? 1 : 0;
    }
    origins_.push_back({.copyStart = std::ssize(envelope),
                        .fileStart = openMessage_.value_or(0),
                        .copySegments = envelopeSegments,
                        .fileSegments = openSegments_});
    message_.insert(0, envelope);
    if (message_.capacity() > 2 * message_.size() + kGrowsFreelyUpTo)
        message_.shrink_to_fit();
    messages_.push_back(std::exchange(message_, {}));
    openMessage_.reset();
    last_ = Last::endedMessage;
}

void Splitter::DropUnfinishedMessage() {
    if (openMessage_)
        SysWatch().ErrorFmt(TrEdi("The message that begins%s has no segment \"UNT\" and is skipped."), openPlace_);
    message_ = {};
    openMessage_.reset();
}

/// A copy of a larger interchange holds one message, inside one group when there is one, so its UNE and UNZ count 1.
void Splitter::AppendTrailer(std::size_t first) {
    const AnsiString trailer = messages_.size() - first > 1 ? WithCountOfOne(raw_) : raw_;
    for (std::size_t i = first; i < messages_.size(); ++i)
        AppendEnvelope(messages_[i], trailer);
    trailerFirst_ = first;
    last_ = Last::trailer;
}

/// The trailer with "1" for its first element, the control count (ISO 9735-1, 0036 and 0060).
AnsiString Splitter::WithCountOfOne(AnsiView trailer) {
    const EdiDividers& dividers = scanner_.Dividers();
    const std::size_t countStart = trailer.find(dividers.element);
    if (countStart == AnsiView::npos)
        return AnsiString(trailer);
    std::size_t end = countStart + 1;
    while (end < trailer.size() && trailer[end] != dividers.element && trailer[end] != dividers.terminator &&
           trailer[end] != dividers.component)
        ++end;
    return AnsiString(trailer.substr(0, countStart + 1)) + "1" + AnsiString(trailer.substr(end));
}

void Splitter::AppendEnvelope(Bytes& message, AnsiView segment) {
    envelopeRoom_ -= std::ssize(segment);
    if (envelopeRoom_ < 0)
        SysWatch().RaiseError(TrEdi("The service segments are too long for the file to be split.") +
                              SegmentPlace(scanner_.Row(), scanner_.Col(), segments_ + 1));
    message += AsBytes(segment);
}

} // namespace

std::string IdentifyEDIFACT(Stream& stream) {
    const PositionKeeper keeper(stream);
    EdiScanner scanner(stream);
    scanner.SkipBlanks();
    const bool isEdifact = scanner.StartsWith("UNA") || scanner.StartsWith("UNB+") || scanner.StartsWith("UNH+");
    return isEdifact ? kClassEdifact : "";
}

std::vector<SplitMessage> SplitEDIFACTPlaced(Stream& inStream) {
    const auto operation = SysWatch().BeginOperation("SPLITEDIFACT");
    inStream.Seek(0);
    return Splitter(inStream).Split();
}

std::vector<MemoryStream> SplitEDIFACT(Stream& inStream) {
    std::vector<MemoryStream> copies;
    for (SplitMessage& message : SplitEDIFACTPlaced(inStream))
        copies.push_back(std::move(message.data));
    return copies;
}

} // namespace qx5
