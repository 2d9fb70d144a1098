#pragma once

#include "filterengine/model/filter_object.h"

namespace qx5 {

/// What renaming and moving share. They act on the item's file; data that the item carries besides stays with it.
class FileMovingFilter : public TFilterObject {
protected:
    using TFilterObject::TFilterObject;

    /// The item's metadata `entry` if it has one, else `NewFileName`.
    Path WantedName(std::string_view entry);
    TFilterResult MoveTo(const Path& target);

    Path newFileName_;
    bool overwriteExisting_ = false;
};

/// Renames the item's file within its folder.
class TFilter_RenameFile final : public FileMovingFilter {
public:
    TFilter_RenameFile() : FileMovingFilter({"Rename File", "RENAME"}) {}

private:
    PropertyTable Properties() override { return {Optional("NewFileName", newFileName_)}; }
    TFilterResult Execute() override;
};

/// Moves the item's file. With a "*" in the target, the file keeps its name.
class TFilter_MoveFile final : public FileMovingFilter {
public:
    TFilter_MoveFile() : FileMovingFilter({"Move File", "MOVEFILE"}) {}

private:
    PropertyTable Properties() override {
        return {Required("NewFileName", newFileName_), Optional("OverwriteExisting", overwriteExisting_)};
    }
    TFilterResult Execute() override;
};

/// Stores the digest of the data, by the item's cipher suite, in its metadata.
class TFilter_FileHash final : public TFilterObject {
public:
    TFilter_FileHash() : TFilterObject({"Calculate FileHash", "FILEHASH"}) {}

private:
    PropertyTable Properties() override { return {Optional("FormatV", formatV_), Optional("isEbcDic", isEbcDic_)}; }
    TFilterResult Execute() override;

    bool formatV_ = false; ///< the lines travel as records, so the receiver hashes them without their ends
    bool isEbcDic_ = false;
};

} // namespace qx5
