/*
 * Asks for the partner's host, or for none when the partner only calls in. Enter puts an example
 * address into an empty box, Take reports the box and the tick, and Leave drops a passive
 * partner's address once the step is accepted.
 */
#include "gui/partner_wizard/partner_host_page.h"

#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace qx5 {
namespace {

/// Example addresses for an empty host box.
constexpr auto kExampleTLSHost = "oftp2.example.com";
constexpr auto kExampleTCPHost = "oftp.example.com";

} // namespace

PartnerHostPage::PartnerHostPage(PartnerWizardHost& host)
    : NewPartnerPage(host), host_(new QLineEdit), passive_(new QCheckBox(Q(Tr("No active connections allowed")))) {
    auto* layout = new QFormLayout(this);
    layout->addRow(AddSummary());
    layout->addRow(Q(Tr("Host / IP address:")), host_);
    layout->addRow(passive_);
    connect(passive_, &QCheckBox::toggled, host_, [this](bool on) { host_->setEnabled(!on); });
}

void PartnerHostPage::Enter() {
    if (host_->text().trimmed().isEmpty() && !passive_->isChecked())
        host_->setText(Steps().Type() == TPartnerType::ptOFTP2 ? kExampleTLSHost : kExampleTCPHost);
    host_->setFocus();
}

void PartnerHostPage::Take(NewPartnerResult& typed) const {
    // Take runs for other partner types too; the test keeps an unused host box from overwriting
    // the ISDN number in the same field.
    if (Steps().TcpType())
        typed.numberOrHost = host_->text().toStdString();
    typed.passive = passive_->isChecked();
}

void PartnerHostPage::Leave() {
    if (passive_->isChecked())
        host_->clear();
}

void PartnerHostPage::TakeDefaults(const StationDefaults& defaults) {
    passive_->setChecked(defaults.passive);
    host_->setText(Q(defaults.host));
}

QWidget* PartnerHostPage::Box(PartnerWizardBox box) {
    return box == PartnerWizardBox::host ? host_ : nullptr;
}

} // namespace qx5
