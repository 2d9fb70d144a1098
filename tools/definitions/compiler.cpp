/*
 * Gathers definition entries and compiles them kind by kind. AddSource and AddFolder parse
 * sources, reject unknown keywords and append the entries to one list. Compile walks the new part
 * of that list in the order of the kinds table and hands each entry to its function, which may
 * call Find to reach the entries it refers to.
 */
#include "definitions/compiler.h"

#include "definitions/common_sources.h"
#include "definitions/edifact_sources.h"
#include "definitions/vda_sources.h"
#include "definitions/x12_sources.h"
#include "platform/file_stream.h"
#include "platform/format.h"

#include <algorithm>
#include <set>

namespace qx5::definitions {
namespace {

/// What an entry of a source can be.
struct SourceKind {
    std::string_view keyword;
    void (*compile)(const SourceLine& entry, const Compiler& compiler); ///< null when other entries only refer to it
};

/// Entries are compiled in this order, so that each finds the files that it builds on.
constexpr SourceKind kSourceKinds[] = {
    {"file", CompileFile},
    {"codes", nullptr},
    {"code-lists", CompileCodeLists},
    {"edifact-segments", nullptr},
    {"edifact-frame", CompileEdifactFrame},
    {"edifact-message", CompileEdifactMessage},
    {"x12-segments", nullptr},
    {"x12-envelope", nullptr},
    {"x12-message", CompileX12Message},
    {"vda-records", nullptr},
    {"vda-message", CompileVdaMessage},
    {"structure", CompileStructure},
    {"subset", CompileDerived},
    {"converter", CompileDerived},
};

// A definition error already names its line and passes unchanged; another std::exception is
// reported at the entry's line.
void CompileEntry(const SourceKind& kind, const SourceLine& entry, const Compiler& compiler) {
    try {
        kind.compile(entry, compiler);
    } catch (const EDefinitionError&) {
        throw;
    } catch (const std::exception& error) {
        entry.Fail(error.what());
    }
}

} // namespace

void Compiler::AddSource(std::string_view fileName, std::string_view source) {
    for (SourceLine& entry : ParseSource(fileName, source)) {
        if (std::ranges::count(kSourceKinds, entry.Word(0), &SourceKind::keyword) == 0)
            entry.Fail(Format("there is no kind of entry \"%s\"", entry.Word(0)));
        entries_.push_back(std::move(entry));
    }
}

void Compiler::AddFolder(const Path& folder) {
    // The set sorts the paths, since the iterator's order is unspecified and the order of entries
    // decides which of several Find returns.
    std::set<Path> files;
    for (const auto& found : std::filesystem::recursive_directory_iterator(folder))
        if (found.path().extension() == ".def")
            files.insert(found.path());
    for (const Path& file : files)
        AddSource(file.native(), ReadFile(file));
}

void Compiler::Compile() {
    // With 3 entries done and 2 added, the loops cover indexes 3 and 4. They are marked first, so
    // they count as compiled even when one of them throws.
    const std::size_t first = compiledCount_;
    MarkCompiled();
    for (const SourceKind& kind : kSourceKinds)
        for (std::size_t i = first; i < entries_.size(); ++i)
            if (kind.compile && entries_[i].Word(0) == kind.keyword)
                CompileEntry(kind, entries_[i], *this);
}

// The name is read only after the keyword matches, so an entry of another kind may lack one. The
// result stays valid when sources are added later, as push_back on a deque moves no element.
const SourceLine& Compiler::Find(std::string_view keyword, std::string_view name, const SourceLine& user) const {
    const auto found = std::find_if(entries_.rbegin(), entries_.rend(), [&](const SourceLine& entry) {
        return entry.Word(0) == keyword && entry.Word(1) == name;
    });
    if (found == entries_.rend())
        user.Fail(Format("no source has \"%s %s\"", keyword, name));
    return *found;
}

} // namespace qx5::definitions
