#pragma once

#include "updateqx/update_step.h"

#include "platform/path.h"

#include <span>
#include <string_view>

namespace qx5 {

/// Copies a list of data files, with overwriting, from an older installation into the current folders. An entry
/// without "*" names a file; one with "*" names a folder and a mask, where "*" alone is the folder with its
/// subfolders.
class TFolderCopyStep : public TUpdaterBase {
public:
    bool IsUpToDate() override { return false; }
    void Execute() override;
    /// False when the folder choice was cancelled or a file could not be copied.
    bool Verify() override { return !cancelled_ && !failed_; }
    /// Whether `chosen` holds anything that the list would copy.
    bool HoldsAnyEntry(const Path& chosen) const;
    /// Why the chosen folder cannot be a source, or nothing.
    static std::optional<std::string> Refuse(const Path& chosen);

protected:
    struct Texts {
        const char* missingHandler;
        const char* cancelled;
    };
    TFolderCopyStep(std::span<const std::string_view> entries, Texts texts) : entries_(entries), texts_(texts) {}

    /// Where the old installation keeps what `entry` names here.
    virtual Path SourceOf(std::string_view entry, const Path& chosen) const = 0;

private:
    void CopyFile(const Path& source, const Path& destination);
    void CopyGroup(const Path& sourceFolder, const Path& destinationFolder, std::string_view mask);

    std::span<const std::string_view> entries_;
    Texts texts_;
    bool cancelled_ = false;
    bool failed_ = false;
};

/// From the program folder of the generation that kept everything in one folder with a few subfolders.
class TCopyFilesToAppData final : public TFolderCopyStep {
public:
    TCopyFilesToAppData();

protected:
    Path SourceOf(std::string_view entry, const Path& chosen) const override;
};

/// From the data folder of the generation whose layout below its root is today's.
class TCopyV4ToV5 final : public TFolderCopyStep {
public:
    TCopyV4ToV5();

protected:
    Path SourceOf(std::string_view entry, const Path& chosen) const override;
};

/// Copies a folder's files matching `mask`, and with the mask "*" its subfolders too. Each file appears whole.
/// Gives the names that could not be copied, with the reason.
std::vector<std::string> CopyMatchingTree(const Path& source, const Path& destination, std::string_view mask,
                                          bool overwrite);

} // namespace qx5
