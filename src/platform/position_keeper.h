#pragma once

#include "platform/stream.h"

namespace qx5 {

/// Puts a stream back where it stood, however the scope is left.
class [[nodiscard]] PositionKeeper {
public:
    explicit PositionKeeper(Stream& stream) : stream_(stream), position_(stream.Position()) {}
    ~PositionKeeper() { stream_.Seek(position_); }
    PositionKeeper(const PositionKeeper&) = delete;
    PositionKeeper& operator=(const PositionKeeper&) = delete;

private:
    Stream& stream_;
    const std::int64_t position_;
};

} // namespace qx5
