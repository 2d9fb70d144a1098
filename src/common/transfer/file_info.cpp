#include "common/transfer/file_info.h"

#include <algorithm>
#include <iterator>

namespace qx5 {

std::vector<std::string> GetKeyCodes(const TFileInfoList& files) {
    std::vector<std::string> keyCodes;
    for (const TFileInfo& file : files)
        if (std::ranges::find(keyCodes, file.partnerKey) == keyCodes.end())
            keyCodes.push_back(file.partnerKey);
    return keyCodes;
}

TFileInfoList GetFilesByKeyCode(const TFileInfoList& files, std::string_view keyCode) {
    TFileInfoList found;
    std::ranges::copy_if(files, std::back_inserter(found),
                         [&](const auto& file) { return file.partnerKey == keyCode; });
    return found;
}

} // namespace qx5
