#pragma once

#include "platform/path.h"

#include <string>
#include <string_view>

namespace qx5::test {

struct ShellResult {
    int exitCode;
    std::string output; ///< standard output; standard error goes to the test's own
};

/// Runs a command line of `sh`, in `folder` if one is given: how tests ask tools that share no code with us.
ShellResult Shell(const std::string& command, const Path& folder = {});

/// The output of a command line that must succeed; throws when it does not.
std::string ShellOutput(const std::string& command, const Path& folder = {});

/// `word` as one argument of a command line.
std::string ShellQuote(std::string_view word);

} // namespace qx5::test
