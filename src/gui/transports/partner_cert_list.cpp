#include "gui/transports/partner_cert_list.h"

#include "common/dialogs/my_windows.h"
#include "foundation/dates.h"
#include "gui/options/page_helpers.h"
#include "platform/clock.h"
#include "platform/file_stream.h"
#include "platform/format.h"
#include "platform/pki/certificate_files.h"
#include "security/certdb/cert_db.h"
#include "security/certdb/cert_usage.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace qx5 {
namespace {

constexpr int kFirstUsageColumn = 2;

std::vector<TCertUsage> UsagesOf(const TCertUsageSet& set) {
    std::vector<TCertUsage> usages;
    for (const TCertUsage usage :
         {TCertUsage::cuOFTP2_TLS, TCertUsage::cuOFTP2_FileEncrytion, TCertUsage::cuOFTP2_FileSigning,
          TCertUsage::cuOFTP2_EERPSigning, TCertUsage::cuOFTP2_Authentication, TCertUsage::cuAS2_MDNSigning})
        if (set.Contains(usage))
            usages.push_back(usage);
    return usages;
}

} // namespace

PartnerCertList::PartnerCertList(TCertItemIdentifier id, QWidget* parent)
    : QWidget(parent), id_(std::move(id)), usages_(UsagesOf(id_.usages)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tree_ = new QTreeWidget;
    tree_->setRootIsDecorated(false);
    QStringList headers{Q(Tr("Certificate")), Q(Tr("Valid to"))};
    for (const TCertUsage usage : usages_)
        headers << Q(CertUsageToDescription(usage));
    tree_->setHeaderLabels(headers);
    tree_->header()->setStretchLastSection(false);
    tree_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tree_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tree_->setMinimumHeight(110);
    layout->addWidget(tree_);
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(Q(Tr("Add from file...")));
    auto* remove = new QPushButton(Q(Tr("Remove")));
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(add, &QPushButton::clicked, this, [this] { AddFromFile(); });
    connect(remove, &QPushButton::clicked, this, [this] { RemoveSelected(); });
    connect(tree_, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item, int column) { UsageToggled(item, column); });
}

void PartnerCertList::InitNew() {
    rows_.clear();
    modified_ = false;
    Fill();
}

void PartnerCertList::Load(const std::string& keyCode) {
    rows_.clear();
    if (const auto item = CertDB().GetPartnerCertItem(id_.name, keyCode, false))
        for (const TCertReference& reference : item->refs)
            rows_.push_back(
                {reference, std::nullopt, reference.IsWithinValidity(Now()) && !CertDB().IsInvalid(reference)});
    modified_ = false;
    Fill();
}

void PartnerCertList::Save(const std::string& keyCode) {
    TCertItem item{.name = id_.name, .mandantIdx = 0, .refs = {}};
    for (Row& row : rows_) {
        if (row.added)
            CertDB().AddCertificate(*row.added, TCertDBStore::csPartner);
        row.added.reset();
        item.refs.push_back(row.reference);
    }
    CertDB().SetPartnerCertItem(id_.name, keyCode, std::move(item));
    modified_ = false;
}

bool PartnerCertList::AddCertificate(const Certificate& certificate) {
    const bool present = std::any_of(rows_.begin(), rows_.end(),
                                     [&](const Row& row) { return row.reference.digest == certificate.Sha1(); });
    if (present)
        return false;
    TCertReference reference = TCertReference::CreateFromCert(certificate, TCertDBStore::csPartner, id_.usages);
    const bool valid = CertDB().Validate(certificate).IsValid();
    rows_.push_back({std::move(reference), certificate, valid});
    Fill();
    Changed();
    return true;
}

void PartnerCertList::AddFromFile() {
    const QString file =
        QFileDialog::getOpenFileName(this, Q(Tr("Select certificate file")), QString(),
                                     Q(Tr("Certificates (*.cer *.crt *.pem *.der *.p7b);;Any file (*)")));
    if (file.isEmpty())
        return;
    try {
        const CertificateList certificates = ReadCertificates(ReadFile(Path(file.toStdString())));
        if (certificates.empty())
            throw Exception(Tr("The file holds no certificate."));
        for (const Certificate& certificate : certificates)
            AddCertificate(certificate);
    } catch (const std::exception& error) {
        MyWin().ShowError(Tr("The certificate could not be read."), error.what());
    }
}

void PartnerCertList::RemoveSelected() {
    const int index = tree_->indexOfTopLevelItem(tree_->currentItem());
    if (index < 0)
        return;
    rows_.erase(rows_.begin() + index);
    Fill();
    Changed();
}

bool PartnerCertList::HasUsage(TCertUsage usage) const {
    return std::any_of(rows_.begin(), rows_.end(), [usage](const Row& row) { return row.reference.HasUsage(usage); });
}

bool PartnerCertList::HasValid(TCertUsage usage) const {
    return std::any_of(rows_.begin(), rows_.end(),
                       [usage](const Row& row) { return row.valid && row.reference.HasUsage(usage); });
}

bool PartnerCertList::Contains(const Certificate& certificate, TCertUsage usage) const {
    return std::any_of(rows_.begin(), rows_.end(), [&](const Row& row) {
        return row.reference.digest == certificate.Sha1() && row.reference.HasUsage(usage);
    });
}

void PartnerCertList::Fill() {
    filling_ = true;
    tree_->clear();
    for (const Row& row : rows_) {
        auto* item = new QTreeWidgetItem(tree_);
        item->setText(0,
                      Q(row.reference.GetCommonName().empty() ? row.reference.subject : row.reference.GetCommonName()));
        item->setToolTip(0, Q(row.reference.subject));
        item->setText(1, Q(DateToStr(row.reference.validTo)));
        item->setIcon(0, QIcon::fromTheme(row.valid ? "security-high" : "security-low"));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        for (std::size_t u = 0; u < usages_.size(); ++u)
            item->setCheckState(kFirstUsageColumn + static_cast<int>(u),
                                row.reference.usages.Contains(usages_[u]) ? Qt::Checked : Qt::Unchecked);
    }
    filling_ = false;
}

void PartnerCertList::UsageToggled(QTreeWidgetItem* item, int column) {
    if (filling_ || column < kFirstUsageColumn)
        return;
    const int index = tree_->indexOfTopLevelItem(item);
    const TCertUsage usage = usages_[column - kFirstUsageColumn];
    TCertUsageSet& usages = rows_[index].reference.usages;
    if (item->checkState(column) == Qt::Checked)
        usages.Insert(usage);
    else
        usages.Erase(usage);
    Changed();
}

void PartnerCertList::Changed() {
    modified_ = true;
    if (onChange)
        onChange();
}

} // namespace qx5
