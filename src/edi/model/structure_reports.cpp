#include "edi/model/structure_reports.h"

#include "platform/format.h"

#include <algorithm>

namespace qx5 {
namespace {

thread_local StructureReportScope* current = nullptr;

/// Counts as the EDIFACT scanner does: CR LF, a lone CR and a lone LF each end a row.
std::string RowAndColumn(BytesView text, std::int64_t offset) {
    const auto end = static_cast<std::size_t>(std::clamp<std::int64_t>(offset, 0, std::ssize(text)));
    std::int64_t row = 1;
    std::size_t rowStart = 0;
    for (std::size_t i = 0; i < end; ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
            ++row;
            rowStart = i + 1;
        } else if (text[i] == '\r') {
            rowStart = i + 1;
        }
    return Format(TrEdi(" (row %d, col %d)"), row, static_cast<std::int64_t>(end - rowStart) + 1);
}

} // namespace

StructureReportScope::StructureReportScope(std::string fileName, BytesView received, std::optional<CopyOrigin> origin,
                                           std::string extra)
    : fileName_(std::move(fileName)), received_(received), origin_(origin), extra_(std::move(extra)) {
    current = this;
}

StructureReportScope::~StructureReportScope() {
    current = nullptr;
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
    return RowAndColumn(current->received_, Offset(offset));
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
