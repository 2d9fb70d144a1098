#include "common/product/version.h"

#include "platform/format.h"

namespace qx5 {
namespace {

// A release changes this.
constexpr TPackageVersion kVersion{5, 0, 1};

} // namespace

std::string TPackageVersion::ToString() const {
    return Format("%d.%02d.%04d", major, minor, build);
}

TPackageVersion ProductVersion() {
    return kVersion;
}

} // namespace qx5
