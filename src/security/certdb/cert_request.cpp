/*
 * Packs a certificate request and its private key for storage and unpacks them again. The key is
 * encrypted by the secure store, and its clear form exists just for the length of a call.
 */
#include "security/certdb/cert_request.h"

#include "common/oplog/sys_watch.h"
#include "common/secure/secure_storage.h"
#include "platform/crypto.h"
#include "platform/scope_exit.h"

namespace qx5 {

TCertRequest TCertRequest::Create(const CertificateRequest& request) {
    if (!request.Key())
        throw Exception(Tr("The certificate request has no private key."));
    Bytes key = request.Key()->ToClearPem();
    // Runs after the return value is built, and also when Encrypt throws.
    const ScopeExit wipe([&] { Wipe(key); });
    return {request.Fingerprint(), request.ToPem(), SSM().Encrypt(key)};
}

std::optional<CertificateRequest> TCertRequest::GetCSR() const {
    std::optional<CertificateRequest> request;
    try {
        // Assigned before the key is touched, so that the handler can tell from it which of the
        // two parts failed.
        request = CertificateRequest::FromPem(pem);
        Bytes key = SSM().Decrypt(keyData);
        const ScopeExit wipe([&] { Wipe(key); });
        return request->WithKey(PrivateKey::Read(key));
    } catch (const Exception& error) {
        SysWatch().ErrorFmt(request ? Tr("Error loading CertRequest key data from buffer PEM: %s")
                                    : Tr("Error loading CertRequest cert data from buffer PEM: %s"),
                            error.what());
        return std::nullopt;
    }
}

} // namespace qx5
