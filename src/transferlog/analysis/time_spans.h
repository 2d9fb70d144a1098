#pragma once

#include "common/oplog/gpid.h"
#include "platform/date_time.h"
#include "platform/text_match.h"

#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qx5::analysis {

enum class TTSIType { tsiDay, tsiWeek, tsiMonth };

/// A day, week or month of the jobs tree. A day owns the id of its collecting job, which takes the lines that carry
/// no process id.
class TTimeSpanItem {
public:
    TTimeSpanItem(TTSIType type, const TTimeSpanItem* parent, DateTime start, DateTime end, std::string caption,
                  TGPID miscJobId);

    TTSIType Typ() const { return type_; }
    DateTime StartDate() const { return start_; }
    DateTime EndDate() const { return end_; }
    const std::string& Caption() const { return caption_; }
    TGPID MiscJobID() const { return miscJobId_; }
    const TTimeSpanItem* Parent() const { return parent_; }
    const std::vector<std::unique_ptr<TTimeSpanItem>>& Children() const { return children_; }
    bool Contains(DateTime moment) const { return start_ <= moment && moment <= end_; }

private:
    friend class TTimeSpanList;
    TTSIType type_;
    const TTimeSpanItem* parent_;
    DateTime start_;
    DateTime end_;
    std::string caption_;
    TGPID miscJobId_;
    std::vector<std::unique_ptr<TTimeSpanItem>> children_;
};

/// The spans that group the loaded jobs, classified against the day on which each is made: the last week by day,
/// the last month by week, older dates by month. Spans live until `Clear`.
class TTimeSpanList {
public:
    /// The day that holds `date`, made when missing (with its week or month).
    const TTimeSpanItem& GetTimeSpanItem(DateTime date);
    TGPID GetMiscJobID(DateTime date) { return GetTimeSpanItem(date).MiscJobID(); }
    void Clear();

    /// The top-level spans in order of creation. Spans are never removed but by `Clear`, so the pointers stay valid.
    std::vector<const TTimeSpanItem*> TopLevel() const;

private:
    std::unique_ptr<TTimeSpanItem> NewTopLevel(DateTime day);
    std::unique_ptr<TTimeSpanItem> NewDay(const TTimeSpanItem* parent, DateTime day, std::string caption);

    mutable std::shared_mutex sync_;
    std::vector<std::unique_ptr<TTimeSpanItem>> list_;
    TGPID lastMiscId_ = 0;
};

/// The long and the short name of a day of the week, 1 for Monday to 7 for Sunday.
std::string LongDayName(int isoWeekday);
std::string ShortDayName(int isoWeekday);
std::string MonthName(int month);

/// Which process ids handled a source file, by its name and by its bare file name, whatever their case.
class TSource2GPID {
public:
    void AddGPIDSource(TGPID gpid, const std::string& source);
    TGPIDChain GPIDForSource(const std::string& source) const;
    /// The names as they were first added, for completion.
    std::vector<std::string> Names() const;
    void Clear();

private:
    /// Adds the id to the name; `kept` is the name where the list keeps it already, when it does.
    std::string_view Add(std::string_view name, TGPID gpid, std::string_view kept = {});
    /// The name copied into the list's blocks.
    std::string_view Keep(std::string_view name);

    mutable std::mutex sync_;
    /// The ids of one name: nearly always one, which needs no list of its own.
    struct Ids {
        TGPID first = 0;
        std::unique_ptr<std::vector<TGPID>> more;
    };
    /// By the name as it was first added; a protocol names some hundred thousand files, each by its path and by its
    /// bare name, which is the end of the path and kept with it.
    std::map<std::string_view, Ids, CaseBlindLess> names_;
    /// The names' bytes, in blocks that never move.
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t blockUsed_ = 0;
    std::size_t blockSize_ = 0;
};

} // namespace qx5::analysis
