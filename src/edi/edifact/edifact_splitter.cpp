#include "edi/edifact/edifact_splitter.h"

#include "common/oplog/sys_watch.h"
#include "edi/edifact/edi_scanner.h"
#include "edi/model/msg_infos.h"
#include "platform/position_keeper.h"

#include <utility>

namespace qx5 {
namespace {

/// Every message gets a copy of its envelope, so a huge envelope around many tiny messages could fill the memory.
/// Sound data stays far below this many copied bytes for each byte of the file.
constexpr std::int64_t kEnvelopeBytesPerByte = 16;

class Splitter {
public:
    explicit Splitter(Stream& stream) : scanner_(stream), envelopeRoom_(stream.Size() * kEnvelopeBytesPerByte) {}

    std::vector<SplitMessage> Split();

private:
    void DropOutdatedAdvice();
    void ReadSegment();
    bool TakeSegmentText();
    void EndMessage();
    void DropUnfinishedMessage();
    /// Closes the envelope of the messages from `first` on with the segment just read.
    void AppendTrailer(std::size_t first);
    AnsiString WithCountOfOne(AnsiView trailer);
    void AppendEnvelope(AnsiString& message, AnsiView segment);

    EdiScanner scanner_;
    std::int64_t envelopeRoom_;
    AnsiString segment_;                      ///< the segment just read, without its line breaks
    AnsiString message_;                      ///< all bytes since the start of the message
    std::optional<std::int64_t> openMessage_; ///< where the UNH stands whose UNT is still to come
    AnsiString advice_;
    AnsiString interchangeHeader_;
    AnsiString groupHeader_;
    std::vector<AnsiString> messages_;
    std::vector<CopyOrigin> origins_;
    std::size_t firstOfInterchange_ = 0;
    std::size_t firstOfGroup_ = 0;
};

std::vector<SplitMessage> Splitter::Split() {
    scanner_.SkipBlanks();
    const AnsiView tag = scanner_.Peek(3);
    if (tag != "UNA" && tag != "UNB" && tag != "UNG" && tag != "UNH")
        return {};
    while (!scanner_.AtEnd()) {
        if (static_cast<unsigned char>(scanner_.Peek(1).front()) <= ' ') {
            const char filler = scanner_.Take();
            if (!message_.empty())
                message_ += filler;
        } else if (AnsiString advice = scanner_.TakeAdvice(); !advice.empty()) {
            DropUnfinishedMessage();
            advice_ = std::move(advice);
        } else {
            DropOutdatedAdvice();
            ReadSegment();
        }
    }
    DropUnfinishedMessage();

    std::vector<SplitMessage> copies;
    for (std::size_t i = 0; i < messages_.size(); ++i)
        copies.push_back({MemoryStream(Bytes(AsBytes(std::exchange(messages_[i], {})))), origins_[i]});
    return copies;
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
    const std::size_t start = message_.size();
    const bool isComplete = TakeSegmentText();
    const AnsiView tag = AnsiView(segment_).substr(0, 3);
    if (tag == "UNH" || (tag == "UNB" && !isComplete)) { // a header without an end swallows its messages
        AnsiString header = message_.substr(start);
        DropUnfinishedMessage();
        message_ = std::move(header);
        openMessage_ = position;
    }
    if (!isComplete)
        return;
    if (tag == "UNT")
        EndMessage();
    if (tag != "UNB" && tag != "UNG" && tag != "UNE" && tag != "UNZ")
        return;

    DropUnfinishedMessage();
    if (tag == "UNE" || tag == "UNZ")
        AppendTrailer(tag == "UNE" ? firstOfGroup_ : firstOfInterchange_);
    if (tag == "UNB")
        interchangeHeader_ = segment_;
    if (tag == "UNB" || tag == "UNZ")
        firstOfInterchange_ = messages_.size();
    groupHeader_ = tag == "UNG" ? segment_ : AnsiString();
    firstOfGroup_ = messages_.size();
}

/// False when the data ends before the terminator.
bool Splitter::TakeSegmentText() {
    const EdiDividers& dividers = scanner_.Dividers();
    segment_.clear();
    bool isReleased = false;
    while (!scanner_.AtEnd()) {
        const char c = scanner_.Take();
        message_ += c;
        if (isReleased || static_cast<unsigned char>(c) >= ' ' || dividers.EndsValue(c) || c == dividers.release)
            segment_ += c;
        if (!isReleased && c == dividers.terminator)
            return true;
        isReleased = !isReleased && c == dividers.release;
    }
    return false;
}

void Splitter::EndMessage() {
    AnsiString& message = messages_.emplace_back();
    for (const AnsiString* header : {&advice_, &interchangeHeader_, &groupHeader_})
        AppendEnvelope(message, *header);
    origins_.push_back({.copyStart = std::ssize(message), .fileStart = openMessage_.value_or(0)});
    message += message_;
    message_.clear();
    openMessage_.reset();
}

void Splitter::DropUnfinishedMessage() {
    if (openMessage_)
        SysWatch().ErrorFmt(TrEdi("The message at position %d has no segment \"UNT\" and is skipped."), *openMessage_);
    message_.clear();
    openMessage_.reset();
}

/// Each copy holds one message, inside one group when there is one, so its UNE and UNZ count 1.
void Splitter::AppendTrailer(std::size_t first) {
    const AnsiString trailer = WithCountOfOne(segment_);
    for (std::size_t i = first; i < messages_.size(); ++i)
        AppendEnvelope(messages_[i], trailer);
}

/// The trailer with "1" for its first element, the control count (ISO 9735-1, 0036 and 0060).
AnsiString Splitter::WithCountOfOne(AnsiView trailer) {
    const EdiDividers& dividers = scanner_.Dividers();
    constexpr std::size_t kCountStart = 4;
    if (trailer.size() < kCountStart || trailer[kCountStart - 1] != dividers.element)
        return AnsiString(trailer);
    std::size_t end = kCountStart;
    while (end < trailer.size() && trailer[end] != dividers.element && trailer[end] != dividers.terminator &&
           trailer[end] != dividers.component)
        ++end;
    return AnsiString(trailer.substr(0, kCountStart)) + "1" + AnsiString(trailer.substr(end));
}

void Splitter::AppendEnvelope(AnsiString& message, AnsiView segment) {
    envelopeRoom_ -= std::ssize(segment);
    if (envelopeRoom_ < 0)
        SysWatch().RaiseError(TrEdi("The service segments are too long for the file to be split.") +
                              scanner_.ParsePosToString());
    message += segment;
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
