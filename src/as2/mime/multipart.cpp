/*
 * Splits a multipart body into its parts as it streams, and provides sinks that encode or decode
 * base64, cap the number of bytes or collect them in memory. SplitMultipart pulls blocks from the
 * source, keeps a short window of unsettled bytes between reads and pushes the rest to the sink of
 * the current part. The base64 sinks hold back incomplete groups between writes, so their Finish
 * must follow the last Write or the tail is lost. The chaining sinks only refer to the next sink,
 * which must outlive them.
 */
#include "as2/mime/multipart.h"

#include "platform/crypto.h"
#include "platform/encoding.h"
#include "platform/format.h"

#include <array>

namespace qx5 {
namespace {

// Bounds what gathers in the window while the line feed that ends a delimiter line has not come.
constexpr std::size_t kMaxDelimiterLine = 1000;

} // namespace

int SplitMultipart(Source& body, std::string_view boundary, const std::function<Sink*(int)>& sinkFor, int maxParts) {
    if (boundary.empty() || boundary.size() > 200)
        throw EMimeError(Tr("The multipart boundary is missing or too long"));
    // The line break before the dashes belongs to the delimiter, so it is not passed on as the end
    // of the part.
    const std::string delimiter = "\r\n--" + std::string(boundary);
    // A line break before the first delimiter is implied, so that a body that starts with it matches.
    std::string window = "\r\n";
    std::array<char, kStreamBlockSize> block{};
    int part = -1; ///< before the first delimiter: the preamble
    Sink* sink = nullptr;
    bool atEnd = false;
    bool inDelimiterLine = false;
    std::string delimiterLine;

    const auto emit = [&](std::string_view bytes) {
        if (sink && !bytes.empty())
            sink->Write(bytes);
    };
    while (true) {
        if (!atEnd) {
            const std::size_t got = body.ReadSome(block);
            if (got == 0)
                atEnd = true;
            else
                window.append(block.data(), got);
        }
        // One block can hold several delimiters, so the window is scanned until nothing more can
        // be settled without new data.
        bool progressed = true;
        while (progressed) {
            progressed = false;
            if (inDelimiterLine) {
                const std::size_t lineEnd = window.find('\n');
                if (lineEnd == std::string::npos) {
                    if (window.size() + delimiterLine.size() > kMaxDelimiterLine)
                        throw EMimeError(Tr("A multipart delimiter line is too long"));
                    if (atEnd)
                        throw EMimeError(Tr("The multipart body ends inside a delimiter"));
                    break;
                }
                delimiterLine += window.substr(0, lineEnd);
                window.erase(0, lineEnd + 1);
                inDelimiterLine = false;
                // Two dashes right after the boundary mark the closing delimiter, and what follows
                // it is ignored. Numbers start at 0, so after parts 0 and 1 the result is 2; with
                // no part at all it is -1 + 1 = 0.
                if (delimiterLine.starts_with("--"))
                    return part + 1;
                // With maxParts at 16 the numbers 0 to 15 pass. The check comes before sinkFor,
                // which therefore never sees a number out of range.
                if (++part >= maxParts)
                    throw EMimeError(Tr("The multipart body has too many parts"));
                sink = sinkFor ? sinkFor(part) : nullptr;
                progressed = true;
                continue;
            }
            const std::size_t found = window.find(delimiter);
            if (found != std::string::npos) {
                emit(std::string_view(window).substr(0, found));
                window.erase(0, found + delimiter.size());
                delimiterLine.clear();
                inDelimiterLine = true;
                sink = nullptr;
                progressed = true;
                continue;
            }
            if (window.size() > delimiter.size()) {
                // The end of the window may be the start of a delimiter that the next block
                // completes. For the boundary "abc" the delimiter has 7 bytes, so the last 6 are
                // held back and the rest can go out.
                const std::size_t keep = delimiter.size() - 1;
                emit(std::string_view(window).substr(0, window.size() - keep));
                window.erase(0, window.size() - keep);
            }
        }
        if (atEnd)
            throw EMimeError(Tr("The multipart body has no closing delimiter"));
    }
}

std::string NewBoundary() {
    // The 12 random bytes give 24 hex digits, 35 characters in all. The equals sign means that the
    // boundary must be quoted as a parameter, which QuoteParameter does.
    return "----=_Part_" + ToLowerHex(RandomBytes(12));
}

void Base64EncodeSink::Write(BytesView data) {
    pending_.append(data);
    // 57 bytes make 19 groups of three and so 76 characters, one full line without padding. Of 130
    // pending bytes 114 go out as two lines and 16 wait.
    const std::size_t whole = pending_.size() / 57 * 57;
    for (std::size_t at = 0; at < whole; at += 57)
        next_.Write(ToBase64(BytesView(pending_).substr(at, 57)) + "\r\n");
    pending_.erase(0, whole);
}

void Base64EncodeSink::Finish() {
    if (!pending_.empty())
        next_.Write(ToBase64(pending_) + "\r\n");
    pending_.clear();
}

void Base64DecodeSink::Write(BytesView data) {
    for (const char c : data) {
        if (c == '\r' || c == '\n' || c == ' ' || c == '\t')
            continue;
        const bool valid = std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=';
        if (!valid)
            throw EMimeError(Tr("Invalid base64 data"));
        pending_ += c;
    }
    // Only groups of four characters can be decoded, and a write may end inside one; the remainder
    // waits in pending_.
    const std::size_t whole = pending_.size() / 4 * 4;
    // Decoding waits for 4096 characters so that small writes do not each cause a call, but
    // padding sets it off at once.
    if (whole >= 4096 || (whole > 0 && pending_.find('=') != std::string::npos)) {
        const std::optional<Bytes> decoded = FromBase64(std::string_view(pending_).substr(0, whole));
        if (!decoded)
            throw EMimeError(Tr("Invalid base64 data"));
        next_.Write(*decoded);
        pending_.erase(0, whole);
    }
}

void Base64DecodeSink::Finish() {
    if (pending_.empty())
        return;
    // Blanks are already gone from pending_, so an incomplete group here means that the data was
    // cut short.
    if (pending_.size() % 4 != 0)
        throw EMimeError(Tr("Invalid base64 data"));
    const std::optional<Bytes> decoded = FromBase64(pending_);
    if (!decoded)
        throw EMimeError(Tr("Invalid base64 data"));
    next_.Write(*decoded);
    pending_.clear();
}

void LimitSink::Write(BytesView data) {
    count_ += static_cast<std::int64_t>(data.size());
    // Checked before passing on: exactly limit_ bytes go through, and a block that would cross the
    // limit is not passed on even in part.
    if (count_ > limit_)
        throw EMimeError(Tr("The decoded message exceeds its size limit"));
    next_.Write(data);
}

void BoundedStringSink::Write(BytesView data) {
    // The check comes before the append, so data_ does not grow beyond limit_.
    if (data_.size() + data.size() > limit_)
        throw EMimeError(Tr("A MIME part exceeds its size limit"));
    data_.append(data);
}

} // namespace qx5
