/*
 * Starts the security services for a test and stops the filter engine at its end. A restart goes
 * through the same start function, so the settings and modules are set up alike both times.
 */
#include "security/support/security_fixture.h"

#include "common/startup/odette_init.h"
#include "security/register.h"
#include "security/validation/security_settings.h"

namespace qx5::test {

void StartSecurity(Services& services) {
    // Set before the modules start, so that they already find the trust lists switched off.
    Settings().Set(kUseTSL, false);
    RegisterSecurity(services);
    if (!OdetteInit().InitModule("SECURITY1") || !OdetteInit().InitModule("SECURITY2"))
        throw std::runtime_error("The certificate database did not start");
}

SecurityTest::~SecurityTest() {
    if (auto* engine = FindService<TFilterEngine>())
        engine->Stop();
}

void SecurityTest::RestartSecurity() {
    Restart();
    StartSecurity(GetServices());
}

Identity SecurityTest::TrustedAuthority(const std::string& name) {
    const Identity authority = pki.Authority(name);
    CertDB().AddCertificate(authority.cert, TCertDBStore::csUserCA);
    return authority;
}

} // namespace qx5::test
