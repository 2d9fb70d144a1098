#pragma once

#include "platform/stream.h"

namespace qx5 {

/// The data of another stream from `start` to its end, read as a stream of its own that starts at 0, without a copy.
/// It is only read: writing or resizing throws. The other stream's position moves with this one's.
class StreamWindow final : public Stream {
public:
    StreamWindow(Stream& whole, std::int64_t start);

    std::size_t ReadSome(std::span<char> buffer) override { return whole_.ReadSome(buffer); }
    void Write(BytesView data) override;
    std::int64_t Size() const override;
    std::int64_t Position() const override { return whole_.Position() - start_; }
    void Seek(std::int64_t position) override;
    void SetSize(std::int64_t size) override;

private:
    Stream& whole_;
    std::int64_t start_;
};

} // namespace qx5
