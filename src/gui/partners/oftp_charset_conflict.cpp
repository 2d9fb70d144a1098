#include "gui/partners/oftp_charset_conflict.h"

#include "common/dialogs/my_windows.h"
#include "platform/format.h"

namespace qx5 {

bool CharsetConflicts(bool ediActive, bool convertsReceivedFiles, int ediCharset) {
    return ediActive && convertsReceivedFiles && ediCharset > 0;
}

CharsetRemedy AskCharsetRemedy() {
    const std::optional<int> choice = MyWin().QueryOptions(
        {.title = Tr("Conflicting character set settings"),
         .text = Tr("Using a different character set than ASCII in EDI settings while EBCDIC to ASCII conversion "
                    "and/or line feed insertion are enabled in file settings can cause corrupted data!"),
         .buttons = {TModalResult::mrCancel},
         .type = TMsgDlgType::mtWarning},
        {{Tr("Deactive conversion and line feed insertion in file settings"),
          {},
          static_cast<int>(CharsetRemedy::dropConversion)},
         {Tr("Change EDI character set to ASCII"), {}, static_cast<int>(CharsetRemedy::asciiCharset)}});
    return choice ? static_cast<CharsetRemedy>(*choice) : CharsetRemedy::keepBoth;
}

} // namespace qx5
