#pragma once

#include "edi/convert/script_messages.h"
#include "platform/path.h"
#include "platform/stream.h"

#include <memory>
#include <vector>

namespace qx5 {

enum class TScriptFilterResult {
    fiAbort,     ///< the data is blocked
    fiUseInput,  ///< the input passes unchanged
    fiUseOutput, ///< the output passes
    fiUserError, ///< the script has reported an error
    fiCompilerError,
    fiExecError,
    fiFatalError, ///< a failure outside the script
};

/// How `DoFilter` reports.
enum class TDoFilterErrorMessageMode {
    emDefault,
    emOnlyError, ///< says nothing of data that passes
    emUI,        ///< blocked data is an error
    emIncoming,  ///< blocked data is logged even without the debug log
};

struct FilterRequest {
    std::string filterName;   ///< of a file in "$MSGS$\Filter", without ".flt", or a whole path; empty for no filter
    std::string sourceName{}; ///< what the script sees as `Sourcename` and `Partner`
    std::string partner{};
    bool copyFromFile = false; ///< data that passes is always a stream of its own, never the input
    TDoFilterErrorMessageMode msgMode = TDoFilterErrorMessageMode::emDefault;
    std::string ruleName{}; ///< of the automation rule, for messages
};

struct FilterOutcome {
    TScriptFilterResult result;
    std::unique_ptr<Stream> output{}; ///< at its start; null when the input itself passes, or nothing does

    bool Passes() const {
        return result == TScriptFilterResult::fiUseInput || result == TScriptFilterResult::fiUseOutput;
    }
    /// Where the data passes: the stream to go on with.
    Stream& Data(Stream& input) const { return output ? *output : input; }
};

/// A prefilter: a script that looks at a file's data and blocks it, passes it, or passes something else in its place.
class TFilter {
public:
    /// Runs the prefilter on the whole of `input` and logs what came of it. It does not throw.
    /// An input that the script passes is at its start afterwards; otherwise its position stays.
    static FilterOutcome DoFilter(const FilterRequest& request, Stream& input);

    explicit TFilter(std::string_view filterName, bool debug = false);

    /// Runs the script as its file now has it. Logs nothing of its own, and never gives `fiFatalError`.
    TScriptFilterResult Filter(Stream& input, Stream& output, std::string_view sourceName, std::string_view partner);
    /// Of the last run.
    const std::vector<TCompilerMessage>& Messages() const { return messages_; }

private:
    TScriptFilterResult Fail(std::string text);

    Path fileName_;
    bool debug_;
    std::vector<TCompilerMessage> messages_;
};

/// The prefilters that can be chosen.
class TFilterCollection {
public:
    TFilterCollection() { ReloadFilters(); }

    void ReloadFilters();
    /// The names of the files without their extension, sorted.
    const std::vector<std::string>& FilterList() const { return filterList_; }
    /// The first entry of a selection box.
    static std::string NoFilterCaption();

private:
    std::vector<std::string> filterList_;
};

} // namespace qx5
