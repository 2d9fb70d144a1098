/*
 * Parses BER through one movable window of at most 64 KB over a seekable stream. A stack of
 * entered elements holds the end of each, and the innermost end bounds what may be read. `Peek`
 * looks without consuming, and the other methods build on it, so a wrong identifier is reported
 * before the reader moves. `StringSource` shares the reader and its stack to join chunks into one
 * run of bytes; while it is in use, nothing else may move that reader.
 */
#include "security/cms/ber_reader.h"

#include <algorithm>
#include <cstring>

namespace qx5::ber {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

[[noreturn]] void FailAtEnd() {
    throw EBerError("End of stream reached");
}

[[noreturn]] void FailTooLarge() {
    throw EBerError("An element is larger than its kind can be");
}

} // namespace

Reader::Reader(Stream& input) : input_(input), inputSize_(input.Size()), bufferStart_(input.Position()) {
    buffer_.resize(static_cast<std::size_t>(std::clamp<std::int64_t>(inputSize_ - bufferStart_, 0, kBufferSize)));
}

Id Reader::Peek() {
    const bool indefinite = !levels_.empty() && levels_.back().indefinite;
    if (!indefinite && Position() >= Limit())
        return 0;
    // Inside an indefinite length the end has to be marked by a zero octet, so running into the
    // limit throws here and does not count as an end.
    const Id id = PeekByte();
    if (id == 0 && !indefinite)
        throw EBerError("End-of-contents octets inside a definite length");
    return id;
}

void Reader::Enter(Id id) {
    Expect(id);
    Push(ReadHeader());
}

bool Reader::TryEnter(Id id) {
    if (Peek() != id)
        return false;
    Enter(id);
    return true;
}

void Reader::EnterAny() {
    // With the bit forced on, a primitive element no longer equals its own identifier and is
    // refused; so is the end, where 0 turns into 20.
    Enter(Peek() | kConstructed);
}

void Reader::Leave() {
    if (levels_.back().indefinite) {
        // Only the headers of the contents tell where the closing zero octets are, so the elements
        // are skipped one by one. The level is popped last, because its limit still guards these
        // reads.
        while (!AtEnd())
            Skip();
        ReadByte();
        if (ReadByte() != 0)
            throw EBerError("Malformed end-of-contents octets");
    } else {
        MoveTo(Limit());
    }
    levels_.pop_back();
}

void Reader::LeaveAll() {
    while (!levels_.empty())
        Leave();
}

void Reader::Skip() {
    if (AtEnd())
        throw EUnexpectedElement();
    // Entering the element, even a primitive one, lets `Leave` do the skipping. The two call each
    // other for nested indefinite lengths, and the depth limit in `Push` bounds that recursion.
    Push(ReadHeader());
    Leave();
}

void Reader::SkipIf(Id id) {
    if (Peek() == id)
        Skip();
}

Bytes Reader::ReadPrimitive(Id id) {
    Expect(id);
    // A missing length turns into the largest unsigned number and so fails the size test, which
    // comes before the allocation.
    const auto length = static_cast<std::uint64_t>(ReadHeader().length.value_or(-1));
    if (length > kMaxSimpleLength)
        FailTooLarge();
    Bytes contents(length, '\0');
    ReadBytes(contents);
    return contents;
}

Bytes Reader::ReadString(Id id) {
    if (Peek() == id)
        return ReadPrimitive(id);
    // One byte more than allowed is asked for, so that 16000 bytes pass and a longer string shows
    // itself.
    Bytes contents = StringSource(*this, id).ReadUpTo(kMaxSimpleLength + 1);
    if (contents.size() > kMaxSimpleLength)
        FailTooLarge();
    return contents;
}

std::optional<int> Reader::ReadInteger() {
    const Bytes octets = ReadPrimitive(kInteger);
    // A set top bit means a negative number; 00 80 passes and gives 128.
    if (octets.empty() || octets.size() > sizeof(int) || octets[0] & 0x80)
        return std::nullopt;
    int value = 0;
    for (const char octet : octets)
        value = value << 8 | static_cast<std::uint8_t>(octet);
    return value;
}

std::string Reader::ReadObjectId() {
    const Bytes octets = ReadPrimitive(kObjectId);
    // A high bit on the last octet announces another one that is not there.
    if (octets.empty() || octets.back() & 0x80)
        throw EBerError("Malformed object identifier");
    std::string dotted;
    std::uint64_t arc = 0;
    for (const char octet : octets) {
        // An arc beyond 64 bits is none that we know; it only must not wrap into one that we do.
        arc = arc >> 56 ? ~std::uint64_t{0} : arc << 7 | (octet & 0x7F);
        if (octet & 0x80)
            continue;
        if (dotted.empty()) {
            // The first number holds two arcs: 42 gives 1 and 2, 96 gives 2 and 16. Under root 2
            // the second arc may exceed 39, hence the cap.
            const std::uint64_t root = std::min<std::uint64_t>(arc / 40, 2);
            dotted = std::to_string(root);
            arc -= root * 40;
        }
        dotted += "." + std::to_string(arc);
        arc = 0;
    }
    return dotted;
}

