/*
 * Opens the CAPI driver library once and keeps a decoded profile for each controller, so that
 * later questions are answered from memory. Both constructors lead a loaded library through the
 * same probe: is CAPI installed, how many controllers are there, what does each offer. A probe
 * that stops early leaves the profile list empty, which is what counts as unavailable, and a
 * sentence for the operator.
 */
#include "oftp/capi/capi_info.h"

#include "common/errors/network_errors.h"
#include "platform/format.h"
#include "platform/services.h"

namespace qx5::oftp {

namespace {

// Low byte first: 01 00 00 80 gives 0x80000001. The top byte is widened before its shift, since as
// an int it could reach the sign bit.
std::uint32_t Dword(const CapiProfileBytes& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

/// B2 protocol 8: ISO 7776 (X.75 SLP) with V.42bis compression.
constexpr std::uint32_t kV42bisBit = 1u << 8;

} // namespace

TCapiProfile ReadCapiProfile(const CapiProfileBytes& bytes) {
    return {.numControllers = static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8),
            .numBChannels = static_cast<std::uint16_t>(bytes[2] | bytes[3] << 8),
            .globalOptions = Dword(bytes, 4),
            .b1Protocols = Dword(bytes, 8),
            .b2Protocols = Dword(bytes, 12),
            .b3Protocols = Dword(bytes, 16)};
}

TCapiInfo::TCapiInfo() {
    std::string why;
    library_ = CapiLibrary::Open(why);
    if (!library_)
        reason_ = Format(Tr("The CAPI 2.0 library could not be loaded: %s"), why);
    else
        ReadProfiles();
}

TCapiInfo::TCapiInfo(std::unique_ptr<CapiLibrary> library, std::string missingReason)
    : library_(std::move(library)), reason_(std::move(missingReason)) {
    if (library_)
        ReadProfiles();
    else if (reason_.empty())
        reason_ = Tr("The CAPI 2.0 library could not be loaded.");
}

TCapiInfo::~TCapiInfo() = default;

void TCapiInfo::ReadProfiles() {
    if (const CapiResult installed = library_->IsInstalled(); installed != 0) {
        reason_ = Format(Tr("CAPI 2.0 is not ready: %s"), CAPIErrorToString(static_cast<int>(installed)));
        return;
    }
    CapiProfileBytes bytes{};
    if (const CapiResult result = library_->GetProfile(0, bytes); result != 0) {
        reason_ = Format(Tr("CAPI 2.0 is not ready: %s"), CAPIErrorToString(static_cast<int>(result)));
        return;
    }
    // Profile 0 is asked for the number of controllers only; what each offers comes from its own
    // profile.
    const int controllers = ReadCapiProfile(bytes).numControllers;
    for (int i = 1; i <= controllers; ++i) {
        bytes = {};
        const bool read = library_->GetProfile(static_cast<unsigned>(i), bytes) == 0;
        // An unreadable controller still takes its place, with an empty profile: if 2 of 3 fails,
        // index 2 is still controller 3.
        profiles_.push_back(read ? ReadCapiProfile(bytes) : TCapiProfile{});
        if (read)
            maxChannel_ += profiles_.back().numBChannels;
    }
    if (controllers == 0)
        reason_ = Tr("CAPI 2.0 reports no ISDN controller.");
}

TCapiProfile TCapiInfo::GetProfile(int i) const {
    if (i < 1 || i > MaxController())
        return {};
    return profiles_[static_cast<std::size_t>(i - 1)];
}

// A controller out of range gets the empty profile, whose clear bits answer false.
bool TCapiInfo::GetV42bis(int i) const {
    return i == 0 || (GetProfile(i).b2Protocols & kV42bisBit) != 0;
}

// With two controllers, 0 and 3 both become 1. The answer is also 1 when there are none.
int TCapiInfo::VerifySelectedController(int controller) const {
    return controller < 1 || controller > MaxController() ? 1 : controller;
}

TCapiInfo& CapiInfo() {
    return Service<TCapiInfo>();
}

} // namespace qx5::oftp
