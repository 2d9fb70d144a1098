#pragma once

#include "common/transfer/transport.h"

#include <optional>
#include <string>

namespace qx5 {

/// What the format boxes of the file settings page show once the extended settings are on.
struct OftpFormatBoxes {
    bool fixSizeEnabled = false;
    bool varSizeEnabled = false;
    bool lineFeedsEnabled = false; ///< the two line-feed boxes
    bool setCRLF = false;          ///< what they show
    bool removeCRLF = false;

    bool operator==(const OftpFormatBoxes&) const = default;
};

/// The rules of the file settings page. Variable records are sent and received with line feeds, so while they are
/// chosen the two line-feed boxes show ticks that the operator cannot change; the partner's own choice, which is
/// what is stored, comes back with any other format.
class OftpFileRules {
public:
    /// Takes the partner's own choice of line feeds.
    void Load(bool setCRLF, bool removeCRLF);

    /// The format boxes for the chosen format; none while the extended settings are off, when the line-feed boxes
    /// are closed and everything else keeps what it shows.
    std::optional<OftpFormatBoxes> FormatChosen(bool extended, TOdetFileFormat format);
    /// The operator ticked or cleared a line-feed box: the partner's choice, unless variable records force it.
    void SetCRLFClicked(bool on);
    void RemoveCRLFClicked(bool on);
    /// Line-feed insertion was turned off for the EDI character set.
    void DropSetCRLF() { SetCRLFClicked(false); }

    bool SetCRLF() const { return setCRLF_; }
    bool RemoveCRLF() const { return removeCRLF_; }

    static bool TimeStampDetailsEnabled(bool extended, bool timeStamp) { return extended && timeStamp; }
    /// A copy has no counter of its own yet: the original's is not the copy's to change.
    static bool FileCounterEnabled(bool extended, bool isCopy) { return extended && !isCopy; }
    /// The warning that turning the extended settings on gives; none while the form opens.
    static std::optional<std::string> EnablingWarning(bool on, bool opening);

private:
    bool setCRLF_ = false;
    bool removeCRLF_ = false;
    bool forced_ = false; ///< variable records were chosen last
};

} // namespace qx5
