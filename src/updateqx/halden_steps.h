#pragma once

#include "updateqx/update_step.h"

#include "foundation/ini_file.h"
#include "platform/path.h"
#include "platform/stream.h"

#include <string_view>

namespace qx5 {

/// The oldest generation's partner table, in its program folder.
inline constexpr std::string_view kHaldenPartnerTable = "Adr_win.dbf";

/// Copies what the oldest generation kept in its program folder, never over a file that exists here.
class TCopy95Files final : public TUpdaterBase {
public:
    /// Whether `folder` holds anything that the import of the oldest generation takes: its partner table, its option
    /// files or any file that this step copies.
    static bool HoldsHaldenData(const Path& folder);

    bool IsUpToDate() override { return false; }
    void Execute() override;
    /// False when the folder choice was cancelled or a file could not be copied.
    bool Verify() override { return !cancelled_ && !failed_; }

private:
    /// A subfolder, or a mask optionally after a subfolder and "\", into the folder `destination` names.
    void CopyMatchingFiles(std::string_view entry, std::string_view destination);
    void CopyOneFile(const Path& source, const Path& target);
    void CopyFileIfMissing(std::string_view destination);
    void CopyListedTables();

    Path old_;
    bool cancelled_ = false;
    bool failed_ = false;
};

/// Turns the binary option files of the oldest generation into keys of the current options.
class TImport95Options final : public TUpdaterBase {
public:
    bool IsUpToDate() override { return false; }
    void Execute() override;
    bool Verify() override { return !cancelled_ && !failed_; }

    /// Each writes the keys of the fields that the data holds whole; false when it ends inside a field.
    static bool ImportOptions(BytesView data, TMyMemIniFile& ini);
    static bool ImportSounds(BytesView data, TMyMemIniFile& ini);

private:
    bool cancelled_ = false;
    bool failed_ = false;
};

/// Nothing is left to do after the oldest generation's import; the group keeps its place in the chain.
class TImport95Updater final : public TUpdaterBase {
public:
    bool IsUpToDate() override { return true; }
    void Execute() override {}
    bool Verify() override { return true; }
};

} // namespace qx5
