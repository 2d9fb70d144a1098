#include "edi/x12/x12_splitter.h"

#include "common/oplog/sys_watch.h"
#include "edi/x12/isa_header.h"
#include "foundation/text.h"

namespace qx5 {
namespace {

/// A segment as received: from its tag to the last line break or blank behind its terminator.
struct RawSegment {
    std::size_t start = 0;
    std::size_t end = 0;
    AnsiString tag;
    AnsiString firstValue;
};

/// A functional group, GS to GE, in the interchange.
struct RawGroup {
    std::size_t start = 0;
    std::size_t end = 0;
    std::int64_t segmentsBefore = 0; ///< in the file
    AnsiString functionalID;
};

class InterchangeCutter {
public:
    explicit InterchangeCutter(AnsiView text) : text_(text) {}

    std::vector<SplitMessage> Cut();

private:
    /// The next interchange from `next_` on; false when none begins there.
    bool ReadInterchange();
    RawSegment NextSegment(const IsaHeader& isa);
    void AddCopies(std::size_t start, std::size_t headerEnd, std::int64_t headerSegments,
                   std::optional<RawSegment> trailer, char elementSeparator);
    void Add(AnsiView copy, CopyOrigin origin) { copies_.push_back({MemoryStream(Bytes(AsBytes(copy))), origin}); }

    AnsiView text_;
    std::size_t next_ = 0;
    std::int64_t segments_ = 0; ///< in the file, in front of `next_`
    std::vector<RawGroup> groups_;
    std::vector<SplitMessage> copies_;
};

std::vector<SplitMessage> InterchangeCutter::Cut() {
    while (next_ < text_.size() && ReadInterchange()) {
    }
    if (next_ < text_.size()) { // what begins no interchange stays with the one in front of it
        if (copies_.empty())
            Add(text_, {});
        else
            copies_.back().data = MemoryStream(copies_.back().data.Data() + Bytes(AsBytes(text_.substr(next_))));
    }
    return std::move(copies_);
}

RawSegment InterchangeCutter::NextSegment(const IsaHeader& isa) {
    RawSegment segment{.start = next_};
    std::size_t end = text_.find(isa.segmentTerminator, next_);
    end = end == AnsiView::npos ? text_.size() : end + 1; // the end of the data ends the last segment
    const AnsiView body = text_.substr(next_, end - next_);
    const std::size_t tagEnd = body.find(isa.elementSeparator);
    segment.tag = Trim(body.substr(0, tagEnd));
    if (tagEnd != AnsiView::npos) {
        const AnsiView rest = body.substr(tagEnd + 1);
        segment.firstValue = Trim(rest.substr(0, std::min(rest.find(isa.elementSeparator), rest.size())));
    }
    while (end < text_.size() && static_cast<unsigned char>(text_[end]) <= ' ')
        ++end;
    segment.end = end;
    next_ = end;
    ++segments_;
    return segment;
}

bool InterchangeCutter::ReadInterchange() {
    const std::size_t start = next_;
    std::size_t isaStart = std::min(text_.find_first_not_of(" \t\r\n", start), text_.size());
    if (isaStart == 0) // the copy keeps the byte order mark in front of the first interchange
        isaStart = ByteOrderMarkSize(text_);
    const IsaReading reading = ReadIsaHeader(text_.substr(isaStart));
    if (!reading.header)
        return false;
    const IsaHeader& isa = *reading.header;
    const std::int64_t segmentsBefore = segments_;
    next_ = isaStart;
    NextSegment(isa);
    std::size_t headerEnd = next_;
    std::int64_t headerSegments = 1;
    groups_.clear();
    std::optional<RawSegment> trailer;
    while (next_ < text_.size() && !trailer) {
        const std::int64_t before = segments_;
        RawSegment segment = NextSegment(isa);
        if (segment.tag == "GS") {
            groups_.push_back({segment.start, segment.end, before, segment.firstValue});
        } else if (segment.tag == "IEA") {
            trailer = std::move(segment);
        } else if (segment.tag == "ISA") { // an interchange without IEA ends where the next begins
            next_ = segment.start;
            --segments_;
            break;
        } else if (!groups_.empty()) {
            groups_.back().end = segment.end;
        } else {
            headerEnd = segment.end;
            ++headerSegments;
        }
    }
    const auto origin = [&](std::size_t copyStart, std::size_t fileStart, std::int64_t copySegments,
                            std::int64_t fileSegments) {
        return CopyOrigin{.copyStart = static_cast<std::int64_t>(copyStart),
                          .fileStart = static_cast<std::int64_t>(fileStart),
                          .copySegments = copySegments,
                          .fileSegments = fileSegments};
    };
    const bool isOfOneType = std::ranges::all_of(
        groups_, [&](const RawGroup& group) { return group.functionalID == groups_.front().functionalID; });
    if (isOfOneType) {
        Add(text_.substr(start, next_ - start), origin(0, start, 0, segmentsBefore));
        return true;
    }
    AddCopies(start, headerEnd, headerSegments, trailer, isa.elementSeparator);
    return true;
}

/// One copy for each run of groups of one type. Its IEA01 counts the groups it holds (X12.5, IEA01).
void InterchangeCutter::AddCopies(std::size_t start, std::size_t headerEnd, std::int64_t headerSegments,
                                  std::optional<RawSegment> trailer, char elementSeparator) {
    const AnsiView header = text_.substr(start, headerEnd - start);
    for (std::size_t first = 0; first < groups_.size();) {
        std::size_t last = first;
        while (last + 1 < groups_.size() && groups_[last + 1].functionalID == groups_[first].functionalID)
            ++last;
        AnsiString copy(header);
        for (std::size_t g = first; g <= last; ++g)
            copy += text_.substr(groups_[g].start, groups_[g].end - groups_[g].start);
        if (trailer) {
            const AnsiView iea = text_.substr(trailer->start, trailer->end - trailer->start);
            const std::size_t countStart = iea.find(elementSeparator);
            const std::size_t countEnd =
                countStart == AnsiView::npos ? AnsiView::npos : iea.find(elementSeparator, countStart + 1);
            if (countEnd == AnsiView::npos)
                copy += iea;
            else
                copy += AnsiString(iea.substr(0, countStart + 1)) + ToAnsi(std::to_string(last - first + 1)) +
                        AnsiString(iea.substr(countEnd));
        }
        Add(copy, {.copyStart = std::ssize(header),
                   .fileStart = static_cast<std::int64_t>(groups_[first].start),
                   .copySegments = headerSegments,
                   .fileSegments = groups_[first].segmentsBefore});
        first = last + 1;
    }
}

} // namespace

std::vector<SplitMessage> SplitX12(Stream& inStream) {
    const auto operation = SysWatch().BeginOperation("SPLITX12");
    // Data in memory is cut where it lies: a copy of a large file would only add to the copies of its interchanges.
    inStream.Seek(0);
    if (const auto* memory = dynamic_cast<const MemoryStream*>(&inStream))
        return InterchangeCutter(AsAnsi(memory->Data())).Cut();
    const Bytes data = inStream.ReadAll();
    inStream.Seek(0);
    return InterchangeCutter(AsAnsi(data)).Cut();
}

} // namespace qx5
