#pragma once

#include "foundation/db/data_base.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qx5 {

inline constexpr std::string_view kBatchTable = "$DBASE$\\Batches.dbf";

/// What starts a partner script: files for the partner, new files from it, or the clock.
enum class TBatchType { btSendingBatch, btReceivingBatch, btTimerBatch };

/// Option flags of a script, by their position in the FLAGS string.
enum class TBatchFlag { LogConsole = 1, ExclusiveExec = 2 };

/// The schedule string of a timer script: first and last weekday (0 Monday .. 6 Sunday), the daily window in hours and
/// the mode. Missing or malformed positions read as their defaults; writing pads the string so the position exists.
namespace batch_schedule {
int FromDay(std::string_view timeFrame);
int ToDay(std::string_view timeFrame);
int FromHour(std::string_view timeFrame);
int ToHour(std::string_view timeFrame);
bool OnceADay(std::string_view timeFrame);
void SetFromDay(std::string& timeFrame, int day);
void SetToDay(std::string& timeFrame, int day);
/// Clamped to 0..24 and written with two digits.
void SetFromHour(std::string& timeFrame, int hour);
void SetToHour(std::string& timeFrame, int hour);
void SetOnceADay(std::string& timeFrame, bool once);

/// Every character other than "T" and "F" becomes "F", and the string is filled up with "F" to ten.
std::string NormalisedFlags(std::string_view flags);
bool GetFlag(std::string_view flags, TBatchFlag flag);
void SetFlag(std::string& flags, TBatchFlag flag, bool on);
} // namespace batch_schedule

/// The partner scripts. Each cursor keeps its own record; others see changes through the edit count.
class TBatchManager : public TDataBase {
public:
    explicit TBatchManager(DBMode mode = DBMode::Read);

    /// Creates the table when it is missing; throws what the file database throws.
    static void NewDatabase();
    static bool DBExists();

    /// Makes the script with exactly this key current.
    bool SetBatch(std::string_view keyCode);
    /// The names of the scripts of one kind, in table order.
    std::vector<std::string> NamesAsStrings(TBatchType type);
    /// Makes the index-th script of that kind current, in the order of `NamesAsStrings`.
    bool ReadSetByType(TBatchType type, std::size_t index);

    std::string GetKeyCode() const;
    std::string GetName() const;
    void SetName(std::string_view name);
    bool GetActive() const;
    void SetActive(bool active);
    TBatchType GetType() const;
    void SetType(TBatchType type);
    /// The script text, lines separated by CR LF.
    std::string GetScript() const;
    void SetScript(std::string_view script);
    std::string GetParams() const;
    void SetParams(std::string_view text);

    bool GetExecuteOnce() const;
    void SetExecuteOnce(bool once);
    /// Once-a-day mode only: the execution time as minutes after midnight; 0 in interval mode or when invalid.
    int GetExecuteTime() const;
    void SetExecuteTime(int hour, int minute);
    /// Minutes; 1440 in once-a-day mode.
    int GetTimerInterval() const;
    void SetTimerInterval(int minutes);
    int GetFromDate() const;
    int GetToDate() const;
    void SetFromDate(int day);
    void SetToDate(int day);
    int GetFromTime() const;
    int GetToTime() const;
    void SetFromTime(int hour);
    void SetToTime(int hour);
    bool GetLogConsole() const;
    void SetLogConsole(bool on);
    bool GetExclusiveExec() const;
    void SetExclusiveExec(bool on);

protected:
    enum Column { KEYCODE, NAME, ACTIVE, TYPE, BATCH, PARAMS, TIMER, TIMEFRAM, FLAGS };

    std::string TimeFrame() const;
    void SetTimeFrame(const std::string& timeFrame);

private:
    struct NameCache {
        std::int64_t editCount = -1;
        std::vector<std::string> names;
        std::vector<RecNo> records;
    };
    NameCache& Cache(TBatchType type);

    NameCache caches_[3];
};

/// The script table opened for editing, with the counter of new keys "BT1", "BT2" and so on.
class TEditBatches : public TBatchManager {
public:
    TEditBatches();

    /// Starts a record with the next key and the schedule of every day, all day, in interval mode.
    void NewBatch();
    void SaveBatch() { SaveSet(); }
    void RemoveCurrentBatch();

private:
    std::int32_t counter_ = 0;
};

/// The highest number after the prefix among these keys; keys whose rest is no number are ignored.
std::int32_t HighestKeyNumber(const std::vector<std::string>& keys, std::string_view prefix);

} // namespace qx5
