/*
 * Groups dates into days, weeks and months, and separately indexes source file names by the
 * process ids that handled them. A date lookup first searches under a shared lock and makes the
 * missing day only under the exclusive one, either inside a span that covers it or as a new
 * top-level span sized by its age. The file index stores names as views into its own character
 * blocks, so a path and its bare name can share the same bytes. Both collections hand out or hold
 * pointers that stay good until their `Clear`.
 */
#include "transferlog/analysis/time_spans.h"

#include "foundation/dates.h"
#include "foundation/text.h"
#include "platform/clock.h"
#include "platform/format.h"

#include <algorithm>
#include <chrono>

namespace qx5::analysis {
namespace {

using namespace std::chrono_literals;
using Days = std::chrono::duration<double, std::ratio<86400>>;

constexpr auto kOneDay = Milliseconds(24h);
// 23:59:59.999. Spans include both their ends, so a span must stop one millisecond before the next
// one starts.
constexpr auto kEndOfDay = kOneDay - 1ms;

std::string DayText(DateTime day) {
    return DateTimeToStrFmt(Tr("MM/DD/YYYY"), day);
}

DateTime Monday(DateTime day) {
    // The ISO weekday runs from 1 to 7, so a Thursday (4) goes back three days and a Monday none.
    return day.Date() - kOneDay * (day.IsoWeekday() - 1);
}

DateTime FirstOfMonth(DateTime day) {
    const DateTimeParts parts = day.Parts();
    return DateTime::From({parts.year, parts.month, 1});
}

} // namespace

std::string LongDayName(int isoWeekday) {
    static constexpr const char* kNames[] = {TrNoop("Monday"),   TrNoop("Tuesday"), TrNoop("Wednesday"),
                                             TrNoop("Thursday"), TrNoop("Friday"),  TrNoop("Saturday"),
                                             TrNoop("Sunday")};
    // `TrNoop` only marks the names; they are translated here, on each call. The weekday must be
    // at least 1, since 0 would give the index -1, while 8 wraps round to Monday.
    return Tr(kNames[(isoWeekday - 1) % 7]);
}

std::string ShortDayName(int isoWeekday) {
    static constexpr const char* kNames[] = {TrNoop("Mo"), TrNoop("Tu"), TrNoop("We"), TrNoop("Th"),
                                             TrNoop("Fr"), TrNoop("Sa"), TrNoop("Su")};
    return Tr(kNames[(isoWeekday - 1) % 7]);
}

std::string MonthName(int month) {
    return month >= 1 && month <= 12 ? GetMonthName(month) : TrCommon("Invalid month value");
}

TTimeSpanItem::TTimeSpanItem(TTSIType type, const TTimeSpanItem* parent, DateTime start, DateTime end,
                             std::string caption, TGPID miscJobId)
    : type_(type), parent_(parent), start_(start), end_(end), caption_(std::move(caption)), miscJobId_(miscJobId) {}

const TTimeSpanItem& TTimeSpanList::GetTimeSpanItem(DateTime date) {
    // Every time of a day is looked up by its noon, which lies clear of the span bounds at
    // midnight. The age limits in `NewTopLevel` count on noon too.
    const DateTime day = date.Date() + 12h;
    // Must be called with `sync_` held, shared or exclusive. A span that covers the day but lacks
    // it as a child does not end the search: spans are classified on the day they are made, so a
    // week made later can cover a day that already stands at the top level.
    const auto findDay = [&]() -> const TTimeSpanItem* {
        for (const auto& top : list_)
            if (top->Contains(day)) {
                if (top->type_ == TTSIType::tsiDay)
                    return top.get();
                for (const auto& child : top->children_)
                    if (child->Contains(day))
                        return child.get();
            }
        return nullptr;
    };
    {
        const std::shared_lock lock(sync_);
        if (const TTimeSpanItem* found = findDay())
            return *found;
    }
    // A shared lock cannot be turned into an exclusive one, so it is released first. Another
    // thread may make the day in that gap; without the second search the day would exist twice,
    // with two collecting jobs.
    const std::unique_lock lock(sync_);
    if (const TTimeSpanItem* found = findDay()) // made while the lock was free
        return *found;
    // A week or month that covers the day takes it in, even if the day's age would now call for
    // another kind of span. The span cannot be a day itself, as `findDay` would have returned it.
    for (const auto& top : list_)
        if (top->Contains(day)) {
            top->children_.push_back(
                NewDay(top.get(), day, Format("%s %s", ShortDayName(day.IsoWeekday()), DayText(day))));
            // The items are held by pointer, so this reference survives later growth of the
            // vector.
            return *top->children_.back();
        }
    list_.push_back(NewTopLevel(day));
    const TTimeSpanItem& top = *list_.back();
    // A new week or month comes with exactly one child, the day asked for.
    return top.type_ == TTSIType::tsiDay ? top : *top.children_.back();
}

// Needs the exclusive lock, as it changes `lastMiscId_`. The ids count down from -1, which keeps
// them below zero.
std::unique_ptr<TTimeSpanItem> TTimeSpanList::NewDay(const TTimeSpanItem* parent, DateTime day, std::string caption) {
    return std::make_unique<TTimeSpanItem>(TTSIType::tsiDay, parent, day.Date(), day.Date() + kEndOfDay,
                                           std::move(caption), --lastMiscId_);
}

std::unique_ptr<TTimeSpanItem> TTimeSpanList::NewTopLevel(DateTime day) {
    const DateTime today = Now().Date();
    // Midnight today minus noon of the day: today gives -0.5, yesterday 0.5, seven days ago 6.5
    // (still a day) and eight days ago 7.5 (a week). Thirty days ago gives 29.5 and is the last to
    // get a week. Future dates are negative and get a day of their own.
    const double apart = std::chrono::duration_cast<Days>(today - day).count();
    if (apart < 7) {
        const std::string caption = day.Date() == today ? Format(Tr("Today %s"), DayText(day))
                                                        : Format("%s %s", LongDayName(day.IsoWeekday()), DayText(day));
        return NewDay(nullptr, day, caption);
    }
    std::unique_ptr<TTimeSpanItem> span;
    if (apart < 30.4375) {
        // The ISO week of the date, cut to the date's month.
        const DateTime monday = Monday(day);
        const DateTime start = std::max(monday, FirstOfMonth(day));
        const DateTime end = monday + kOneDay * 6 + kEndOfDay;
        // Counted from the Monday, not from the date: on Wednesday the 17th, Tuesday the 9th
        // belongs to Monday the 8th, and 9 / 7 gives 1 week. Dates that get here are at least
        // eight days old, so the result is never 0.
        const auto weeks = std::chrono::duration_cast<std::chrono::days>(today - monday).count() / 7;
        const std::string from = DateTimeToStrFmt(Tr("MM/DD"), start);
        const std::string to = DateTimeToStrFmt(Tr("MM/DD"), end);
        span = std::make_unique<TTimeSpanItem>(
            TTSIType::tsiWeek, nullptr, start, end,
            weeks == 1 ? Format(Tr("1 week ago (%s-%s)"), from, to)
                       : Format(Tr("%d weeks ago (%s-%s)"), static_cast<int>(weeks), from, to),
            --lastMiscId_);
    } else {
        const DateTime first = FirstOfMonth(day);
        // One millisecond before the next month starts, which is right for months of any length.
        const DateTime last = first.PlusMonths(1) - 1ms;
        span = std::make_unique<TTimeSpanItem>(
            TTSIType::tsiMonth, nullptr, first, last,
            Format("%s %s", MonthName(day.Parts().month), DateTimeToStrFmt("YYYY", day)), --lastMiscId_);
    }
    // The span has taken its own id before this, so in an empty list it gets -1 and its day -2.
    span->children_.push_back(NewDay(span.get(), day, Format("%s %s", ShortDayName(day.IsoWeekday()), DayText(day))));
    return span;
}

// Destroys the items, so references and pointers from `GetTimeSpanItem` and `TopLevel` must not be
// used afterwards. The ids start again at -1.
void TTimeSpanList::Clear() {
    const std::unique_lock lock(sync_);
    list_.clear();
    lastMiscId_ = 0;
}

std::vector<const TTimeSpanItem*> TTimeSpanList::TopLevel() const {
    const std::shared_lock lock(sync_);
    std::vector<const TTimeSpanItem*> spans;
    for (const auto& span : list_)
        spans.push_back(span.get());
    return spans;
}

std::string_view TSource2GPID::Keep(std::string_view name) {
    constexpr std::size_t kBlock = 64 * 1024;
    // A name is never split: if the block has 6 bytes left and the name needs 10, the rest is
    // given up and a new block begun. A name longer than `kBlock` gets a block of its own size.
    if (blocks_.empty() || blockSize_ - blockUsed_ < name.size()) {
        blockSize_ = std::max(kBlock, name.size());
        // Growing `blocks_` moves only the pointers, not the characters, so views given out
        // earlier stay valid.
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(blockSize_));
        blockUsed_ = 0;
    }
    char* at = blocks_.back().get() + blockUsed_;
    std::ranges::copy(name, at);
    blockUsed_ += name.size();
    return {at, name.size()};
}

