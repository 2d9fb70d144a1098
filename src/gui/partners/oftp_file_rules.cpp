/*
 * Load sets the two stored flags, FormatChosen derives the display from them and sets `forced_`,
 * and the two click handlers consult `forced_` before they write a flag.
 */
#include "gui/partners/oftp_file_rules.h"

#include "platform/format.h"

namespace qx5 {

void OftpFileRules::Load(bool setCRLF, bool removeCRLF) {
    setCRLF_ = setCRLF;
    removeCRLF_ = removeCRLF;
}

std::optional<OftpFormatBoxes> OftpFileRules::FormatChosen(bool extended, TOdetFileFormat format) {
    if (!extended)
        return std::nullopt;
    const bool variable = format == TOdetFileFormat::offVariable;
    // Set before the boxes are returned, so a click handler that runs while they are being drawn
    // already finds the right state.
    forced_ = variable;
    // With `setCRLF_` false, variable records still show a tick; choosing `offFixed` next gives
    // false || false, and the box is clear again.
    return OftpFormatBoxes{.fixSizeEnabled = format == TOdetFileFormat::offFixed,
                           .varSizeEnabled = variable,
                           .lineFeedsEnabled = !variable,
                           .setCRLF = variable || setCRLF_,
                           .removeCRLF = variable || removeCRLF_};
}

void OftpFileRules::SetCRLFClicked(bool on) {
    if (!forced_)
        setCRLF_ = on;
}

void OftpFileRules::RemoveCRLFClicked(bool on) {
    if (!forced_)
        removeCRLF_ = on;
}

std::optional<std::string> OftpFileRules::EnablingWarning(bool on, bool opening) {
    if (!on || opening)
        return std::nullopt;
    return Tr("Warning!\r\nOnly change the file settings, if it is absolutely necessary!\r\n"
              "Wrong settings may damage the data transmission.");
}

} // namespace qx5
