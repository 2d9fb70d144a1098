#include "edi/model/definition_files.h"

#include "common/folders/dir_manager.h"
#include "platform/file_names.h"
#include "platform/file_stream.h"
#include "platform/services.h"

namespace qx5 {

std::shared_ptr<const Bytes> DefinitionFiles::Load(const Path& file) {
    const auto info = StatFile(file);
    const std::lock_guard lock(mutex_);
    Entry& entry = entries_[file];
    if (!entry.contents || entry.info != info)
        entry = {info, std::make_shared<const Bytes>(ReadFile(file))};
    return entry.contents;
}

DefinitionFiles& Definitions() {
    return Service<DefinitionFiles>();
}

Path DefinitionPath(std::string_view stored) {
    return DirMan().Locate(stored);
}

Path StructurePath(std::string_view name) {
    return DefinitionPath("$MSGS$\\" + std::string(name));
}

bool IsBareDefinitionName(std::string_view name) {
    return SafeFileName(name) == name && name.find_first_of("$%") == std::string_view::npos;
}

} // namespace qx5
