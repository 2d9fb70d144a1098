#pragma once

#include "definitions/source_line.h"
#include "platform/path.h"

#include <deque>

namespace qx5::definitions {

/// Turns definition sources into the files of the data root, through the models and writers that the programs use.
/// The core services and `RegisterEdi` are in place before.
class Compiler {
public:
    void AddSource(std::string_view fileName, std::string_view source);
    /// Adds every *.def in and below the folder.
    void AddFolder(const Path& folder);

    /// Writes the files of the entries that were added since the last call. Throws `EDefinitionError`.
    void Compile();
    /// Lets those entries only be referred to, because their files exist already.
    void MarkCompiled() { compiledCount_ = entries_.size(); }

    /// The entry that starts with `keyword` and `name`, in any source; the latest when there are several.
    /// `user`, the line that needs it, fails when there is none.
    const SourceLine& Find(std::string_view keyword, std::string_view name, const SourceLine& user) const;

private:
    std::deque<SourceLine> entries_;
    std::size_t compiledCount_ = 0;
};

} // namespace qx5::definitions
