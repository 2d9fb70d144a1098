#include "common/product/version.h"

#include "foundation/dates.h"
#include "platform/format.h"

namespace qx5 {
namespace {

// A release changes these two.
constexpr TPackageVersion kVersion{5, 0, 1};
constexpr DateTimeParts kReleaseDate{2026, 12, 26};

} // namespace

std::string TPackageVersion::ToString() const {
    return Format("%d.%02d.%04d", major, minor, build);
}

TPackageVersion ProductVersion() {
    return kVersion;
}

std::string rsVersionDate() {
    return DateToStr(DateTime::From(kReleaseDate));
}

} // namespace qx5
