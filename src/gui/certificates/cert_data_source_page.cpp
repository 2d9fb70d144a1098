/*
 * Lets the operator start from blank data or from a certificate of the own store. Enter rebuilds
 * the list on each visit, Source turns the choice back into a certificate by the digest kept in
 * the row, and Took remembers that certificate so that the next Enter selects it again. Next calls
 * the takeOver_ callback before the wizard moves on.
 */
#include "gui/certificates/cert_data_source_page.h"

#include "foundation/dates.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/qt_text.h"
#include "platform/encoding.h"
#include "platform/format.h"
#include "security/certdb/cert_db.h"

#include <QApplication>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qx5 {

namespace {

// Only the certificate rows carry data under this role; the detail rows below them don't, and
// Pickable tells the two apart by it.
constexpr int kReferenceRole = Qt::UserRole + 1;

bool Pickable(const QTreeWidgetItem* item) {
    return item && item->data(0, kReferenceRole).isValid();
}

} // namespace

CertDataSourcePage::CertDataSourcePage(CertWizardHost& host, std::function<void()> takeOver)
    : CertWizardPage(host), takeOver_(std::move(takeOver)), newData_(new QRadioButton),
      existingData_(new QRadioButton(Q(Tr("Use data from an existing certificate")))), list_(new QTreeWidget) {
    list_->setHeaderLabels({Q(Tr("Common name")), Q(Tr("Valid from")), Q(Tr("Valid until"))});
    list_->setColumnWidth(0, 300);
    list_->setEnabled(false);
    // The two radio buttons exclude each other, so this one signal covers both directions:
    // choosing the existing data arrives here as on == false. The page check keeps a change made
    // while another page is shown from altering that page's Next button.
    connect(newData_, &QRadioButton::toggled, this, [this](bool on) {
        list_->setEnabled(!on);
        if (Host().Page() == WizardPage::tshNewDataOrFromExistingCert)
            Host().EnableNext(on || Pickable(list_->currentItem()));
    });
    // With new data chosen, the current row has no say in whether Next is enabled.
    connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (Host().Page() == WizardPage::tshNewDataOrFromExistingCert && existingData_->isChecked())
            Host().EnableNext(Pickable(item));
    });
    // A double click on a certificate acts as Next; on a detail row it does nothing here.
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (Pickable(item))
            Host().Next();
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(newData_);
    layout->addWidget(existingData_);
    layout->addWidget(list_, 1);
}

void CertDataSourcePage::ChooseNewData() {
    newData_->setChecked(true);
}

PageButtons CertDataSourcePage::Enter() {
    const bool request = Values().ForRequest();
    newData_->setText(Q(request ? Tr("Enter new data for the request") : Tr("Enter new data for the certificate")));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    list_->clear();
    for (const TCertReference& reference : CertDB().GetCertRefsFromStore(TCertDBStore::csOwn)) {
        const std::optional<Certificate> source = CertDB().GetCert(reference);
        // Keeps self-signed certificates for a new certificate and the others for a request. For a
        // request, !request is false, so a self-signed source (true != false) is skipped.
        // References whose certificate can't be loaded are skipped too.
        if (!source || source->IsSelfSigned() != !request)
            continue;
        auto* item = new QTreeWidgetItem(list_, {Q(reference.GetCommonName()),
                                                 Q(DateTimeToStrFmt(Tr("MM/DD/YYYY"), reference.validFrom)),
                                                 Q(DateTimeToStrFmt(Tr("MM/DD/YYYY"), reference.validTo))});
        item->setIcon(0, Icon(Ico::certificate));
        // The digest is stored as hex text, which Source decodes to look the certificate up.
        item->setData(0, kReferenceRole, Q(ToHex(reference.digest)));
        for (const std::string& line : {Tr("Subject: ") + reference.subject, Tr("Issuer: ") + reference.issuer})
            (new QTreeWidgetItem(item, {Q(line)}))->setFirstColumnSpanned(true);
        // The list was cleared above, so the earlier choice has to be found again by its digest;
        // if it is no longer listed, no row is selected here.
        if (lastSource_ && lastSource_->digest == reference.digest)
            list_->setCurrentItem(item);
    }
    QApplication::restoreOverrideCursor();
    return {newData_->isChecked() || list_->currentItem() != nullptr, true};
}

// The following pages must be filled before GoOn leads to them.
void CertDataSourcePage::Next() {
    takeOver_();
    Host().GoOn(WizardPage::tshNewDataOrFromExistingCert);
}

// Gives nothing for new data, for no row or a detail row, and for a digest that can't be decoded.
// The store is asked at the time of the call, not when the list was built.
std::optional<Certificate> CertDataSourcePage::Source() const {
    if (newData_->isChecked())
        return std::nullopt;
    const QTreeWidgetItem* item = list_->currentItem();
    if (!Pickable(item))
        return std::nullopt;
    const std::optional<Bytes> digest = FromHex(item->data(0, kReferenceRole).toString().toStdString());
    if (!digest)
        return std::nullopt;
    return CertDB().FindCertificateByHash(*digest, TCertDBStore::csOwn, false);
}

// The first source counts as changed. Taking A, A and then B gives true, false, true.
bool CertDataSourcePage::Took(const Certificate& source) {
    TCertReference taken = TCertReference::CreateFromCert(source, TCertDBStore::csOwn);
    // Compared before the move below, which replaces lastSource_ and empties taken.
    const bool changed = !lastSource_ || lastSource_->digest != taken.digest;
    lastSource_ = std::move(taken);
    return changed;
}

} // namespace qx5