Bytes Reader::ReadEncoded(std::size_t limit) {
    const std::int64_t start = Position();
    // Skipping first yields the size, which is checked before memory is allocated; then the reader
    // goes back for the bytes.
    Skip();
    const auto size = static_cast<std::uint64_t>(Position() - start);
    if (size > limit)
        FailTooLarge();
    MoveTo(start);
    Bytes encoded(size, '\0');
    ReadBytes(encoded);
    return encoded;
}

void Reader::Expect(Id id) {
    if (Peek() != id)
        throw EUnexpectedElement();
}

Reader::ElementHeader Reader::ReadHeader() {
    constexpr Id kLongTagNumber = 0x1F;
    const Id id = ReadByte();
    // Tag numbers from 31 on continue in further octets. These are passed over, so the identifier
    // returned does not tell such tags apart.
    if ((id & kLongTagNumber) == kLongTagNumber)
        while (ReadByte() & 0x80) {
        }
    const std::optional<std::int64_t> length = ReadLength();
    if (!length && !(id & kConstructed))
        throw EBerError("A primitive element without a length");
    return {id, length};
}

std::optional<std::int64_t> Reader::ReadLength() {
    std::uint64_t length = ReadByte();
    if (length == 0x80)
        return std::nullopt;
    if (length > 0x88)
        throw EBerError("Malformed length");
    if (length > 0x80) {
        std::uint64_t octets = length - 0x80;
        for (length = 0; octets > 0; --octets)
            length = length << 8 | ReadByte();
    }
    // The comparison is unsigned, so eight octets with the top bit set are refused too and the
    // cast below keeps the value. The octets 82 01 00 give 256.
    if (length > static_cast<std::uint64_t>(Limit() - Position()))
        FailAtEnd();
    return static_cast<std::int64_t>(length);
}

void Reader::Push(const ElementHeader& header) {
    if (levels_.size() >= kMaxDepth)
        throw EBerError("Elements are nested too deeply");
    levels_.push_back({header.length ? Position() + *header.length : Limit(), !header.length});
}

std::uint8_t Reader::PeekByte() {
    if (Position() >= Limit())
        FailAtEnd();
    if (next_ == filled_)
        Fill();
    return static_cast<std::uint8_t>(buffer_[next_]);
}

std::uint8_t Reader::ReadByte() {
    const std::uint8_t octet = PeekByte();
    ++next_;
    return octet;
}

void Reader::ReadBytes(std::span<char> target) {
    while (!target.empty()) {
        // Once the window is used up, a large read goes straight into the target. There is no
        // check against the limit here: callers pass only sizes that have been checked.
        if (next_ == filled_ && target.size() >= kBufferSize / 2) {
            input_.Seek(Position());
            if (input_.Read(target) != target.size())
                FailAtEnd();
            return MoveTo(Position() + std::ssize(target));
        }
        if (next_ == filled_)
            Fill();
        const std::size_t count = std::min(target.size(), filled_ - next_);
        std::memcpy(target.data(), buffer_.data() + next_, count);
        next_ += count;
        target = target.subspan(count);
    }
}

void Reader::MoveTo(std::int64_t position) {
    if (position >= bufferStart_ && position <= bufferStart_ + static_cast<std::int64_t>(filled_)) {
        next_ = static_cast<std::size_t>(position - bufferStart_);
    } else {
        // Nothing is read yet; the empty window makes the next read seek to this position.
        bufferStart_ = position;
        next_ = filled_ = 0;
    }
}

void Reader::Fill() {
    // `Position` is computed from the fields reset below, so it has to be taken first.
    bufferStart_ = Position();
    next_ = filled_ = 0;
    input_.Seek(bufferStart_);
    filled_ = input_.Read(buffer_);
    if (filled_ == 0)
        FailAtEnd();
}

StringSource::StringSource(Reader& reader, Id id) : reader_(reader), outerDepth_(reader.levels_.size()) {
    if ((reader_.Peek() & ~kConstructed) != id)
        throw EUnexpectedElement();
    Open();
}

std::size_t StringSource::ReadSome(std::span<char> buffer) {
    std::size_t done = 0;
    // The result falls short of the buffer only when the string has ended.
    while (done < buffer.size() && FindData()) {
        const auto count = std::min<std::uint64_t>(buffer.size() - done, static_cast<std::uint64_t>(left_));
        reader_.ReadBytes(buffer.subspan(done, count));
        left_ -= static_cast<std::int64_t>(count);
        done += count;
    }
    return done;
}

void StringSource::SkipRest() {
    while (FindData()) {
        reader_.MoveTo(reader_.Position() + left_);
        left_ = 0;
    }
}

void StringSource::Open() {
    const Reader::ElementHeader header = reader_.ReadHeader();
    // A constructed string adds a level and leaves `left_` at 0, which sends `FindData` on to its
    // chunks. For a primitive one `ReadHeader` has made sure that there is a length.
    if (header.id & kConstructed)
        reader_.Push(header);
    else
        left_ = *header.length;
}

bool StringSource::FindData() {
    // Passes over empty chunks and the ends of nested strings until there are bytes or the
    // string's own level has been left. Chunks are OCTET STRINGs even where the string itself has
    // another tag.
    while (left_ == 0 && reader_.levels_.size() > outerDepth_) {
        const Id id = reader_.Peek();
        if (id == 0)
            reader_.Leave();
        else if ((id & ~kConstructed) == kOctetString)
            Open();
        else
            throw EBerError("Only Strings expected in constructed string.");
    }
    return left_ > 0;
}

} // namespace qx5::ber
