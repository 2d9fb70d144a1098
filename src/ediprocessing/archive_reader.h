#pragma once

#include "ediprocessing/message_list.h"

#include <functional>
#include <stop_token>
#include <thread>

namespace qx5 {

/// A month of an archive as the index over the first six characters of SRCDATE ("YYYYMM") lists it.
struct ArchiveMonth {
    AnsiString value; ///< as listed
    int month = 0;    ///< 1 to 12; 0 when the text is no month
};

/// A year of an archive with its months, newest first.
struct ArchiveYear {
    AnsiString text; ///< the first four characters of its values
    int year = 0;    ///< 0 when the text is no whole number
    std::vector<ArchiveMonth> months;
};

/// Groups the distinct "YYYYMM" values of an archive, ascending as the index lists them, into years and months,
/// both newest first.
std::vector<ArchiveYear> GroupArchiveMonths(const std::vector<AnsiString>& values);

/// The years and months of an archive table, from the index over SRCDATE rather than a scan. Throws when the table
/// cannot be read.
std::vector<ArchiveYear> ArchiveYears(const Path& table);

/// The rotated archives that are whole (table and data file), by ascending index.
std::vector<int> BackupArchives(const TMessageArchive& archive);

/// Loads one month of an archive into a list, off the main thread, walking only that month's records through the
/// index over SRCDATE. Every entry it adds reaches the screens through the list's change queue.
class TReadArchiveThread {
public:
    /// `onTerminated` is called on the reader's thread when it ends, however it ends.
    TReadArchiveThread(TMessageArchive& archive, TMessageList& archiveMsgList, int dbIndex, int year, int month,
                       std::function<void()> onTerminated);
    /// Stops the reader and waits for it.
    ~TReadArchiveThread();
    TReadArchiveThread(const TReadArchiveThread&) = delete;
    TReadArchiveThread& operator=(const TReadArchiveThread&) = delete;

    void Start();
    /// Asks the reader to stop after the record it reads, and waits until it has ended. Raises nothing.
    void Stop() noexcept;

    int DBIndex() const { return dbIndex_; }
    int Year() const { return year_; }
    int Month() const { return month_; }

private:
    void Execute(const std::stop_token& stop);

    TMessageArchive& archive_;
    TMessageList& list_;
    int dbIndex_;
    int year_;
    int month_;
    std::function<void()> onTerminated_;
    std::jthread thread_;
};

} // namespace qx5
