#pragma once

#include "gui/partner_edit/partner_edit_dialog.h"
#include "platform/pki/certificate.h"
#include "security/certdb/cert_usage.h"

#include <QApplication>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace qx5 {
class TfrSimpleCertList;
}

namespace qx5::test {

/// Acts on the partner dialog once its modal loop runs, as an operator would; `act` ends by pressing OK or Cancel.
inline void WhenDialogOpens(std::function<void(TfmPartnerEditDlg&)> act) {
    QTimer::singleShot(0, [act = std::move(act)] {
        auto* dialog = dynamic_cast<TfmPartnerEditDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        act(*dialog);
        if (dialog->isVisible())
            dialog->reject(); // a failed expectation must not leave the test waiting
    });
}

/// The page of that class in the dialog.
template <typename Page>
Page& PageOf(TfmPartnerEditDlg& dialog) {
    for (TfrPartnerEditPage* page : dialog.Pages())
        if (auto* wanted = dynamic_cast<Page*>(page))
            return *wanted;
    throw std::runtime_error("no such page");
}

/// "NAME=value" for every field of the current record, memos by their text and numbers by their value, so that two
/// records that store the same compare equal however the file places them.
std::vector<std::string> RecordValues(const TPartnerDB& record);

/// Each page of the dialog, shown in turn, into the screenshot folder when QX5_SCREENSHOTS names one.
void ScreenshotPages(TfmPartnerEditDlg& dialog, const std::string& prefix);

/// Takes the certificate into the list as the import wizard hands over a file's, for `usages` (none: the list's one).
/// False when the list has it already.
bool ImportIntoList(TfrSimpleCertList& list, const Certificate& certificate, TCertUsageSet usages = {});

} // namespace qx5::test
