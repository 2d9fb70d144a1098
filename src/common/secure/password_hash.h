#pragma once

#include <string>
#include <string_view>

namespace qx5 {

/// A salted hash, as "iterations:salt:key": PBKDF2 with HMAC-SHA1, salt and key in upper-case hexadecimal digits.
std::string GenerateSecurePWHash(std::string_view password);

/// Whether `hash` has that form, with no part empty.
bool IsSecurePWHash(std::string_view hash);

/// Whether `hash` was made from `password`. Throws when it does not have that form.
bool TestSecurePWHash(std::string_view password, std::string_view hash);

} // namespace qx5
