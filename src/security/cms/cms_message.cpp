/*
 * Reads and writes the envelope around a zlib stream. Reading takes two passes: the first walks
 * the whole message to judge it and notes where the content string starts, the second opens a new
 * reader there for the caller to draw from. Writing prepares all the surrounding octets up front,
 * sends the opening ones with the first chunks and the closing ones in `Finish`, which has to be
 * called once after the last write.
 */
#include "security/cms/cms_message.h"

#include "security/cms/cms_syntax.h"

namespace qx5 {
namespace {

// The chunks that partners are used to: the two bytes of the zlib header, then 512 bytes each.
constexpr std::size_t kFirstChunkSize = 2;
constexpr std::size_t kChunkSize = 512;

/// Walks through a message once, to judge its structure and find its content.
class StructureCheck {
public:
    explicit StructureCheck(Stream& input) : reader_(input) {}

    /// A message that is not even sound BER says so, whatever else is wrong with it.
    CmsResult Run() try {
        if (reader_.AtEnd())
            return CmsResult::NoData;
        const CmsResult result = Judge();
        // Walks through the rest even after a fault was found, so that a message with a wrong
        // version that is also cut ends up as `InvalidAsnData`.
        reader_.LeaveAll();
        return result;
    } catch (const ber::EBerError&) {
        return CmsResult::InvalidAsnData;
    }

    // Meaningful only after `Run` has returned `Ok`.
    std::int64_t ContentStart() const { return contentStart_; }

private:
    CmsResult Judge() try {
        if (!(reader_.Peek() & ber::kConstructed)) {
            // Skipping checks the length, so a lone primitive element that is cut is still
            // reported as unsound BER.
            reader_.Skip();
            return CmsResult::InvalidContentInfo;
        }
        return ProcessMessage();
    } catch (const ber::EUnexpectedElement&) {
        // Caught here, ahead of the handler in `Run` for its base class, because the BER is sound
        // so far and only the structure is wrong.
        return unexpected_;
    }

    CmsResult ProcessMessage() {
        reader_.EnterAny();
        const std::string type = reader_.ReadObjectId();
        // The content may be absent, and the type then decides the result: a bare compressed data
        // type fails at the next `Enter` as `InvalidCompressedData`.
        if (!reader_.AtEnd()) {
            reader_.EnterAny();
            if (reader_.AtEnd())
                return CmsResult::InvalidContentInfo;
        }
        if (type == cms::kCompressedData)
            return ProcessCompressedData();
        return type == cms::kSignedData ? CmsResult::InvalidSignedData : CmsResult::UnknownDataType;
    }

    CmsResult ProcessCompressedData() {
        // From here on an element out of place is blamed on the compressed data and no longer on
        // the outer shell.
        unexpected_ = CmsResult::InvalidCompressedData;
        reader_.Enter(ber::kSequence);
        // A negative or oversized version reads as none, which also differs from 0.
        if (reader_.ReadInteger() != 0)
            return CmsResult::InvalidCompressedDataVersion;
        if (ReadAlgorithmId() != cms::kZlibCompress)
            return CmsResult::InvalidCompressedAlgorithm;

        reader_.Enter(ber::kSequence);
        if (reader_.ReadObjectId() != cms::kData)
            return CmsResult::InvalidCompressedData;
        reader_.EnterAny();
        // Taken before the header of the string, since the second pass opens the string anew from
        // here.
        contentStart_ = reader_.Position();
        ber::StringSource(reader_).SkipRest();
        reader_.Leave();
        if (!reader_.AtEnd())
            return CmsResult::InvalidCompressedData;
        reader_.Leave();
        return reader_.AtEnd() ? CmsResult::Ok : CmsResult::InvalidCompressedData;
    }

    /// Some partners write the bare identifier, without its SEQUENCE.
    std::string ReadAlgorithmId() {
        const ber::Id id = reader_.Peek();
        // Forcing the bit on accepts a constructed element of any tag as the algorithm and refuses
        // the other primitive ones.
        return id == ber::kObjectId ? reader_.ReadObjectId() : cms::ReadAlgorithm(reader_, id | ber::kConstructed).id;
    }

    ber::Reader reader_;
    CmsResult unexpected_ = CmsResult::InvalidContentInfo;
    std::int64_t contentStart_ = 0;
};

} // namespace

CmsResult TCMSMessage::LoadFromStream(Stream& input) {
    // The old source refers to `reader_`, so it goes before that is replaced. After a failed load
    // it stays empty, and `CompressedStream` throws.
    content_.reset();
    StructureCheck check(input);
    const CmsResult result = check.Run();
    if (result == CmsResult::Ok) {
        input.Seek(check.ContentStart());
        content_.emplace(reader_.emplace(input));
    }
    return result;
}

CompressedDataWriter::CompressedDataWriter(Sink& target) : target_(target), frame_(ber::kOctetString, std::nullopt) {
    // Listed from the inside out. With the string itself there are six open levels, so the tail is
    // twelve zero octets.
    frame_.Wrap(ber::Wrapper(0))
        .Wrap(ber::kSequence, ber::ObjectId(cms::kData))
        .Wrap(ber::kSequence, ber::SmallInteger(0) + cms::EncodeAlgorithm(cms::kZlibCompress))
        .Wrap(ber::Wrapper(0))
        .Wrap(ber::kSequence, ber::ObjectId(cms::kCompressedData));
    pending_ = frame_.Head();
}

void CompressedDataWriter::Write(BytesView compressed) {
    while (!compressed.empty()) {
        const std::size_t size = firstChunk_ ? kFirstChunkSize : kChunkSize;
        // `chunk_` is always shorter than `size` here. A first write of 600 bytes gives chunks of
        // 2 and 512 and keeps 86 for later.
        const BytesView part = compressed.substr(0, size - chunk_.size());
        chunk_.append(part);
        compressed.remove_prefix(part.size());
        if (chunk_.size() == size)
            EndChunk();
    }
}

void CompressedDataWriter::Finish() {
    // Fewer than two bytes in all still make one chunk, an empty one (04 00) if nothing was
    // written.
    if (firstChunk_ || !chunk_.empty())
        EndChunk();
    target_.Write(pending_ + frame_.Tail());
    pending_.clear();
}

void CompressedDataWriter::EndChunk() {
    // A full chunk takes 516 bytes: 04 82 02 00 and its 512 bytes of data.
    pending_.append(ber::Header(ber::kOctetString, std::ssize(chunk_))).append(chunk_);
    chunk_.clear();
    firstChunk_ = false;
    if (pending_.size() >= kStreamBlockSize) {
        target_.Write(pending_);
        pending_.clear();
    }
}

} // namespace qx5
