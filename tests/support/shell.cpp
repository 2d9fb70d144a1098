/*
 * Runs command lines through popen and collects their output; ShellOutput builds on Shell and
 * turns a nonzero exit code into an exception.
 */
#include "support/shell.h"

#include "platform/error.h"
#include "platform/format.h"

#include <array>
#include <cstdio>
#include <sys/wait.h>

namespace qx5::test {

ShellResult Shell(const std::string& command, const Path& folder) {
    // When cd fails, exit ends the shell with the status of cd, so the command never runs in the
    // wrong folder.
    const std::string line = folder.empty() ? command : "cd " + ShellQuote(folder.native()) + " || exit\n" + command;
    FILE* pipe = popen(line.c_str(), "re");
    if (!pipe)
        throw EOSError("Cannot run " + command);
    std::string output;
    std::array<char, 4096> block;
    while (const std::size_t count = std::fread(block.data(), 1, block.size(), pipe))
        output.append(block.data(), count);
    const int status = pclose(pipe);
    // A shell ended by a signal has no exit code and gives -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::move(output)};
}

std::string ShellOutput(const std::string& command, const Path& folder) {
    ShellResult result = Shell(command, folder);
    if (result.exitCode != 0)
        throw Exception(Format("Exit code %d from: %s\n%s", result.exitCode, command, result.output));
    return std::move(result.output);
}

std::string ShellQuote(std::string_view word) {
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so it's becomes 'it'\''s'.
    for (const char character : word)
        quoted += character == '\'' ? std::string("'\\''") : std::string(1, character);
    return quoted + "'";
}

} // namespace qx5::test
