#pragma once

#include "common/screens/interface_server.h"
#include "transferlog/protocol_reader.h"

#include <chrono>
#include <limits>
#include <map>
#include <optional>

namespace qx5 {

/// Receives the operation-log messages of a replay.
using MessageWindow = std::function<void(const TSWMessageData&)>;

/// Replays a protocol file: each line becomes the screen event that produced it.
class TCacheReader {
public:
    /// `events` must have every handler. Without a `window`, operation-log messages are left out.
    TCacheReader(const TScreenEvents& events, MessageWindow window) : events_(events), window_(std::move(window)) {}

    /// Replays the elements that end between byte `from` and byte `to`, stopping after the first that finds
    /// `budget` spent. Gives the byte to go on from, or none when nothing is left (or the file cannot be read).
    /// A zero budget reads to the end. A line that does not fit is skipped with a warning.
    std::optional<std::int64_t> DoReadPart(const Path& file, std::int64_t from, std::int64_t to,
                                           std::chrono::steady_clock::duration budget);
    /// The transmission of the line that is being replayed.
    const EventOrigin& Current() const { return current_->origin; }

private:
    /// What the earlier lines of a job have told.
    struct TReadCache {
        EventOrigin origin;
        TL3Type l3Type = TL3Type::l3tISDN;
    };
    using Fields = std::vector<std::string>;

    void DoReaderEvent(const ProtocolElement& element);
    void ReplayJobEvent(const ProtocolElement& element, const Fields& fields);
    void ReplayBeginConnection(const ProtocolElement& element, const Fields& fields);

    const TScreenEvents& events_;
    const MessageWindow window_;
    int nextConnID_ = std::numeric_limits<int>::max(); ///< counts down, away from the live ones
    std::map<TGPID, TReadCache> jobs_;
    TReadCache* current_ = &jobs_[0];
};

} // namespace qx5
