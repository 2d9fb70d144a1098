#pragma once

#include "platform/format.h"

#include <string>
#include <string_view>

namespace qx5 {

/// What the evaluation calls an element of a version 3 message, in the operator's language: the words of versions 1
/// and 2 where the element holds the same. An element that the table does not know keeps its own name.
std::string Version3Caption(std::string_view element);

} // namespace qx5
