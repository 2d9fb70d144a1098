#include "common/secure/password_hash.h"

#include "foundation/numbers.h"
#include "foundation/text.h"
#include "platform/crypto.h"
#include "platform/encoding.h"
#include "platform/format.h"

namespace qx5 {
namespace {

constexpr int kIterations = 10'000;
constexpr int kMostIterations = 10'000'000;
constexpr std::size_t kSaltSize = 20;
constexpr std::size_t kKeySize = 32;

/// Stored hashes are of Windows-1252 bytes; only a password that does not fit that set is taken as UTF-8.
std::string DeriveKey(std::string_view password, std::string_view salt, int iterations) {
    const AnsiString ansi = ToAnsi(password);
    const BytesView bytes = ToUtf8(ansi) == password ? AsBytes(ansi) : password;
    return ToHex(Pbkdf2(HashAlgorithm::Sha1, bytes, salt, iterations, kKeySize));
}

/// 0 when `parts` are not those of a hash.
int IterationsOf(const std::vector<std::string>& parts) {
    const int iterations = parts.size() == 3 ? StrToIntDef(parts[0], 0) : 0;
    return iterations < 1 || iterations > kMostIterations ? 0 : iterations;
}

} // namespace

std::string GenerateSecurePWHash(std::string_view password) {
    const std::string salt = ToHex(RandomBytes(kSaltSize));
    return Format("%d:%s:%s", kIterations, salt, DeriveKey(password, salt, kIterations));
}

bool IsSecurePWHash(std::string_view hash) {
    const std::vector<std::string> parts = SplitStrings(hash, ':');
    return IterationsOf(parts) > 0 && !parts[1].empty() && !parts[2].empty();
}

bool TestSecurePWHash(std::string_view password, std::string_view hash) {
    const std::vector<std::string> parts = SplitStrings(hash, ':');
    const int iterations = IterationsOf(parts);
    if (iterations == 0)
        throw Exception("Malformed password hash (expected \"iter:salt:hash\")");
    return SecretsEqual(DeriveKey(password, parts[1], iterations), parts[2]);
}

} // namespace qx5
