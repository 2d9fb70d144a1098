/*
 * Builds file names for received and sent files from a partner's pattern. Counter runs are filled
 * first, under a global lock, and each advances a stored counter; received names then get station
 * IDs, the time and finally the virtual file name.
 */
#include "oftp/files/file_name_patterns.h"

#include "common/global_lock.h"
#include "common/settings/settings.h"
#include "foundation/dates.h"
#include "foundation/text.h"
#include "platform/clock.h"
#include "platform/format.h"

#include <limits>

namespace qx5 {
namespace {

// Ten to the power of `digits`, the first value too wide for the run. From ten digits on that
// exceeds an `int`, so the maximum stands in.
int WrapValue(std::size_t digits) {
    if (digits >= 10)
        return std::numeric_limits<int>::max();
    int value = 1;
    while (digits-- > 0)
        value *= 10;
    return value;
}

// Fills the first run of `mark` only; without one the counter is not advanced. For "##" a last
// value of 98 gives 99, and 99 or a negative value gives 0. The caller must hold the lock.
void FillRun(std::string& pattern, char mark, const std::string& counterPath) {
    const std::size_t start = pattern.find(mark);
    if (start == std::string::npos)
        return;
    const std::size_t digits = std::min(pattern.find_first_not_of(mark, start), pattern.size()) - start;
    const int last = Settings().GetGlobalDef(counterPath, 0);
    const int next = last >= 0 && last < WrapValue(digits) - 1 ? last + 1 : 0;
    Settings().SetGlobalSetting(counterPath, next);
    pattern.replace(start, digits, FitString(std::to_string(next), static_cast<int>(digits), '0', TFitAlign::faRight));
}

std::string WithCounters(std::string_view pattern, const std::string& partnerCounter,
                         const std::string& globalCounter) {
    // Covers reading and storing both counters, so two threads coming through here cannot draw the
    // same number.
    const std::lock_guard lock(SafeGlobalResources());
    std::string name(pattern);
    FillRun(name, '#', partnerCounter);
    FillRun(name, '$', globalCounter);
    return name;
}

std::string CounterPath(std::string_view partner, std::string_view direction) {
    // "|" separates the parts of a settings path, so a partner "A|B" is filed as "A_B".
    return Format("Increments|%s|%s", ReplaceAll(partner, "|", "_"), direction);
}

std::string WithIdsAndTime(std::string name, const ReceivedFileNames& names) {
    if (!names.ownSFID.empty())
        name = ReplaceAll(name, "%o", Trim(names.ownSFID));
    if (!names.partnerSFID.empty())
        name = ReplaceAll(name, "%p", Trim(names.partnerSFID));
    // Taken once, so the seconds and the milliseconds belong to the same instant.
    const DateTime now = Now();
    return ReplaceAll(name, "%d", DateTimeToStrFmt("YYYYMMDDhhnnss", now) + Format("%03d", now.Parts().millisecond));
}

} // namespace

std::string ReceiveCounterPath(std::string_view partner) {
    return CounterPath(partner, "receive");
}

std::string GetPartnerReceiveFilename(std::string_view partner, std::string_view pattern,
                                      const ReceivedFileNames& names) {
    constexpr std::size_t kMaxTail = 255;
    const std::string name = WithIdsAndTime(
        WithCounters(pattern, ReceiveCounterPath(partner), std::string(kGlobalReceiveCounterPath)), names);
    // The virtual name goes in last, so a "#" or "%d" inside it stays literal. "IN_*.dat" with
    // ORDERS gives "IN_ORDERS.dat"; without a star the virtual name is not used.
    const std::size_t star = name.find('*');
    return star == std::string::npos ? name : name.substr(0, star) + names.virtName + name.substr(star + 1, kMaxTail);
}

// Only counters are filled here; "%" marks and "*" stay as they are.
std::string GetPartnerSendingFilename(std::string_view partner, std::string_view pattern) {
    return WithCounters(pattern, CounterPath(partner, "Sending"), "Increments|Global|Sending");
}

} // namespace qx5
