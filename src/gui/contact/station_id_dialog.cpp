/*
 * Puts the Odette code editor into an OK/Cancel dialog: an ID to be edited is cut into the
 * editor's fields, and Id reads the finished one back from the editor.
 */
#include "gui/contact/station_id_dialog.h"

#include "foundation/text.h"
#include "gui/options/page_helpers.h"
#include "gui/partner_widgets/odette_codes.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

namespace qx5 {

StationIdDialog::StationIdDialog(QWidget* owner, const std::string& caption, const std::string& preset)
    : QDialog(owner), codes_(new TfrOdetteCodes) {
    setWindowTitle(Q(caption));
    codes_->Init(true);
    if (!preset.empty()) {
        // Brought to 25 characters first, so that the fixed positions exist: one leading
        // character, which is skipped, then 4 for the ICD, 14 for the organisation code and 6 for
        // the sub-address.
        const AnsiString id = FitString(ToAnsi(preset), 25);
        codes_->SwitchToSplitView();
        codes_->SetSSID_ICD(AnsiView(id).substr(1, 4));
        codes_->SetSSID_Code(AnsiView(id).substr(5, 14));
        codes_->SetSSID_CSA(AnsiView(id).substr(19, 6));
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(codes_);
    layout->addStretch();
    layout->addWidget(buttons);
    resize(540, 180);
}

std::string StationIdDialog::Id() const {
    return ToUtf8(codes_->GetSSID());
}

} // namespace qx5
