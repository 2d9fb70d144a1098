/*
 * Lists certificates for the operator to pick from, either the system's or those of the store that
 * belongs to the wizard's mode, and puts the pick into the shared values. Entering the page
 * rebuilds the whole tree. A pickable row carries an index into the list it was filled from, not
 * the object itself, so Next reads that list again and looks the index up. Next also sets the
 * selected method to match the kind of row picked from a store, and the wizard's later steps
 * depend on that.
 */
#include "gui/certificates/cert_store_page.h"

#include "common/dialogs/my_windows.h"
#include "foundation/dates.h"
#include "gui/certificates/cert_wizard_flow.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"
#include "platform/pki/certificate_files.h"
#include "security/certdb/cert_db.h"
#include "security/validation/cert_texts.h"

#include <QApplication>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qx5 {

namespace {

// A pickable row has one of the first two roles on column 0, holding its index in the certificate
// or the request list. Group headings and detail lines have neither, which is how Pickable tells
// them apart.
constexpr int kReferenceRole = Qt::UserRole + 1;
constexpr int kRequestRole = Qt::UserRole + 2;
constexpr int kDateRole = Qt::UserRole + 3;

/// A list row that sorts its date columns as dates.
class CertRow final : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Dates are compared by the serial number under kDateRole, because their text would sort by
    // month first: "12/01/2023" would come after "01/15/2024". Request rows carry no date, so they
    // read as 0 and rank equal in the date columns. The name column ignores case.
    bool operator<(const QTreeWidgetItem& other) const override {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        if (column > 0)
            return data(column, kDateRole).toDouble() < other.data(column, kDateRole).toDouble();
        return text(0).compare(other.text(0), Qt::CaseInsensitive) < 0;
    }
};

std::string ListDate(DateTime time) {
    return DateTimeToStrFmt(Tr("MM/DD/YYYY"), time);
}

struct ListEntry {
    std::string caption;
    DateTime from;
    DateTime until;
    std::string subject;
    std::string issuer;
};

// Adds a row with two grey detail lines below it and returns it, so that the caller can attach the
// index role. The date roles must match the columns they sort, 1 for the start and 2 for the end.
QTreeWidgetItem* AddEntry(QTreeWidgetItem* parent, const ListEntry& entry) {
    auto* item = new CertRow(parent, {Q(entry.caption), Q(ListDate(entry.from)), Q(ListDate(entry.until))});
    item->setIcon(0, Icon(Ico::certificate));
    item->setData(1, kDateRole, entry.from.ToSerial());
    item->setData(2, kDateRole, entry.until.ToSerial());
    for (const std::string& line : {Tr("Subject: ") + entry.subject, Tr("Issuer: ") + entry.issuer}) {
        auto* child = new QTreeWidgetItem(item, {Q(line)});
        // Spanning acts through the tree that the item belongs to, so the item has to be inserted
        // before this call.
        child->setFirstColumnSpanned(true);
        child->setForeground(0, QColor(Qt::darkGray));
    }
    return item;
}

// The first match wins: an entry that is no certificate is blue even if it is also being replaced,
// and validity is asked only of certificates with no replacement in progress. An invalid QColor
// means that the row keeps its default colour.
QColor ReferenceColour(const TCertReference& reference) {
    if (reference.type != TCertRefType::ctCertificate)
        return QColor(Qt::blue);
    if (reference.replaceInProgress)
        return QColor(Qt::gray);
    if (CertDB().IsInvalid(reference))
        return QColor(Qt::red);
    return {};
}

// Accepts null, which the tree passes when no row is current, for example after it was cleared.
bool Pickable(const QTreeWidgetItem* item) {
    return item && (item->data(0, kReferenceRole).isValid() || item->data(0, kRequestRole).isValid());
}

QTreeWidgetItem* GroupRow(QTreeWidget* list, const std::string& caption) {
    auto* group = new QTreeWidgetItem(list, {Q(caption)});
    group->setFirstColumnSpanned(true);
    QFont font = group->font(0);
    font.setBold(true);
    group->setFont(0, font);
    return group;
}

} // namespace

CertStorePage::CertStorePage(CertWizardHost& host) : CertWizardPage(host), list_(new QTreeWidget) {
    list_->setHeaderLabels({Q(Tr("Common name")), Q(Tr("Valid from")), Q(Tr("Valid until"))});
    list_->setColumnWidth(0, 300);
    list_->setSortingEnabled(true);
    // Starts with the latest "Valid from" on top.
    list_->sortByColumn(1, Qt::DescendingOrder);
    connect(list_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { Host().EnableNext(Pickable(item)); });
    // A double click acts like the Next button, but only on a pickable row; on a heading or a
    // detail line it moves nothing on.
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (Pickable(item))
            Host().Next();
    });
    (new QVBoxLayout(this))->addWidget(list_);
}

