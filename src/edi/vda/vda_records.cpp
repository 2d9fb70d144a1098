/*
 * Cuts a byte stream into VDA records and messages, whether or not separators stand between the
 * records. ReadVdaRecord is the tolerant reader on which skipping and splitting are built.
 * IdentifyVDASatz is the strict counterpart: it settles on one separator length and demands that
 * every record keeps to it. It leaves the stream position as it was.
 */
#include "edi/vda/vda_records.h"

#include "foundation/numbers.h"
#include "platform/position_keeper.h"

#include <optional>

namespace qx5 {
namespace {

// Signed like the stream positions and sizes it is combined with.
constexpr std::int64_t kRecordSize = kVdaRecordSize;

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

bool IsSeparatorChar(char c) {
    return IsLineEnd(c) || c == '_';
}

bool IsSeparator(BytesView bytes) {
    return bytes.size() == 1 ? IsSeparatorChar(bytes[0]) : bytes == "\r\n" || bytes == "\r_";
}

/// Whether the size is that of whole records with such separators, the last of which may be missing.
bool FitsLayout(std::int64_t size, std::int64_t separatorSize) {
    // With 2-byte separators the step is 130: three records take 390 bytes, or 388 if the last
    // separator is missing, and 388 + 2 is again a multiple of 130.
    const std::int64_t step = kRecordSize + separatorSize;
    return size % step == 0 || (size + separatorSize) % step == 0;
}

/// The length of the separators. A size can fit several layouts, so the first separator decides.
std::optional<std::size_t> FindLayout(Stream& stream) {
    const PositionKeeper keeper(stream);
    stream.Seek(stream.Position() + kRecordSize);
    const Bytes behind = stream.ReadUpTo(2);
    // The longer length is tried first, as the first byte of "\r\n" would also pass for a
    // separator of one byte.
    for (const std::size_t size : {2u, 1u})
        if (FitsLayout(stream.Size(), static_cast<std::int64_t>(size)) && behind.size() >= size &&
            IsSeparator(behind.substr(0, size)))
            return size;
    return stream.Size() % kRecordSize == 0 ? std::optional<std::size_t>(0) : std::nullopt;
}

} // namespace

Bytes ReadVdaRecord(Stream& stream) {
    Bytes record;
    // Line ends are taken out of each piece and the gap is filled by reading on, so a break inside
    // a record does not shift its fields. Underscores stay, as they may be data. At the end of the
    // stream the record comes back short or empty.
    while (record.size() < kVdaRecordSize) {
        Bytes piece = stream.ReadUpTo(kVdaRecordSize - record.size());
        if (piece.empty())
            return record;
        std::erase_if(piece, IsLineEnd);
        record += piece;
    }
    // A record starts with a digit, so none of these can belong to the next one.
    const std::int64_t end = stream.Position();
    const Bytes behind = stream.ReadUpTo(2);
    // Steps over the separators only: 2 bytes for "\r\n", 1 for "\n5", none for "51".
    stream.Seek(end + (std::ranges::find_if_not(behind, IsSeparatorChar) - behind.begin()));
    return record;
}

void SkipVdaMessage(Stream& stream) {
    Bytes record;
    // A type whose last digit is 9, such as 519, closes the message. A short record ends the loop
    // too, as the stream is then used up.
    do
        record = ReadVdaRecord(stream);
    while (record.size() == kVdaRecordSize && record[kVdaRecordTypeSize - 1] != '9');
}

std::string IdentifyVDASatz(Stream& stream) {
    const auto separatorSize = FindLayout(stream);
    if (!separatorSize)
        return {};
    const PositionKeeper keeper(stream);
    // The body runs at least once, so an empty stream fails the size test instead of passing as
    // VDA.
    do {
        const Bytes record = stream.ReadUpTo(kVdaRecordSize + *separatorSize);
        if (record.size() < kVdaRecordSize || !IsValidIntStr(record.substr(0, kVdaRecordTypeSize)))
            return {};
        if (record.size() > kVdaRecordSize && !IsSeparator(record.substr(kVdaRecordSize)))
            return {};
    } while (stream.Position() < stream.Size());
    return kClassVda;
}

std::vector<MemoryStream> SplitVDA(Stream& inStream) {
    std::vector<MemoryStream> messages;
    while (inStream.Position() < inStream.Size()) {
        const std::int64_t start = inStream.Position();
        SkipVdaMessage(inStream);
        // The length includes the separators behind the last record, so the pieces cover the input
        // without gaps. SplitVDAMessages relies on this when it adds up sizes to find each start.
        const auto length = static_cast<std::size_t>(inStream.Position() - start);
        inStream.Seek(start);
        messages.emplace_back(inStream.ReadUpTo(length));
    }
    return messages;
}

} // namespace qx5
