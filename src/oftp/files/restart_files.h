#pragma once

#include "common/oplog/gpid.h"
#include "platform/ansi_string.h"
#include "platform/path.h"
#include "platform/stream.h"

#include <optional>

// A reception that broke off is parked in its folder, so that the partner can resume it (RFC 5024, 4.3.3).
// A folder holds one parked file at most.

namespace qx5 {

/// What makes an offered file the same as a parked one: the fields of its SFID.
struct RestartIdentity {
    AnsiString name;
    AnsiString date;
    AnsiString time; ///< with the counter, where the level has one: "hhmmsscccc"

    bool operator==(const RestartIdentity&) const = default;
};

struct RestartRec {
    static constexpr std::int64_t kUnitSize = 1024;

    RestartIdentity id;
    Path dosName;             ///< the file's own name, in the folder where it is parked
    std::int64_t recSize = 0; ///< the record length; 0 when positions count units
    std::int64_t count = 0;   ///< the whole units or records that are there: the position to offer
    TGPID gpid = 0;           ///< of the reception

    bool RecordMode() const { return recSize > 0; }
    std::int64_t StepSize() const { return RecordMode() ? recSize : kUnitSize; }
    /// `count` in bytes.
    std::int64_t RePos() const { return count * StepSize(); }
};

struct BrokenReception {
    RestartIdentity id;
    Path file; ///< the name that it was to have
    TGPID gpid = 0;
    std::int64_t receivedBytes = 0;
    Path dataFile; ///< where its data are, if not under that name
};

/// Park a file whose positions count units, or records, in place of any earlier one. False when that fails.
bool PrepareFileForRestart(const BrokenReception& reception);
bool PrepareRecFileForRestart(const BrokenReception& reception, std::int64_t recordSize);

/// The file parked in `folder`. A short or inconsistent record, or one whose data are missing, counts as none.
std::optional<RestartRec> GetRestart(const Path& folder);

bool IsRestartFile(const RestartRec& record, const RestartIdentity& offered);

/// Takes the parked file back, under its own name or, when that is taken, one that ends in "~RESTART". `dosName` is
/// then the name that it got. False when there is nothing to resume.
[[nodiscard]] bool BeginRestartJob(RestartRec& record);
/// The same for a session that receives under a hidden name, `dataFile`, and publishes the file when it is whole.
[[nodiscard]] bool BeginRestartJob(const RestartRec& record, const Path& dataFile);

/// Deletes the part parked in `folder` when it is of the file `offered`, which no longer needs it: the file arrived
/// whole without it. True when it went.
bool DiscardRestart(const Path& folder, const RestartIdentity& offered);

/// Cuts the reopened file at the agreed position, and goes there. Throws for a position beyond what was parked.
void MoveToRestartPos(const RestartRec& record, Stream& file, std::int64_t position);

} // namespace qx5