PageButtons CertStorePage::Enter() {
    // The override cursor is a stack of the whole application, so this call needs the matching
    // restore at the end.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    list_->setUpdatesEnabled(false);
    // With sorting on, rows would be moved while they are still being filled and have no date
    // roles yet. Switching it on again below sorts once, by the column and order that the header
    // shows.
    list_->setSortingEnabled(false);
    list_->clear();
    if (Values().selectedMethod == TSelectCertMethod::scmWinStore)
        FillSystemCertificates();
    else
        FillStore();
    list_->setSortingEnabled(true);
    list_->setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();
    // Next stays disabled until a pickable row becomes current.
    return {false, true};
}

void CertStorePage::FillSystemCertificates() {
    const CertificateList system = SystemCertificates();
    for (std::size_t i = 0; i < system.size(); ++i) {
        const Certificate& certificate = system[i];
        QTreeWidgetItem* item =
            AddEntry(list_->invisibleRootItem(),
                     {certificate.Subject().DisplayName(), DateTime::FromSystem(certificate.NotBefore()),
                      DateTime::FromSystem(certificate.NotAfter()), RDNToString(certificate.Subject()),
                      RDNToString(certificate.Issuer())});
        // This index counts in the order of SystemCertificates(), not in the sorted order on
        // screen; Next looks it up in the same list.
        item->setData(0, kReferenceRole, static_cast<qulonglong>(i));
    }
}

// Only the own store has outstanding requests. If there are some, certificates and requests each
// go under a heading of their own; otherwise the certificates are top-level rows and no heading
// appears.
void CertStorePage::FillStore() {
    const TCertDBStore store = StoreOf(Values().mode);
    const TCertRefList references = CertDB().GetCertRefsFromStore(store);
    const std::vector<TCertRequest> requests =
        store == TCertDBStore::csOwn ? CertDB().GetRequests() : std::vector<TCertRequest>{};
    QTreeWidgetItem* certificates = list_->invisibleRootItem();
    QTreeWidgetItem* outstanding = nullptr;
    if (!requests.empty()) {
        certificates = GroupRow(list_, Tr("Certificates"));
        outstanding = GroupRow(list_, Tr("Outstanding certificate requests"));
    }
    for (std::size_t i = 0; i < references.size(); ++i) {
        const TCertReference& reference = references[i];
        QTreeWidgetItem* item = AddEntry(certificates, {reference.GetCommonName(), reference.validFrom,
                                                        reference.validTo, reference.subject, reference.issuer});
        item->setData(0, kReferenceRole, static_cast<qulonglong>(i));
        if (const QColor colour = ReferenceColour(reference); colour.isValid())
            for (int column = 0; column < 3; ++column)
                item->setForeground(column, colour);
    }
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const std::optional<CertificateRequest> request = requests[i].GetCSR();
        // A request that yields no CSR is still listed, with an empty name; Next refuses it with
        // an error.
        const DistinguishedName name = request ? request->Subject() : DistinguishedName();
        auto* item = new CertRow(outstanding, {Q(name.CommonName())});
        item->setIcon(0, Icon(Ico::certificateRequest));
        item->setData(0, kRequestRole, static_cast<qulonglong>(i));
        auto* child = new QTreeWidgetItem(item, {Q(Tr("Subject: ") + RDNToString(name))});
        child->setFirstColumnSpanned(true);
    }
    // Groups start collapsed in a tree widget, which would hide the rows that the operator came to
    // pick.
    if (outstanding) {
        certificates->setExpanded(true);
        outstanding->setExpanded(true);
    }
}

// Turns the current row into a certificate or a request in the shared values and moves on. The
// lists are read again here, so each index is checked against the size of the new list before it
// is used.
void CertStorePage::Next() {
    QTreeWidgetItem* item = list_->currentItem();
    if (!item)
        return;
    CertWizardValues& values = Values();
    if (item->data(0, kRequestRole).isValid()) {
        const std::vector<TCertRequest> requests = CertDB().GetRequests();
        const auto index = item->data(0, kRequestRole).toULongLong();
        if (index >= requests.size() || !requests[index].GetCSR()) {
            MyWin().ShowError(Tr("No certificate request found, for this referenz"));
            return;
        }
        values.pickedRequest = requests[index];
        values.certReq = requests[index].GetCSR();
        // From here on the wizard treats the run as one for a stored request. Picking a
        // certificate on a later visit sets the method back to scmOwnStore below.
        values.selectedMethod = TSelectCertMethod::scmOwnStoreCertReq;
        Host().GoTo(WizardPage::tshCertReqSummary);
        return;
    }
    if (!item->data(0, kReferenceRole).isValid())
        return;
    const auto index = item->data(0, kReferenceRole).toULongLong();
    if (values.selectedMethod == TSelectCertMethod::scmWinStore) {
        const CertificateList system = SystemCertificates();
        if (index < system.size())
            values.cert = system[index];
    } else {
        const TCertRefList references = CertDB().GetCertRefsFromStore(StoreOf(values.mode));
        // The private key is asked for only in the mode that requires one.
        if (index < references.size())
            values.cert = CertDB().GetCert(references[index], values.mode == TSelectCertMode::smoRequirePrivateKey);
        values.selectedMethod = TSelectCertMethod::scmOwnStore;
    }
    if (values.cert)
        Host().GoTo(WizardPage::tshCertPreview);
}

} // namespace qx5
