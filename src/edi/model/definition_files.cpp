#include "edi/model/definition_files.h"

#include "common/folders/dir_manager.h"
#include "platform/file_names.h"
#include "platform/file_stream.h"
#include "platform/services.h"
#include "platform/text_match.h"

#include <algorithm>
#include <array>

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

bool IsInternalFile(std::string_view fileName) {
    static constexpr std::array<std::string_view, 11> kInternal{
        "vda4951_d100.msg",    "vda4951_d201.msg",        "engdat_v3_cc3.msg",       "eng_int_in.msg",
        "eng_int_out.msg",     "4951v1zuenginternin.cnv", "4951v2zuenginternin.cnv", "4951v3zuengintern.cnv",
        "engint_zu_engv1.cnv", "engint_zu_engv2.cnv",     "engint_zu_engv3cc3.cnv"};
    return std::ranges::any_of(kInternal, [&](std::string_view internal) { return SameText(fileName, internal); });
}

} // namespace qx5
