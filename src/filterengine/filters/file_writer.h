#pragma once

#include "filterengine/model/filter_object.h"

namespace qx5 {

/// Writes an item's data to a file, which appears whole or not at all.
///
/// In `FileName`, "*" is the name of the item's file, and "$META=name" takes the whole from the item's metadata.
/// An empty one writes changed data back to the item's own file.
class TFilter_FileWriter final : public TFilterObject {
public:
    TFilter_FileWriter() : TFilterObject({Tr("Filewriter"), "FILEWRITER"}) {}

private:
    PropertyTable Properties() override;
    TFilterResult Execute() override;
    TFilterResult WriteBack(TPinItem& item);
    std::optional<Path> TargetFor(const TPinItem& item) const;
    /// Gives the name that the file got.
    Path Save(TPinItem& item, const Path& target, std::optional<SystemTime> fileTime);
    Path WriteData(TPinItem& item, const Path& target);

    std::string fileName_;
    bool writeExtFlags_ = false;
    bool preserveFileName_ = false;
    bool dontOverwriteRename_ = false;
};

} // namespace qx5
