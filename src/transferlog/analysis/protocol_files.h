#pragma once

#include "platform/date_time.h"
#include "platform/path.h"

#include <optional>
#include <string>
#include <vector>

namespace qx5::analysis {

/// The first line of a protocol file (of its text, for an archive) and the last line of a plain one.
std::string ReadFirstLine(const Path& file);
std::string ReadLastLine(const Path& file);
/// The time of a protocol line; none when it has no readable one.
std::optional<DateTime> LineTimeStamp(std::string_view line);

/// A protocol archive with the span that it covers.
struct TBackupItem {
    DateTime startDate;
    DateTime endDate; ///< zero for archives, whose end is not read
    Path fileName;
    bool loaded = false;
};

/// The archives below `folder` whose names begin with `prefix`, newest first. Unreadable ones are left out.
std::vector<TBackupItem> ListBackups(const Path& folder, std::string_view prefix);

/// Which file covers `date`: none when no file does; a backup, or the current protocol (a null backup pointer).
struct TProtocolForDate {
    const TBackupItem* backup = nullptr;
};
std::optional<TProtocolForDate> FindProtocolForDate(DateTime date, DateTime currentStart,
                                                    const std::vector<TBackupItem>& backups);

/// The options of a command line: each begins with "-", a blank outside double quotes ends it.
std::vector<std::string> SplitAnalyserOptions(std::string_view text);
/// The program's arguments as one text that `SplitAnalyserOptions` takes apart again.
std::string AnalyserOptionsText(const std::vector<std::string>& arguments);

} // namespace qx5::analysis
