/*
 * Logs what readers find in a message's structure, and words the places where they find it. A live
 * `StructureReportScope` registers itself for its thread, and the static functions then add its
 * file name and turn places in a copy into places in the received file. After `ReadEnded()` the
 * scope silences reports and places, so a reader calls it only behind its last report.
 */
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

// Sets null rather than an earlier scope, which is why scopes cannot nest.
StructureReportScope::~StructureReportScope() {
    current = nullptr;
}

std::string StructureReportScope::PlaceOf(std::int64_t offset, std::int64_t unit, PlaceForm form) {
    rows_.MoveTo(received_.data(), received_.size(),
                 static_cast<std::size_t>(std::clamp<std::int64_t>(offset, 0, std::ssize(received_))));
    return form(rows_.Row(), rows_.Col(), unit);
}

// With `copyStart` 100 and `fileStart` 5000, offset 130 becomes 5030, and offset 40, in front of
// the message, becomes 5000.
std::int64_t StructureReports::Offset(std::int64_t offset) {
    if (!current || !current->origin_)
        return offset;
    const CopyOrigin& origin = *current->origin_;
    // A place in the copied service segments is given as the message's start.
    return origin.fileStart + std::max<std::int64_t>(offset - origin.copyStart, 0);
}

std::string StructureReports::PlaceIn(std::int64_t offset, std::int64_t unit, const std::string& ownPlace,
                                      PlaceForm form) {
    if (!current)
        return ownPlace;
    if (current->hasRead_)
        return {};
    std::int64_t inFile = unit;
    // Units count from 1. With 2 segments in front in the copy and 40 in the file, unit 5 becomes
    // 43, and units 1 to 3 all become 41, the message's first.
    if (const auto& origin = current->origin_)
        inFile = origin->fileSegments + std::max<std::int64_t>(unit - origin->copySegments, 1);
    return current->PlaceOf(Offset(offset), inFile, form);
}

std::string StructureReports::Place(std::int64_t offset, std::int64_t segment, const std::string& ownPlace) {
    return PlaceIn(offset, segment, ownPlace, &SegmentPlace);
}

std::string StructureReports::RecordPlaceAt(std::int64_t offset, std::int64_t record, const std::string& ownPlace) {
    return PlaceIn(offset, record, ownPlace, &RecordPlace);
}

void StructureReports::Report(TSWMessageType type, std::string_view text) {
    std::string line(text);
    MessageExtra extra;
    if (current) {
        // Returns before the flag is set, so errors of later reads do not change `FoundBroken()`
        // either.
        if (current->hasRead_)
            return;
        current->foundBroken_ |= type == TSWMessageType::smtError;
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

void StructureReports::ReportOutsideArrival(TSWMessageType type, std::string_view text) {
    if (!current)
        Report(type, text);
}

// Throws even when the scope keeps the log quiet, so a damaged message still stops its reader. The
// exception carries the bare text, without the file name.
void StructureReports::Raise(std::string_view text) {
    Report(TSWMessageType::smtError, text);
    throw ESysWatchException(std::string(text));
}

void StructureReports::Throw(std::string_view text) {
    if (current)
        Raise(text);
    throw Exception(std::string(text));
}

bool StructureReports::ReportedBroken() {
    return current && current->foundBroken_;
}

void StructureReports::ReadEnded() {
    if (current)
        current->hasRead_ = true;
}

} // namespace qx5
