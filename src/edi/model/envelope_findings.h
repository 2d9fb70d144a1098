#pragma once

#include "platform/ansi_string.h"
#include "platform/stream.h"

#include <cstdint>
#include <optional>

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

/// What a header segment opened: its control reference, where it stood, and what has been counted inside it since.
struct OpenEnvelope {
    AnsiString reference;
    std::string place;
    std::int64_t count = 0;
};

/// A trailer as read: its tag, the count and the reference it gives, the level it closes ("interchange", "group" …,
/// a text marked for translation) and the place where it stands.
struct EnvelopeTrailer {
    AnsiView tag;
    AnsiView count;
    AnsiView reference;
    const char* what;
    std::string_view place;
};

/// Judges a trailer against the header it closes and closes that level: a trailer without a header, a count or a
/// reference that disagrees is a warning.
void CloseEnvelope(EnvelopeFindings& findings, std::optional<OpenEnvelope>& header, const EnvelopeTrailer& trailer);
/// A level still open where it must be closed: its trailer `trailer` is missing.
void ReportUnclosed(EnvelopeFindings& findings, std::optional<OpenEnvelope>& header, const char* trailer);

/// Reads the whole stream from its start. The position is not kept.
using TMsgEnvelopeCheck = EnvelopeFindings (*)(Stream& stream);

} // namespace qx5
