#pragma once

#include <string>
#include <vector>

namespace qx5 {

/// A cipher suite that the TLS library implements.
struct TlsSuite {
    enum class KeyExchange { Tls13, Rsa, Dhe, Ecdhe, Psk, DhePsk, EcdhePsk, RsaPsk, Other };
    enum class Signature { Tls13, Rsa, Ecdsa, Dsa, None };
    enum class Encryption { None, Obsolete, Cbc, CamelliaGcm, ChaCha20, OtherAead }; ///< obsolete: RC4, DES, IDEA ...
    enum class Mac { Md5, Sha1, Sha2, Aead };

    std::string name;        ///< as the standards write it: "TLS_RSA_WITH_AES_128_GCM_SHA256"
    std::string libraryName; ///< as the library's cipher lists take it
    KeyExchange keyExchange;
    Signature signature;
    Encryption encryption;
    Mac mac;
    bool enabledByDefault;
};

/// All suites, in the library's order of preference.
const std::vector<TlsSuite>& AvailableTlsSuites();

} // namespace qx5
