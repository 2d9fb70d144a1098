#include "edi/model/structure_reports.h"

#include "platform/format.h"

#include <algorithm>

namespace qx5 {
namespace {

thread_local StructureReportScope* current = nullptr;

} // namespace

StructureReportScope::StructureReportScope(std::string fileName, BytesView received, std::optional<CopyOrigin> origin,
                                           std::string extra)
    : fileName_(std::move(fileName)), received_(received), origin_(origin), extra_(std::move(extra)) {
    current = this;
}

StructureReportScope::~StructureReportScope() {
    current = nullptr;
}

/// Counts as the EDIFACT scanner does: CR LF, a lone CR and a lone LF each end a row. Places are asked for in the
/// order of the data, so counting goes on from the last one.
std::string StructureReportScope::RowAndColumn(std::int64_t offset) {
    const auto end = static_cast<std::size_t>(std::clamp<std::int64_t>(offset, 0, std::ssize(received_)));
    if (end < counted_) {
        counted_ = 0;
        row_ = 1;
        rowStart_ = 0;
    }
    for (; counted_ < end; ++counted_) {
        const char c = received_[counted_];
        const bool pairsWithNext = c == '\r' && counted_ + 1 < received_.size() && received_[counted_ + 1] == '\n';
        if (c == '\n' || c == '\r') {
            row_ += pairsWithNext ? 0 : 1;
            rowStart_ = counted_ + 1;
        }
    }
    return Format(TrEdi(" (row %d, col %d)"), row_, static_cast<std::int64_t>(end - rowStart_) + 1);
}

std::int64_t StructureReports::Offset(std::int64_t offset) {
    if (!current || !current->origin_)
        return offset;
    const CopyOrigin& origin = *current->origin_;
    // A place in the copied service segments is given as the message's start.
    return origin.fileStart + std::max<std::int64_t>(offset - origin.copyStart, 0);
}

std::string StructureReports::Place(std::int64_t offset, const std::string& ownPlace) {
    if (!current)
        return ownPlace;
    if (current->hasRead_)
        return {};
    return current->RowAndColumn(Offset(offset));
}

void StructureReports::Report(TSWMessageType type, std::string_view text) {
    std::string line(text);
    MessageExtra extra;
    if (current) {
        if (current->hasRead_)
            return;
        line = Format(TrEdi("File \"%s\": %s"), current->fileName_, text);
        extra = current->extra_;
    }
    switch (type) {
    case TSWMessageType::smtHint: SysWatch().Hint(line, 0, extra); break;
    case TSWMessageType::smtWarning: SysWatch().Warning(line, 0, extra); break;
    case TSWMessageType::smtError: SysWatch().Error(line, 0, extra); break;
    default: SysWatch().Status(line, 0, extra); break;
    }
}

void StructureReports::Raise(std::string_view text) {
    Report(TSWMessageType::smtError, text);
    throw ESysWatchException(std::string(text));
}

void StructureReports::ReadEnded() {
    if (current)
        current->hasRead_ = true;
}

} // namespace qx5
