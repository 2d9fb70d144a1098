#include "script/lib/file_routines.h"

#include "platform/files.h"
#include "script/lib/sections.h"

#include <algorithm>

namespace qx5::script {
namespace {

constexpr AnsiView kSeparators = "\\/";

std::size_t FolderLength(AnsiView name) {
    return name.find_last_of(kSeparators) + 1;
}

bool TryForceDirectories(AnsiView folder) {
    try {
        ForceDirectories(PathOf(folder));
        return !folder.empty();
    } catch (const EOSError&) {
        return false;
    }
}

} // namespace

Path PathOf(AnsiView name) {
    std::string path = ToUtf8(name);
    std::ranges::replace(path, '\\', '/');
    return path;
}

void AddFileRoutines(Library& library) {
    library.Add("function IsPathDelimiter(S: String; Index: Integer): Boolean", [](AnsiView text, int index) {
        return index >= 1 && index <= std::ssize(text) &&
               kSeparators.find(text[static_cast<std::size_t>(index) - 1]) != AnsiView::npos;
    });
    library.Add("function ExtractFilePath(FileName: String): String",
                [](AnsiView name) { return name.substr(0, FolderLength(name)); });
    library.Add("function ExtractFileName(FileName: String): String",
                [](AnsiView name) { return name.substr(FolderLength(name)); });
    library.Add("function FileExists(const FileName: String): Boolean",
                [](AnsiView name) { return FileExists(PathOf(name)); });
    library.Add("function ForceDirectories(Dir: String): Boolean", TryForceDirectories);
}

} // namespace qx5::script
