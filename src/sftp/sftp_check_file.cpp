/*
 * Answers a client's request for the hashes of a part of a file. The request is checked step by
 * step, from the algorithm over the part to the size of the answer, and only then is file content
 * read. A refusal comes back as text in the answer, so a file that can't be opened or read does
 * not throw to the caller.
 */
#include "sftp/sftp_check_file.h"

#include "platform/compression.h"
#include "platform/crypto.h"
#include "platform/file_stream.h"
#include "platform/ssh/ssh_wire.h"

#include <algorithm>
#include <optional>

namespace qx5 {
namespace {

constexpr std::size_t kHashPiece = 16384;
/// Larger hash answers are refused: a client could otherwise ask for one hash per 256 bytes of a huge file.
constexpr std::size_t kMaxHashReply = 256 * 1024;
constexpr std::uint32_t kMinHashBlock = 256;
constexpr std::string_view kOperationFailed = "Operation failed";

// Matches the exact lower-case name. "crc32" is not in the table because it has no
// `HashAlgorithm`; callers must handle it before they dereference the result.
std::optional<HashAlgorithm> HashByName(std::string_view name) {
    constexpr std::pair<std::string_view, HashAlgorithm> kNames[] = {
        {"md5", HashAlgorithm::Md5},       {"sha1", HashAlgorithm::Sha1},     {"sha224", HashAlgorithm::Sha224},
        {"sha256", HashAlgorithm::Sha256}, {"sha384", HashAlgorithm::Sha384}, {"sha512", HashAlgorithm::Sha512}};
    for (const auto& [text, algorithm] : kNames)
        if (text == name)
            return algorithm;
    return std::nullopt;
}

std::size_t DigestSize(std::string_view name) {
    if (name == "crc32")
        return 4;
    // Hashes empty input just to learn the digest's length, for example 32 bytes for "sha256". The
    // name must have been accepted already.
    return Hash(*HashByName(name), {}).size();
}

/// Hashes pieces of one block.
class BlockHash {
public:
    explicit BlockHash(std::string_view name) : crc_(name == "crc32") {
        if (!crc_)
            sink_.emplace(*HashByName(name));
    }
    void Write(std::string_view data) {
        if (crc_)
            crcValue_ = Crc32(data, crcValue_);
        else
            sink_->Write(data);
    }
    // The CRC goes out as four bytes, most significant first, as SSH writes numbers.
    std::string Digest() const {
        if (!crc_)
            return sink_->Digest();
        WireWriter out;
        out.U32(crcValue_);
        return out.Take();
    }

private:
    bool crc_;
    std::uint32_t crcValue_ = 0;
    std::optional<HashSink> sink_;
};

/// The hashes of the blocks of [start, end), read in pieces so that memory does not grow with a block.
std::string HashBlocks(TFileStreamEx& stream, std::string_view algorithm, std::uint64_t start, std::uint64_t end,
                       std::uint64_t block, std::uint64_t blocks) {
    std::string hashes;
    std::string piece(kHashPiece, '\0');
    std::uint64_t position = start;
    for (std::uint64_t b = 0; b < blocks; ++b) {
        BlockHash hash(algorithm);
        // `position` runs on from block to block, and only the last block can be cut short by
        // `end`.
        const std::uint64_t blockEnd = std::min(end, position + block);
        while (position < blockEnd) {
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kHashPiece, blockEnd - position));
            // A read may give less than was wanted; the loop goes on from where it stopped. Zero
            // bytes before the block's end means that the file shrank, and must throw or the loop
            // would never finish.
            const std::size_t got = stream.ReadAt(static_cast<std::int64_t>(position), {piece.data(), want});
            if (got == 0)
                throw EStreamError("The file ended too soon");
            hash.Write({piece.data(), got});
            position += got;
        }
        hashes += hash.Digest();
    }
    return hashes;
}

} // namespace

CheckFileAnswer CheckFileHashes(const Path& file, const CheckFileRequest& request) {
    CheckFileAnswer answer;
    answer.algorithm = std::string(request.algorithms.substr(0, request.algorithms.find(',')));
    auto refuse = [&answer](std::string_view reason) {
        answer.error = std::string(reason);
        return answer;
    };
    if (answer.algorithm != "crc32" && !HashByName(answer.algorithm))
        return refuse("Unsupported hash algorithm");
    std::optional<TFileStreamEx> stream;
    try {
        stream.emplace(file);
    } catch (const std::exception&) {
        return refuse("Cannot open file");
    }
    const auto size = static_cast<std::uint64_t>(stream->Size());
    const std::uint64_t start = request.start;
    // `start > size` is tested first, so that `size - start` can't wrap around. Comparing the
    // length with the remainder also avoids the overflow that `start + length` could have.
    if (start > size || (request.length != 0 && request.length > size - start))
        return refuse(kOperationFailed);
    const std::uint64_t length = request.length == 0 ? size - start : request.length;
    if (request.blockSize != 0 && request.blockSize < kMinHashBlock)
        return refuse(kOperationFailed);
    const std::uint64_t block = request.blockSize == 0 ? std::max<std::uint64_t>(length, 1) : request.blockSize;
    // Rounds up: 1000 bytes in blocks of 256 make 4 hashes, the last over 232 bytes. An empty part
    // still gets one hash, that of no data.
    const std::uint64_t blocks = length == 0 ? 1 : (length + block - 1) / block;
    // With "sha256" this allows 262144 / 32 = 8192 blocks.
    if (blocks > kMaxHashReply / DigestSize(answer.algorithm))
        return refuse(kOperationFailed);
    try {
        answer.hashes = HashBlocks(*stream, answer.algorithm, start, start + length, block, blocks);
    } catch (const std::exception&) {
        return refuse(kOperationFailed);
    }
    return answer;
}

} // namespace qx5
