/*
 * Compares a trailer with the header that opened its level and turns each disagreement into a
 * translated warning. The optional header is the shared state: set while a level is open, and
 * empty after either function returns. `refusal` is left untouched here.
 */
#include "edi/model/envelope_findings.h"

#include "foundation/numbers.h"
#include "platform/format.h"

namespace qx5 {
namespace {

/// A count as the trailer gives it; none when it is no number.
std::optional<std::int64_t> CountOf(AnsiView text) {
    // No number gives no count, which differs from every counted value, so a trailer count of
    // "abc" is reported even against 0.
    return IsValidIntStr(text) ? TryStrToInt64(text) : std::nullopt;
}

} // namespace

void CloseEnvelope(EnvelopeFindings& findings, std::optional<OpenEnvelope>& header, const EnvelopeTrailer& trailer) {
    auto& warnings = findings.warnings;
    if (!header) {
        warnings.push_back(Format(TrEdi("Segment \"%s\" closes no %s."), trailer.tag, TrEdi(trailer.what)) +
                           std::string(trailer.place));
        return;
    }
    if (CountOf(trailer.count) != header->count)
        warnings.push_back(Format(TrEdi("Segment \"%s\" counts %s, but the %s holds %d."), trailer.tag, trailer.count,
                                  TrEdi(trailer.what), header->count) +
                           std::string(trailer.place));
    // Tested apart from the count, so one trailer can give two warnings.
    if (trailer.reference != header->reference)
        warnings.push_back(Format(TrEdi("Segment \"%s\" names the reference \"%s\", but the %s began with \"%s\"%s."),
                                  trailer.tag, trailer.reference, TrEdi(trailer.what), header->reference,
                                  header->place) +
                           std::string(trailer.place));
    // Closed even after a mismatch; a second trailer would then be reported as closing nothing.
    header.reset();
}

void ReportUnclosed(EnvelopeFindings& findings, std::optional<OpenEnvelope>& header, const char* trailer) {
    if (header)
        findings.warnings.push_back(Format(TrEdi("The segment \"%s\" that closes \"%s\"%s is missing."), trailer,
                                           header->reference, header->place));
    header.reset();
}

} // namespace qx5
