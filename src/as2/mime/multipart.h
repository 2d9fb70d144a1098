#pragma once

#include "as2/mime/mime_header.h"

#include <functional>

namespace qx5 {

/// Splits a multipart body (RFC 2046, 5.1.1) as it streams past, in constant memory: each part's bytes, exactly as
/// they stand between the delimiters, go to the sink that `sinkFor` gives for its number (counted from 0), or
/// nowhere when that is null. Throws `EMimeError` when the closing delimiter is missing or there are more parts
/// than `maxParts`. Gives the number of parts.
int SplitMultipart(Source& body, std::string_view boundary, const std::function<Sink*(int)>& sinkFor,
                   int maxParts = 16);

/// A fresh boundary for a message that we write.
std::string NewBoundary();

/// Writes base64 in lines of 76 characters ending in CR LF (RFC 2045, 6.8).
class Base64EncodeSink final : public Sink {
public:
    explicit Base64EncodeSink(Sink& next) : next_(next) {}
    void Write(BytesView data) override;
    /// Writes what is left, and the last line break.
    void Finish();

private:
    Sink& next_;
    Bytes pending_;
};

/// Decodes base64, skipping line breaks and blanks; throws `EMimeError` for other foreign characters.
class Base64DecodeSink final : public Sink {
public:
    explicit Base64DecodeSink(Sink& next) : next_(next) {}
    void Write(BytesView data) override;
    void Finish();

private:
    Sink& next_;
    std::string pending_;
};

/// Passes bytes on but throws `EMimeError` once more than `limit` went through: against decompression bombs.
class LimitSink final : public Sink {
public:
    LimitSink(Sink& next, std::int64_t limit) : next_(next), limit_(limit) {}
    void Write(BytesView data) override;
    std::int64_t Count() const { return count_; }

private:
    Sink& next_;
    std::int64_t limit_;
    std::int64_t count_ = 0;
};

/// Keeps what is written, up to a bound.
class BoundedStringSink final : public Sink {
public:
    explicit BoundedStringSink(std::size_t limit) : limit_(limit) {}
    void Write(BytesView data) override;
    const Bytes& Data() const { return data_; }

private:
    std::size_t limit_;
    Bytes data_;
};

} // namespace qx5
