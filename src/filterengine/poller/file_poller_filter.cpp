#include "filterengine/poller/file_poller_filter.h"

#include "common/folders/dir_manager.h"
#include "filterengine/poller/global_file_poller.h"

namespace qx5 {
namespace {

std::string InvalidMaskText(std::string_view mask) {
    return Format(Tr("\"%s\" is not a valid file mask."), mask);
}

} // namespace

TFilter_FilePoller::~TFilter_FilePoller() {
    if (mask_)
        GlobalFilePoller().RemovePattern(pattern_);
}

PropertyTable TFilter_FilePoller::Properties() {
    return {Required("Pattern", patternText_), Optional("AllowBatch", pattern_.allowBatch),
            Optional("Excludes", pattern_.excludes), Optional("Delay", delaySeconds_)};
}

void TFilter_FilePoller::Init() {
    // Without a mask, the text ends with a separator, and its last name is not to be taken for one.
    const std::size_t maskStart = patternText_.find_last_of("/\\") + 1;
    pattern_.folder = DirMan().Decode(patternText_.substr(0, maskStart)).lexically_normal();
    pattern_.mask = patternText_.substr(maskStart);
    pattern_.delay = std::chrono::abs(std::chrono::seconds(delaySeconds_));
    if (!DirectoryExists(pattern_.folder))
        SysWatch().Warning(Format(Tr("Directory \"%s\" does not exist."), pattern_.folder));

    mask_ = FileMask::Parse(pattern_.mask);
    if (!mask_)
        SysWatch().RaiseError(InvalidMaskText(pattern_.mask));
    std::erase_if(pattern_.excludes, [](const std::string& exclude) {
        const bool invalid = !FileMask::Parse(exclude);
        if (invalid)
            SysWatch().Warning(InvalidMaskText(exclude));
        return invalid;
    });
    GlobalFilePoller().AddPattern(pattern_);
}

TFilterResult TFilter_FilePoller::DoExecute(const PinItemPtr& inputItem) {
    if (!inputItem)
        return TFilterResult::frPreconditionFailed;
    if (!Accepts(*inputItem))
        return TFilterResult::frSilentAbort;
    const auto operation = BeginOwnOperation();
    SetOutputItem(0, inputItem);
    return TFilterResult::frOK;
}

bool TFilter_FilePoller::Accepts(const TPinItem& item) const {
    if (!item.fileName.empty())
        return item.fileName.parent_path() == pattern_.folder && mask_->Matches(item.fileName.filename().native());
    // That a batch's first file fits says nothing about the others.
    return pattern_.allowBatch && item.sourceId == pattern_.Key();
}

} // namespace qx5
