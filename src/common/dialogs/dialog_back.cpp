/*
 * Picks a default answer by fixed preference: Yes and No give `mrNo`, Retry and Ignore give
 * `mrCancel`.
 */
#include "common/dialogs/dialog_back.h"

namespace qx5 {

TModalResult CautiousAnswer(const TMyWinDialogButtons& buttons) {
    using enum TModalResult;
    for (const TModalResult button : {mrCancel, mrNo, mrAbort, mrClose, mrOk})
        if (buttons.contains(button))
            return button;
    return mrCancel;
}

} // namespace qx5
