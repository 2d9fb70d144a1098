#pragma once

#include "platform/error.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qx5::definitions {

/// A fault in a definition source. The text starts with the file and the line.
class EDefinitionError : public Exception {
public:
    using Exception::Exception;
};

/// A line of a definition source, with all that is indented below it. data/definitions/README.md has the notation.
struct SourceLine {
    std::vector<std::string> words;             ///< at least one
    std::map<std::string, std::string> options; ///< the words of the form name=value
    std::vector<SourceLine> children;
    std::string text;  ///< the lines below that start with "|", each ended by CR LF
    std::string where; ///< "file:line"

    /// These fail when the line does not have what is asked for.
    const std::string& Word(std::size_t index) const;
    int Number(std::size_t index) const { return ToNumber(Word(index)); }
    const std::string& Option(const std::string& name) const;
    int ToNumber(std::string_view word) const;

    std::string OptionOr(const std::string& name, std::string_view fallback = {}) const;
    bool Has(const std::string& option) const { return options.contains(option); }
    /// Throws `EDefinitionError`.
    [[noreturn]] void Fail(const std::string& problem) const;
};

/// The lines of a source that are not indented.
std::vector<SourceLine> ParseSource(std::string_view fileName, std::string_view source);

} // namespace qx5::definitions
