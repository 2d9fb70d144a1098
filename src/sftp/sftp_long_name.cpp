/*
 * Builds one directory line in the fixed columns of "ls -l", with made-up rights, link count and
 * group, since only user, size, time and name are given.
 */
#include "sftp/sftp_long_name.h"

#include "platform/format.h"

#include <array>

namespace qx5 {
namespace {

constexpr std::array<std::string_view, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// With today 15 March 2024 the limit is 15 September 2023: that day is inside, the 14th is not.
// Future dates count as inside.
bool IsIn6MonthWindow(DateTimeParts date, DateTimeParts today) {
    const int limitMonth = today.month > 6 ? today.month - 6 : today.month + 6;
    const int limitYear = today.month > 6 ? today.year : today.year - 1;
    if (date.year != limitYear)
        return date.year > limitYear;
    return date.month > limitMonth || (date.month == limitMonth && date.day >= today.day);
}

} // namespace

std::string SftpLongName(std::string_view user, std::int64_t size, DateTime time, std::string_view name,
                         DateTime today) {
    std::string owner(user.substr(0, 8));
    owner.resize(8, ' ');
    const DateTimeParts when = time.Parts();
    // Both forms are six characters wide, so the name starts in the same column either way.
    std::string stamp = IsIn6MonthWindow(when, today.Parts()) ? Format("%02d:%02d ", when.hour, when.minute)
                                                              : Format(" %04d ", when.year);
    return Format("-rw-r--r--   1 %s ediusers%8d %s %2d %s%s", owner, size, kMonths.at(when.month - 1), when.day, stamp,
                  name);
}

} // namespace qx5