// Expects the lock to be held. `kept`, when given, must point into `blocks_` and hold the same
// text as `name`, because it becomes the map key without a copy.
std::string_view TSource2GPID::Add(std::string_view name, TGPID gpid, std::string_view kept) {
    const auto place = names_.lower_bound(name);
    // `lower_bound` gives the first name not less than this one, which is either the name itself
    // in some case or the place to insert it.
    if (place == names_.end() || !SameText(place->first, name)) {
        const std::string_view key = kept.empty() ? Keep(name) : kept;
        names_.emplace_hint(place, key, Ids{.first = gpid});
        return key;
    }
    Ids& ids = place->second;
    // The list is made only when a second id arrives. Ids are appended without a check for
    // repeats.
    if (!ids.more)
        ids.more = std::make_unique<std::vector<TGPID>>();
    ids.more->push_back(gpid);
    // The name as first added, which may differ in case from `name`; `AddGPIDSource` relies on
    // this.
    return place->first;
}

void TSource2GPID::AddGPIDSource(TGPID gpid, const std::string& source) {
    const std::lock_guard lock(sync_);
    const std::string_view path = Add(source, gpid);
    const std::size_t slash = source.find_last_of("\\/");
    // The source is its own bare name here, and adding it again would list the id twice.
    if (slash == std::string::npos)
        return;
    // The bare name as this path spells it: the path's end, unless the path was first added in another case.
    const std::string_view bare = std::string_view(source).substr(slash + 1);
    // For `C:\in\a.txt` the bare name is a view of the last five characters of the stored path. If
    // the path is stored in another case, an empty view makes `Add` copy the bare name, should it
    // be new.
    Add(bare, gpid, path == source ? path.substr(slash + 1) : std::string_view());
}

TGPIDChain TSource2GPID::GPIDForSource(const std::string& source) const {
    const std::lock_guard lock(sync_);
    const auto found = names_.find(std::string_view(source));
    if (found == names_.end())
        return {};
    // Ids come back in the order they were added; an unknown name gives an empty chain.
    TGPIDChain ids{found->second.first};
    if (found->second.more)
        ids.insert(ids.end(), found->second.more->begin(), found->second.more->end());
    return ids;
}

std::vector<std::string> TSource2GPID::Names() const {
    const std::lock_guard lock(sync_);
    std::vector<std::string> names;
    names.reserve(names_.size());
    for (const auto& entry : names_)
        names.emplace_back(entry.first);
    return names;
}

void TSource2GPID::Clear() {
    const std::lock_guard lock(sync_);
    // The keys are views into `blocks_`, so the names and the blocks must be dropped together.
    names_.clear();
    blocks_.clear();
    blockUsed_ = blockSize_ = 0;
}

} // namespace qx5::analysis
