#pragma once

#include "platform/stream.h"

#include <functional>

namespace qx5 {

/// CMS compressed data (RFC 3274), for the compression filters. `security/` provides it as a service; without one,
/// a graph that asks for it does not load.
class ICmsCompressor {
public:
    /// Told how much of the input has been read. It cancels by throwing.
    using Progress = std::function<void(std::int64_t position)>;

    virtual ~ICmsCompressor() = default;
    virtual void Compress(Stream& input, Sink& output, const Progress& progress) = 0;
    /// 0, or the number of the envelope's fault (see `SecurityErrorToText`). Faulty data inside it throws.
    virtual int Decompress(Stream& input, Sink& output, const Progress& progress) = 0;
};

} // namespace qx5
