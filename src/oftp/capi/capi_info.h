#pragma once

#include "platform/system/capi_library.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qx5::oftp {

/// What a controller offers, from its CAPI profile (COMMON-ISDN-API 2.0, part I, 8.9).
struct TCapiProfile {
    std::uint16_t numControllers = 0;
    std::uint16_t numBChannels = 0;
    std::uint32_t globalOptions = 0;
    std::uint32_t b1Protocols = 0; ///< bit n: B1 protocol n is supported
    std::uint32_t b2Protocols = 0;
    std::uint32_t b3Protocols = 0;
};
TCapiProfile ReadCapiProfile(const CapiProfileBytes& bytes);

/// B2 protocols of the calls: ISO 7776 (X.75 SLP), and the same with V.42bis compression.
inline constexpr std::uint16_t kB2X75 = 0;
inline constexpr std::uint16_t kB2X75V42bis = 8;

/// The CAPI of this machine, as the program found it at start: the driver library and its controllers. Read-only
/// once made, so any thread may ask.
class TCapiInfo {
public:
    /// Loads the library (`CapiLibrary::Open`) and reads the profiles. Never throws: without the library or a
    /// controller, CAPI is not available and `UnavailableReason` says why.
    TCapiInfo();
    /// Over a library that is loaded already; null counts as missing.
    explicit TCapiInfo(std::unique_ptr<CapiLibrary> library, std::string missingReason = {});
    TCapiInfo(const TCapiInfo&) = delete;
    TCapiInfo& operator=(const TCapiInfo&) = delete;
    ~TCapiInfo();

    /// The library was loaded and reports at least one controller.
    bool cAvailable() const { return MaxController() > 0; }
    /// One sentence for the operator, when CAPI is not available.
    const std::string& UnavailableReason() const { return reason_; }
    /// Null when not loaded.
    const CapiLibrary* Library() const { return library_.get(); }

    int MaxController() const { return static_cast<int>(profiles_.size()); }
    /// The B channels of all controllers whose profile could be read.
    int MaxChannel() const { return maxChannel_; }
    /// Of controller `i`, 1-based; an empty profile for a controller that is not there.
    TCapiProfile GetProfile(int i) const;
    /// Whether controller `i` offers X.75 with V.42bis; controller 0 always does.
    bool GetV42bis(int i) const;
    /// A controller that is not there becomes 1.
    int VerifySelectedController(int controller) const;

private:
    void ReadProfiles();

    std::unique_ptr<CapiLibrary> library_;
    std::vector<TCapiProfile> profiles_; ///< controllers 1 .. n
    int maxChannel_ = 0;
    std::string reason_;
};

/// The one `TCapiInfo`, made when the program starts.
TCapiInfo& CapiInfo();

} // namespace qx5::oftp
