/*
 * Helpers for tests of the certificate list and the partner dialog. One hands a list a wizard
 * whose values are set in code, one turns a record into lines of text that can be compared, and
 * one takes a picture of each dialog page.
 */
#include "gui/support/dialog_driver.h"

#include "gui/certificates/cert_wizard.h"
#include "gui/certificates/simple_cert_list.h"
#include "gui/support/gui_fixture.h"
#include "platform/ansi_string.h"

#include <QListWidget>
#include <cstdlib>

namespace qx5::test {

bool ImportIntoList(TfrSimpleCertList& list, const Certificate& certificate, TCertUsageSet usages) {
    TfmSelectCertWizard wizard;
    wizard.Values().selectedMethod = TSelectCertMethod::scmFile;
    wizard.Values().cert = certificate;
    wizard.Values().usages = usages;
    return list.AddFromWizard(wizard);
}

std::vector<std::string> RecordValues(const TPartnerDB& record) {
    std::vector<std::string> values;
    for (std::size_t index = 0; index < record.GetFieldCount(); ++index) {
        const TDBField& field = record.GetField(index);
        const bool numeric = field.Definition().type == FieldType::Numeric;
        values.push_back(field.GetName() + "=" +
                         (numeric ? std::to_string(field.GetAsInt()) : ToUtf8(field.GetAsString())));
    }
    return values;
}

void ScreenshotPages(TfmPartnerEditDlg& dialog, const std::string& prefix) {
    // SaveScreenshot makes the same check; testing here as well spares the page changes, so the
    // dialog stays untouched when no folder is named.
    if (!std::getenv("QX5_SCREENSHOTS"))
        return;
    // Remembered because the loop moves through the pages; the caller gets its own page back at
    // the end.
    const int selected = dialog.PageList().currentRow();
    for (int page = 0; page < dialog.PageList().count(); ++page) {
        dialog.SelectPage(page);
        SaveScreenshot(dialog, prefix + "_" + std::to_string(page));
    }
    dialog.SelectPage(selected);
}

} // namespace qx5::test
