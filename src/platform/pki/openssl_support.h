#pragma once

// For the source files of platform/ only: it brings OpenSSL's headers with it.

#include "platform/crypto.h"
#include "platform/date_time.h"
#include "platform/pki/certificate.h"
#include "platform/pki/pki_error.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509v3.h>

#include <memory>

namespace qx5::openssl {

template <auto Free>
struct Freer {
    void operator()(auto* object) const { Free(object); }
};

/// Owns an OpenSSL object that `Free` releases.
template <typename T, auto Free>
using Handle = std::unique_ptr<T, Freer<Free>>;

void FreeStackOnly(STACK_OF(X509) * stack);

using Bio = Handle<BIO, BIO_free_all>;
using StoreContext = Handle<X509_STORE_CTX, X509_STORE_CTX_free>;
/// A stack that borrows its certificates.
using CertificateStack = Handle<STACK_OF(X509), FreeStackOnly>;

/// Throws `EPkiError` with `action` and OpenSSL's reason, and empties the thread's error queue.
[[noreturn]] void Fail(std::string_view action);

/// Fails unless `result` is a positive status.
inline void Check(long result, std::string_view action) {
    if (result <= 0)
        Fail(action);
}

template <typename T>
T* Check(T* object, std::string_view action) {
    if (!object)
        Fail(action);
    return object;
}

/// Empties the error queue on leaving, where a failure is an answer and not an error. Left-overs would be blamed
/// on the thread's next TLS call.
struct QuietErrors {
    ~QuietErrors() { ERR_clear_error(); }
};

/// Makes RC2, RC4 and single DES available, which old key files and old partners use.
void LoadLegacyAlgorithms();

inline const unsigned char* Data(BytesView bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.data());
}

inline unsigned char* Buffer(Bytes& bytes) {
    return reinterpret_cast<unsigned char*>(bytes.data());
}

/// A source that reads `bytes` in place.
Bio ReadBio(BytesView bytes);
Bio WriteBio();
Bytes Written(const Bio& bio);

/// Empty for null.
Bytes ToBytes(const ASN1_STRING* string);
SystemTime ToTime(const ASN1_TIME* time);
DistinguishedName ToName(const X509_NAME* name);
CertificateStack ToStack(const CertificateList& certificates);
/// Takes a reference of its own to each.
CertificateList ToList(const STACK_OF(X509) * stack);

/// The DER encoding of `object`, made by its `i2d_` function.
template <typename T, typename Encoder>
Bytes Encode(T* object, Encoder encode) {
    const int size = encode(object, nullptr);
    Check(size, "Unable to encode");
    Bytes der(static_cast<std::size_t>(size), '\0');
    unsigned char* next = Buffer(der);
    Check(encode(object, &next), "Unable to encode");
    return der;
}

/// What a `d2i_` function makes of `der`; null when it is malformed.
template <typename Decoder>
auto Decode(BytesView der, Decoder decode) {
    const unsigned char* next = Data(der);
    return decode(nullptr, &next, static_cast<long>(der.size()));
}

} // namespace qx5::openssl
