#pragma once

#include "eps/param_lines.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace qx5 {

/// Where filled text goes. A script gets values from outside (file names, global variables that mapping scripts set
/// from partners' messages) as references to environment variables, so that the shell never reads them as commands.
enum class PlaceholderTarget { Script, ParameterFile };

/// Fills "%VAR:name%" from the run's variables and "%GLOB:name%" from the global variables. Names are upper-cased;
/// the keywords count case. A keyword without a closing "%", or with a blank in its name, stays as it is.
/// A variable's value may hold placeholders of its own, which are filled in turn, up to a depth that stops a value
/// that names itself; values from outside are never filled again.
class PlaceholderExpander {
public:
    using GlobalLookup = std::function<std::string(const std::string& upperName)>;

    /// Names in `fromOutside` are variables whose values come from outside.
    PlaceholderExpander(ParamLines variables, std::set<std::string> fromOutside, GlobalLookup globals);

    /// Throws `Exception` when a value from outside that holds a line break would go into the parameter file.
    std::string Expand(std::string_view line, PlaceholderTarget target, bool insertGlobals);
    /// "NAME=value" for each value from outside that a script refers to.
    std::vector<std::string> Environment() const;

    static constexpr int kMaxDepth = 8;

private:
    std::string ExpandAt(std::string_view text, PlaceholderTarget target, bool insertGlobals, int depth);
    std::string FromOutside(const std::string& name, const std::string& value, PlaceholderTarget target);

    ParamLines variables_;
    std::set<std::string> fromOutside_;
    GlobalLookup globals_;
    std::vector<std::string> environment_;
};

} // namespace qx5
