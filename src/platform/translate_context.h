#pragma once

#include <string>

namespace qx5 {

/// `Tr` for a text that the language says differently where it stands: "Subject" of a mail is not that of a
/// certificate. `context` tells the translator which one is meant.
std::string TrCtx(const char* context, const char* text);

} // namespace qx5
