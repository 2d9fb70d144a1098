#pragma once

#include "filterengine/model/filter_object.h"

namespace qx5 {

/// Writes the item's metadata to an ini file.
class TFilter_SaveMetaData final : public TFilterObject {
public:
    TFilter_SaveMetaData() : TFilterObject({Tr("Save Metadata"), "SAVEMETADATA"}) {}

private:
    PropertyTable Properties() override { return {Required("FileName", fileName_)}; }
    TFilterResult Execute() override;

    Path fileName_;
};

/// Sets one metadata value.
class TFilter_AddMetaData final : public TFilterObject {
public:
    TFilter_AddMetaData() : TFilterObject({Tr("Add MetaData to PinItem"), "ADDMD"}) {}

private:
    PropertyTable Properties() override { return {Required("MetaData", nameAndValue_)}; }
    TFilterResult Execute() override;

    std::vector<std::string> nameAndValue_;
};

/// Reads the per-file flags of the item's file into its metadata.
class TFilter_LoadExtFlags final : public TFilterObject {
public:
    TFilter_LoadExtFlags() : TFilterObject({Tr("Load ExtFileFlags of InputItem"), "LOADEXTFLAGS"}) {}

private:
    TFilterResult Execute() override;
};

/// Removes the item's entry from the per-file flags of the folder of `FileName`.
class TFilter_DeleteExtInfos final : public TFilterObject {
public:
    TFilter_DeleteExtInfos() : TFilterObject({"DeleteExtInfos"}) {}

private:
    PropertyTable Properties() override { return {Required("FileName", fileName_)}; }
    TFilterResult Execute() override;

    std::string fileName_;
};

/// The end of a received file that could not be unpacked.
class TFilter_ErrorHandler final : public TFilterObject {
public:
    TFilter_ErrorHandler() : TFilterObject({"ErrorHandler"}) {}

private:
    TFilterResult Execute() override;
};

} // namespace qx5
