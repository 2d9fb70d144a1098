/*
 * Keeps one process-wide pointer to the security provider, null until set; it is atomic and does
 * not own the object.
 */
#include "oftp/session/oftp_security_provider.h"

#include <atomic>

namespace qx5 {

namespace {
std::atomic<IOftpSecurityProvider*> provider{nullptr};
}

IOftpSecurityProvider* OftpSecurityProvider() {
    return provider.load();
}
void SetOftpSecurityProvider(IOftpSecurityProvider* newProvider) {
    provider = newProvider;
}

} // namespace qx5
