/*
 * Asks for subject, issuer and key usages and writes them into the shared wizard values. Fill
 * loads the fields on the first Enter only; after that the page keeps what the operator entered.
 * Subject and issuer go back into the values in Next, while a key usage is changed there as soon
 * as its box is clicked.
 */
#include "gui/certificates/cert_identification_page.h"

#include "common/dialogs/my_windows.h"
#include "gui/certificates/cert_wizard_flow.h"
#include "gui/widgets/hint_label.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"
#include "security/certdb/cert_db.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qx5 {

namespace {

struct KeyUsageBox {
    const char* caption;
    TCertRefKeyUsage usage;
};

// The constructor makes one check box per entry in this order, and Fill pairs entry i with
// keyUsageBoxes_[i]. A new entry gets its box without further changes.
constexpr KeyUsageBox kKeyUsageBoxes[] = {
    {TrNoop("Key encipherment"), TCertRefKeyUsage::ckuKeyEncipherment},
    {TrNoop("Digital signature"), TCertRefKeyUsage::ckuDigitalSignature},
    {TrNoop("Client authentication"), TCertRefKeyUsage::ckuClientAuthentication},
    {TrNoop("Server authentication"), TCertRefKeyUsage::ckuServerAuthentication},
};

} // namespace

CertIdentificationPage::CertIdentificationPage(CertWizardHost& host, QPushButton& keyUsagesButton)
    : CertWizardPage(host), keyUsagesButton_(keyUsagesButton), subject_(new QLineEdit), issuer_(new QComboBox),
      issuerLines_(HintLabel({})), keyUsageLabel_(new QLabel(Q(Tr("Key usages")))) {
    connect(issuer_, &QComboBox::currentIndexChanged, this, [this](int index) { ShowIssuerLines(index); });
    auto* form = new QFormLayout(this);
    form->addRow(
        HintLabel(Tr("Enter only the common name or the full subject in the form\r\n\"CN=Common name,C=DE,O=Velmora "
                     "Software,OU=[...]\"")));
    form->addRow(Q(Tr("Subject")), subject_);
    form->addRow(Q(Tr("Issuer")), issuer_);
    form->addRow(QString(), issuerLines_);
    auto* boxes = new QVBoxLayout;
    for (const auto& [caption, usage] : kKeyUsageBoxes) {
        auto* box = new QCheckBox(Q(Tr(caption)));
        // Listens to clicked, not toggled, because clicked is sent for the operator's actions
        // only; setChecked in Fill thus doesn't write back into the values.
        connect(box, &QCheckBox::clicked, this, [this, usage = usage](bool checked) {
            if (checked)
                Values().keyUsages.Insert(usage);
            else
                Values().keyUsages.Erase(usage);
        });
        keyUsageBoxes_.push_back(box);
        boxes->addWidget(box);
    }
    form->addRow(keyUsageLabel_, boxes);
}

// An index of -1, which the combo box reports when nothing is selected, clears the lines, as does
// one beyond the known subjects.
void CertIdentificationPage::ShowIssuerLines(int index) {
    issuerLines_->setText(index >= 0 && static_cast<std::size_t>(index) < issuerSubjects_.size()
                              ? Q(SubjectLines(issuerSubjects_[static_cast<std::size_t>(index)]))
                              : QString());
}

// Only shows or hides the boxes; the usages chosen stay in force while hidden. The button belongs
// to the wizard, so its caption has to be kept in step here.
void CertIdentificationPage::ShowKeyUsages(bool open) {
    keyUsagesOpen_ = open;
    keyUsageLabel_->setVisible(open);
    for (QCheckBox* box : keyUsageBoxes_)
        box->setVisible(open);
    keyUsagesButton_.setText(Q(open ? Tr("Hide key usages") : Tr("Show key usages")));
}

PageButtons CertIdentificationPage::Enter() {
    // Filling again on a return to the page would replace the operator's input with the stored
    // values.
    if (!std::exchange(filled_, true))
        Fill();
    // Next is available at once, since the input is checked only when it is pressed. Going back is
    // barred while the defaults are edited.
    return {true, Values().mode != TSelectCertMode::smoEditDefault};
}

void CertIdentificationPage::Fill() {
    const CertWizardValues& values = Values();
    subject_->setText(Q(ShownSubject(values.subject)));
    const IssuerChoice choice = IssuerChoices(CertDB().Trust().ListIsserCommonNames(), values.issuer);
    // The combo box shows names, but the wizard needs full subjects. Both lists must keep the same
    // order, because the row index is used to look up the subject.
    issuerSubjects_ = choice.subjects;
    {
        // Clearing and refilling the box changes its index several times; blocked signals keep
        // ShowIssuerLines from running on these intermediate states. For the same reason it has to
        // be called by hand once the block ends.
        const QSignalBlocker block(issuer_);
        issuer_->clear();
        for (const std::string& name : choice.names)
            issuer_->addItem(Q(name));
        issuer_->setCurrentIndex(choice.selected);
    }
    ShowIssuerLines(issuer_->currentIndex());
    for (std::size_t i = 0; i < std::size(kKeyUsageBoxes); ++i)
        keyUsageBoxes_[i]->setChecked(values.keyUsages.Contains(kKeyUsageBoxes[i].usage));
    // The boxes start open only if a usage is already set, so that existing choices are visible.
    ShowKeyUsages(!values.keyUsages.Empty());
}

void CertIdentificationPage::Next() {
    const QString trimmed = subject_->text().trimmed();
    if (trimmed.isEmpty()) {
        MyWin().ShowError(Tr("You must enter at least a common name or a full subject."));
        subject_->setFocus();
        return;
    }
    // Without an issuer the index is -1, which must not reach the subject lookup below.
    if (issuer_->currentIndex() < 0) {
        MyWin().ShowError(Tr("You must select an issuer."));
        issuer_->setFocus();
        return;
    }
    CertWizardValues& values = Values();
    values.subject = trimmed.toStdString();
    values.issuer = issuerSubjects_[static_cast<std::size_t>(issuer_->currentIndex())];
    // A certificate held from before need not match the subject and issuer just entered, so it is
    // dropped.
    values.cert.reset();
    Host().GoOn(WizardPage::tshCommonNameIssuer);
}

} // namespace qx5
