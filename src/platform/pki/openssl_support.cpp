/*
 * Holds the shared glue between OpenSSL's C objects and the program's own types: error reporting,
 * memory streams, and the conversion of strings, times, names and certificate lists. Fail is where
 * the Check helpers end up; it turns the newest entry of the error queue into an exception. The
 * conversions copy what they read, except ReadBio and ToStack, whose results borrow from their
 * argument.
 */
#include "platform/pki/openssl_support.h"

#include <openssl/provider.h>

#include <algorithm>
#include <climits>
#include <ctime>

namespace qx5::openssl {

void FreeStackOnly(STACK_OF(X509) * stack) {
    sk_X509_free(stack);
}

void Fail(std::string_view action) {
    std::string text(action);
    // The reason must be read before the queue is cleared. The text then reads like "Unable to
    // sign: " and the reason, or is the action alone when there is none.
    if (const char* reason = ERR_reason_error_string(ERR_peek_last_error()))
        text.append(": ").append(reason);
    ERR_clear_error();
    throw EPkiError(text);
}

void LoadLegacyAlgorithms() {
    const QuietErrors quiet;
    // Runs once, on the first call, and stays loaded until the program ends. The 1 keeps OpenSSL's
    // fallback to the default provider, which loading another provider would otherwise switch off.
    // A failed load is not reported or repeated.
    static const Handle<OSSL_PROVIDER, OSSL_PROVIDER_unload> legacy(OSSL_PROVIDER_try_load(nullptr, "legacy", 1));
}

Bio ReadBio(BytesView bytes) {
    if (bytes.size() > INT_MAX)
        throw EPkiError("Too much data for a certificate or key");
    // An empty view may hold a null pointer, which OpenSSL refuses, so a literal stands in. The
    // stream reads the caller's memory, so `bytes` must outlive it.
    return Bio(Check(BIO_new_mem_buf(bytes.empty() ? "" : bytes.data(), static_cast<int>(bytes.size())), "No memory"));
}

Bio WriteBio() {
    return Bio(Check(BIO_new(BIO_s_mem()), "No memory"));
}

Bytes Written(const Bio& bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return size > 0 ? Bytes(data, static_cast<std::size_t>(size)) : Bytes();
}

Bytes ToBytes(const ASN1_STRING* string) {
    if (!string || ASN1_STRING_length(string) <= 0)
        return {};
    return Bytes(reinterpret_cast<const char*>(ASN1_STRING_get0_data(string)),
                 static_cast<std::size_t>(ASN1_STRING_length(string)));
}

SystemTime ToTime(const ASN1_TIME* time) {
    // "No end" is written as the year 9999 (RFC 5280, 4.1.2.5), which SystemTime cannot hold.
    constexpr std::time_t kLimit = 9'000'000'000;
    std::tm parts{};
    if (!time || !ASN1_TIME_to_tm(time, &parts))
        return {};
    // The parts are in UTC, hence timegm and not mktime. The limit falls in the year 2255, within
    // the reach of a 64-bit count of nanoseconds, so 9999 becomes 2255.
    return std::chrono::system_clock::from_time_t(std::clamp(timegm(&parts), -kLimit, kLimit));
}

namespace {

std::string TypeOf(const X509_NAME_ENTRY* entry) {
    const ASN1_OBJECT* type = X509_NAME_ENTRY_get_object(entry);
    // Types known to OpenSSL give their short name, such as "CN"; others give the dotted
    // identifier.
    if (const int nid = OBJ_obj2nid(type); nid != NID_undef)
        return OBJ_nid2sn(nid);
    char dotted[128] = {};
    OBJ_obj2txt(dotted, sizeof dotted, type, 1);
    return dotted;
}

std::string ValueOf(const X509_NAME_ENTRY* entry) {
    unsigned char* utf8 = nullptr;
    const int size = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
    // A negative size means the value could not be converted; it becomes empty, and freeing the
    // null pointer does nothing.
    std::string value = size > 0 ? std::string(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(size)) : "";
    OPENSSL_free(utf8);
    return value;
}

} // namespace

DistinguishedName ToName(const X509_NAME* name) {
    const QuietErrors quiet;
    DistinguishedName result;
    for (int i = 0; i < X509_NAME_entry_count(name); ++i)
        result.Add(TypeOf(X509_NAME_get_entry(name, i)), ValueOf(X509_NAME_get_entry(name, i)));
    return result;
}

CertificateStack ToStack(const CertificateList& certificates) {
    CertificateStack stack(Check(sk_X509_new_null(), "No memory"));
    // Pushing takes no reference, so `certificates` must outlive the stack.
    for (const Certificate& certificate : certificates)
        Check(sk_X509_push(stack.get(), certificate.Native()), "No memory");
    return stack;
}

CertificateList ToList(const STACK_OF(X509) * stack) {
    CertificateList list;
    // A null stack has the count -1, so the result is empty.
    for (int i = 0; i < sk_X509_num(stack); ++i)
        list.push_back(Certificate::Share(sk_X509_value(stack, i)));
    return list;
}

} // namespace qx5::openssl
