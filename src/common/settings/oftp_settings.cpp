#include "common/settings/oftp_settings.h"

#include "common/settings/settings.h"

#include <algorithm>

namespace qx5 {
namespace {

constexpr Setting<int> kFormerTLSCipher{"Odette|TLS|TLSCipher", 0};
constexpr int kFormerInsecureCiphers = 2;
constexpr int kFormerCompatibleCiphers = 32;

constexpr Setting<std::string> kFormerPDXDefaultPassword{"Odette|PDXPreferences|DefaultPassword"};

} // namespace

TOdetCaps ReadSessionOptions() {
    TSettingsManager& settings = Settings();
    return {.bufSize = std::clamp(settings.Get(kPacketSize), 128, 10000),
            .window = std::clamp(settings.Get(kWindowSize), 1, 100),
            .compression = settings.Get(kUseCompression),
            .mode = 'B',
            .restart = settings.Get(kUseRestart),
            .debug = settings.Get(kDebugProtocol),
            .tlsHardcoreDebug = settings.Get(kTLSDebug),
            .timeOut = settings.Get(kTimeOut),
            .forceCD = settings.Get(kForceCD),
            .testSSID = settings.Get(kTestSSID),
            .checkAllNumbers = settings.Get(kCheckAllNumbers),
            .deactivateV42 = settings.Get(kDeactivateV42)};
}

void ConvertFormerTLSCipher() {
    if (Settings().ValueExists(kTLSLevel.path))
        return;
    const int ciphers = Settings().Get(kFormerTLSCipher);
    if (ciphers & kFormerInsecureCiphers)
        Settings().Set(kTLSLevel, "insecure");
    else
        Settings().Set(kTLSLevel, ciphers & kFormerCompatibleCiphers ? "compatible" : "default");
}

void SecurePDXDefaultPassword(const std::string& shipped) {
    if (Settings().ValueExists(kFormerPDXDefaultPassword.path)) {
        Settings().Set(kPDXDefaultPassword, Settings().Get(kFormerPDXDefaultPassword));
        Settings().DeleteSetting(kFormerPDXDefaultPassword.path);
    } else if (!shipped.empty() && !Settings().ValueExists(kPDXDefaultPassword.path)) {
        Settings().Set(kPDXDefaultPassword, shipped);
    }
}

} // namespace qx5
