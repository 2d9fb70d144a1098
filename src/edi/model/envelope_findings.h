#pragma once

#include "platform/stream.h"

#include <string>
#include <vector>

namespace qx5 {

/// What the envelope of received data says about it. The standards define control counts and references in the
/// trailers of an interchange, a group and a message (ISO 9735-1, 5 and 7; X12.5, X12.6); a trailer that disagrees
/// with what it closes means that data was lost or added on the way.
struct EnvelopeFindings {
    std::vector<std::string> warnings; ///< each names its place in the data
    std::string refusal;               ///< why the data must not be processed; empty when it may be

    bool IsSound() const { return warnings.empty() && refusal.empty(); }
};

/// Reads the whole stream from its start. The position is not kept.
using TMsgEnvelopeCheck = EnvelopeFindings (*)(Stream& stream);

} // namespace qx5
