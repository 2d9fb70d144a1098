#pragma once

#include <functional>
#include <optional>
#include <string>

namespace qx5 {

/// A step's question for the folder to import from.
struct TQueryStringParams {
    std::string value; ///< the chosen folder, without a trailing separator
    bool cancelled = false;
};

using QueryParamsHandler = std::function<void(TQueryStringParams& params)>;

/// One named update: it knows whether it is needed, does its work and checks the result.
class TUpdaterBase {
public:
    virtual ~TUpdaterBase() = default;

    /// True when there is nothing to do.
    virtual bool IsUpToDate() = 0;
    virtual void Execute() = 0;
    /// True when the work is found complete.
    virtual bool Verify() = 0;

    /// Asks the user for a source folder; steps that import need one.
    QueryParamsHandler onQueryParams;

protected:
    /// The folder, or none when the question was cancelled. Throws `missingHandlerText` when nobody answers.
    std::optional<std::string> AskFolder(const char* missingHandlerText) const;
};

} // namespace qx5
