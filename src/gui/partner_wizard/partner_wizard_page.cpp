/*
 * Creates a page's summary label with rich text fixed rather than guessed.
 */
#include "gui/partner_wizard/partner_wizard_page.h"

#include <QLabel>

namespace qx5 {

QLabel* NewPartnerPage::AddSummary() {
    summary_ = new QLabel;
    summary_->setTextFormat(Qt::RichText);
    return summary_;
}

} // namespace qx5
