#include "foundation/dos_time.h"

namespace qx5 {
namespace {

constexpr int kFirstYear = 1980;
constexpr int kLastYear = kFirstYear + 127;

} // namespace

std::int32_t ToDosTime(SystemTime time) {
    const DateTimeParts parts = DateTime::FromSystem(time).Parts();
    if (parts.year < kFirstYear || parts.year > kLastYear)
        return 0;
    return (parts.year - kFirstYear) << 25 | parts.month << 21 | parts.day << 16 | parts.hour << 11 |
           parts.minute << 5 | parts.second / 2;
}

std::optional<SystemTime> FromDosTime(std::int32_t packed) {
    const auto bits = [&](int first, int count) { return (packed >> first) & ((1 << count) - 1); };
    const auto time = DateTime::TryFrom(
        {kFirstYear + bits(25, 7), bits(21, 4), bits(16, 5), bits(11, 5), bits(5, 6), bits(0, 5) * 2});
    return time ? std::optional(time->ToSystem()) : std::nullopt;
}

} // namespace qx5
