#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

struct timeval;

namespace qx5 {

/// The driver library of CAPI 2.0 on Linux, whose path `QX5_CAPI_LIBRARY` replaces (tests point it at a library of
/// their own).
inline constexpr const char* kCapiLibraryName = "libcapi20.so.3";
inline constexpr const char* kCapiLibraryVariable = "QX5_CAPI_LIBRARY";

/// The entry points of CAPI 2.0 in its Linux binding (CAPI 2.0, part II): no buffer size on registering, 64-bit data
/// addresses in DATA_B3, and a wait that ends after a time-out. `dlsym` fills them by name.
struct CapiFunctions {
    unsigned (*isInstalled)() = nullptr;                                                     ///< capi20_isinstalled
    unsigned (*registerApplication)(unsigned maxLogicalConnections, unsigned maxBDataBlocks, ///< capi20_register
                                    unsigned maxBDataLength, unsigned* applId) = nullptr;
    unsigned (*release)(unsigned applId) = nullptr;                                ///< capi20_release
    unsigned (*putMessage)(unsigned applId, unsigned char* message) = nullptr;     ///< capi20_put_message
    unsigned (*getMessage)(unsigned applId, unsigned char** message) = nullptr;    ///< capi20_get_message
    unsigned (*waitForMessage)(unsigned applId, timeval* timeout) = nullptr;       ///< capi20_waitformessage
    unsigned (*getProfile)(unsigned controller, unsigned char* profile) = nullptr; ///< capi20_get_profile
};

/// The 64 bytes that CAPI_GET_PROFILE fills.
using CapiProfileBytes = std::array<std::uint8_t, 64>;

/// A CAPI result code: 0 is success, the rest are the info values of CAPI 2.0 (0x1001 and up).
using CapiResult = unsigned;

/// A message fetched from CAPI: the bytes stay valid until the next fetch on the same application.
struct CapiFetched {
    CapiResult result = 0;
    std::span<const std::uint8_t> message;
};

/// A loaded CAPI 2.0 driver library. Any thread may call it; the library serialises what it must.
class CapiLibrary {
public:
    /// The library at `path`, or at `QX5_CAPI_LIBRARY`, or `libcapi20.so.3`; null when it or one of its entry points
    /// is missing, with the reason in `why`.
    static std::unique_ptr<CapiLibrary> Open(std::string& why, std::string path = {});
    /// A library whose entry points are already known (a test's own).
    explicit CapiLibrary(CapiFunctions functions, void* handle = nullptr);
    CapiLibrary(const CapiLibrary&) = delete;
    CapiLibrary& operator=(const CapiLibrary&) = delete;
    ~CapiLibrary();

    /// 0 when CAPI and at least one controller are there.
    CapiResult IsInstalled() const;
    struct Registration {
        CapiResult result = 0;
        unsigned applId = 0;
    };
    Registration Register(unsigned maxLogicalConnections, unsigned maxBDataBlocks, unsigned maxBDataLength) const;
    CapiResult Release(unsigned applId) const;
    /// CAPI copies the message before it returns.
    CapiResult PutMessage(unsigned applId, std::span<const std::uint8_t> message) const;
    /// 0x1104 when no message waits.
    CapiFetched GetMessage(unsigned applId) const;
    /// Waits until a message for `applId` is there, or `timeout` has passed (0x1104 then).
    CapiResult WaitForMessage(unsigned applId, std::chrono::milliseconds timeout) const;
    /// Controller 0 gives the number of controllers in the first word.
    CapiResult GetProfile(unsigned controller, CapiProfileBytes& profile) const;

private:
    CapiFunctions functions_;
    void* handle_; ///< from `dlopen`, closed at the end
};

} // namespace qx5
