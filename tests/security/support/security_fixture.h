#pragma once

#include "filterengine/support/filter_fixture.h"
#include "security/certdb/cert_db.h"
#include "security/support/test_pki.h"
#include "security/validation/cert_texts.h"

namespace qx5::test {

/// Registers the security folder and runs its two modules, with the trust lists switched off so that nothing is
/// downloaded. For the fixtures of higher floors too.
void StartSecurity(Services& services);

/// The core services, the filter engine and a running certificate database.
class SecurityTest : public FilterTest {
protected:
    SecurityTest() { StartSecurity(GetServices()); }
    ~SecurityTest() override;

    /// Ends every service, and starts the core services and the database again on the same root.
    void RestartSecurity();
    /// A new authority that the user's store holds.
    Identity TrustedAuthority(const std::string& name = "Test CA");

    TestPki pki;
};

} // namespace qx5::test
