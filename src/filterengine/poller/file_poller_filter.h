#pragma once

#include "filterengine/model/filter_object.h"
#include "filterengine/poller/folder_scanner.h"

namespace qx5 {

/// Starts a standing graph with the files of a folder. While it lives the poller looks for them; of the queued items
/// it lets in those that fit its pattern.
class TFilter_FilePoller final : public TFilterObject {
public:
    TFilter_FilePoller() : TFilterObject({"FilePoller", "FILEPOLLER", 0, 1}) {}
    ~TFilter_FilePoller() override;

    void Init() override;
    TFilterResult DoExecute(const PinItemPtr& inputItem) override;

private:
    PropertyTable Properties() override;
    bool Accepts(const TPinItem& item) const;

    std::string patternText_;
    int delaySeconds_ = 0;
    SearchPattern pattern_;
    std::optional<FileMask> mask_; ///< set while the pattern is registered
};

} // namespace qx5
