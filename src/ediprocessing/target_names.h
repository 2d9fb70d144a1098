#pragma once

#include "platform/path.h"

#include <optional>
#include <string>

namespace qx5 {

/// What goes into a rule's file-name pattern.
struct TargetNameParts {
    std::string pattern;    ///< a stored path or a bare name: "*" takes the source name, "#" the counter
    std::string sourceName; ///< the received or imported file's name; reduced to a bare name here
    std::string scriptName; ///< the name that the mapping asked for; "default.out" when empty
};

/// The decoded path, with the counter filled in; `counter` is moved on. The inserted names are bare names and stay as
/// they are: their "#" and placeholders are not expanded. Throws `Exception` for a name with a ".." part.
struct TargetName {
    Path file;
    bool counterChanged; ///< the rules must be saved
};
TargetName BuildTargetName(const TargetNameParts& parts, int& counter);

/// Outside names pass into paths only as bare names; ".." is refused, not mended.
std::string BareOutsideName(std::string_view name);

} // namespace qx5
