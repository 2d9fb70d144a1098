#pragma once

#include "filterengine/model/filter_object.h"
#include "platform/archive/tar_reader.h"

namespace qx5 {

/// Makes an item of each file in its input's list "Files", one at a time, on output 0. When the last has been freed,
/// the list item itself leaves by output 1.
class TFilter_ForEachFile final : public TFilterObject {
public:
    TFilter_ForEachFile() : TFilterObject({"For each file", "FOREACHFILE", 1, 2}) {}
    void FreePinItem(TOutputPin& sender, bool terminate) override;

private:
    TFilterResult Execute() override;

    std::size_t next_ = 0;
    std::size_t count_ = 0;
};

/// The reverse: collects the items of input 0, and makes one list item of them when input 1 gets any item.
class TFilter_FileCollector final : public TFilterObject {
public:
    TFilter_FileCollector() : TFilterObject({.displayName = "File Data Collector", .inputs = 2}) {}
    TFilterResult DoExecute(const PinItemPtr&) override;
    void EndRun() override;

private:
    void Collect();
    void PassList();

    std::vector<Path> fileNames_;
    std::vector<TMetaDataList> metaData_;
};

/// Makes an item of each regular file in a tar archive, one at a time, on output 0. The archive, or data that is none,
/// leaves by output 1. An archive that is damaged, or has a name that leads elsewhere, gives no member at all.
class TFilter_UnTar final : public TFilterObject {
public:
    TFilter_UnTar() : TFilterObject({Tr("Untar archive"), "UNTAR", 1, 2}) {}
    void FreePinItem(TOutputPin& sender, bool terminate) override;
    void EndRun() override;

private:
    TFilterResult Execute() override;
    bool NamesAreSafe();
    bool PassNextMember();

    std::optional<TarReader> reader_;
};

} // namespace qx5
