#pragma once

#include "platform/path.h"
#include "platform/stream.h"

#include <functional>
#include <memory>

namespace qx5 {

/// Runs a conversion that the user asked for on an export or import, and gives its output. A failure gives none and
/// is logged once: a missing source structure by its name, anything else with the conversion file `convFile`.
std::unique_ptr<Stream> RunUserConversion(const Path& convFile, const std::function<std::unique_ptr<Stream>()>& run);

} // namespace qx5
