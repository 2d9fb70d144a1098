#pragma once

#include "common/oplog/sys_watch.h"
#include "edi/model/data_place.h"
#include "platform/stream.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qx5 {

/// " (row r, col c, segment s)" or " (row r, col c, record n)".
using PlaceForm = std::string (*)(std::int64_t row, std::int64_t col, std::int64_t unit);

/// Where the message of a split copy stands in the file it was cut from. In front of `copyStart` the copy holds
/// the service segments that enclose the message in the file.
struct CopyOrigin {
    std::int64_t copyStart = 0;
    std::int64_t fileStart = 0;
    std::int64_t copySegments = 0; ///< the segments in front of the message in the copy
    std::int64_t fileSegments = 0; ///< the segments in front of the message in the file
};

/// A received message whose structure is read at its arrival. While the scope lives, what readers of the message on
/// this thread find in its structure is reported once: the first whole read reports it, naming the file and the place
/// in the received file, and later reads (printing, export, conversion) keep quiet about it. Scopes do not nest.
class StructureReportScope {
public:
    /// `received` is the file as it arrived and must outlive the scope; `origin` is the message's place in it,
    /// none when the message is the whole file.
    StructureReportScope(std::string fileName, BytesView received, std::optional<CopyOrigin> origin, std::string extra);
    ~StructureReportScope();
    StructureReportScope(const StructureReportScope&) = delete;
    StructureReportScope& operator=(const StructureReportScope&) = delete;

    /// Whether a reader has read the message whole.
    bool HasRead() const { return hasRead_; }
    /// Whether an error in the message's structure has been reported.
    bool FoundBroken() const { return foundBroken_; }

private:
    friend class StructureReports;

    std::string PlaceOf(std::int64_t offset, std::int64_t unit, PlaceForm form);

    std::string fileName_;
    BytesView received_;
    std::optional<CopyOrigin> origin_;
    std::string extra_;
    bool hasRead_ = false;
    bool foundBroken_ = false;
    RowCounter rows_;
};

/// What readers of message structure use to report what they find. Outside a scope they log as they always did,
/// with the places they give themselves.
class StructureReports {
public:
    /// The offset in the received file for an offset in the data being read.
    static std::int64_t Offset(std::int64_t offset);
    /// " (row r, col c, segment s)" of the offset and the segment number in the received file, or `ownPlace`
    /// outside a scope; empty once the message has been read.
    static std::string Place(std::int64_t offset, std::int64_t segment, const std::string& ownPlace);
    /// The same for fixed records: " (row r, col c, record n)", the record counted in the file.
    static std::string RecordPlaceAt(std::int64_t offset, std::int64_t record, const std::string& ownPlace);
    static void Report(TSWMessageType type, std::string_view text);
    /// What the arrival's envelope check reports already: logged only outside a scope.
    static void ReportOutsideArrival(TSWMessageType type, std::string_view text);
    /// Logs the error unless it has been reported, and throws `ESysWatchException`.
    [[noreturn]] static void Raise(std::string_view text);
    /// In a scope as `Raise`; outside one, throws `Exception` for the caller to report.
    [[noreturn]] static void Throw(std::string_view text);
    /// A reader has read the message whole: what it found is all there is to report.
    static void ReadEnded();
    /// Whether the received message being read has had an error in its structure reported, so that a reader that
    /// fails on it need only say what it did not do.
    static bool ReportedBroken();

private:
    static std::string PlaceIn(std::int64_t offset, std::int64_t unit, const std::string& ownPlace, PlaceForm form);
};

} // namespace qx5
