/*
 * Validates a certificate and lays out its names, dates, status and properties, with an optional
 * tree to switch between several. Both tree builders copy their certificates into `chainStore_`
 * and tag each entry with its index there; making an entry current sends that copy through
 * `DisplayCert`. Displaying sets `cert_` and `validity_`, so these describe the certificate shown
 * last, not a whole chain. `SetIsOwnCert` has to come before the display and `Refuse` after it,
 * because the display writes the labels afresh.
 */
#include "gui/certificates/cert_preview.h"

#include "common/dialogs/my_windows.h"
#include "foundation/dates.h"
#include "gui/certificates/cert_preview_rows.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/qt_text.h"
#include "gui/widgets/text_viewer.h"
#include "platform/format.h"
#include "security/certdb/cert_db.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>

namespace qx5 {

namespace {

// Both roles sit on column 0: a property row keeps its link addresses there, a chain entry its
// index in `chainStore_`.
constexpr int kLinksRole = Qt::UserRole + 1;
constexpr int kChainRole = Qt::UserRole + 2;

std::string StoreName(TCertDBStore store) {
    switch (store) {
    case TCertDBStore::csOwn: return Tr("the own certificate store");
    case TCertDBStore::csPartner: return Tr("the partner certificate store");
    case TCertDBStore::csUserCA: return Tr("the user defined issuer store");
    case TCertDBStore::csDefaultCA: return Tr("!QX5s default issuer store");
    case TCertDBStore::csTSL: return Tr("a TSL store");
    default: return Tr("a !QX5 store");
    }
}

// Either sign is enough, so a certificate that may sign others counts as a CA even where
// `Certificate::IsCA` says no.
bool IsCA(const Certificate& certificate) {
    return certificate.Has(KeyUsage::CertificateSigning) || certificate.IsCA();
}

std::string CertDate(SystemTime time) {
    return DateTimeToStrFmt(Tr("MM/DD/YYYY"), DateTime::FromSystem(time));
}

// Also undoes an earlier emphasis, since the labels are reused for the next certificate. Red takes
// effect together with `emphasise` only, so a valid certificate after an invalid one gets the
// normal colour back.
void Emphasise(QLabel& label, bool emphasise, bool red) {
    QFont font = label.font();
    font.setBold(emphasise);
    label.setFont(font);
    label.setStyleSheet(red && emphasise ? "color: #c00000;" : "");
}

} // namespace

TfrCertificatePreview::TfrCertificatePreview(QWidget* parent) : QWidget(parent) {
    icon_ = new QLabel;
    icon_->setPixmap(Icon(Ico::certificate).pixmap(48, 48));
    status_ = new QLabel;
    valid_ = new QLabel;
    valid_->setWordWrap(true);
    issuedTo_ = new QLabel;
    issuedBy_ = new QLabel;
    validFrom_ = new QLabel;
    validTo_ = new QLabel;
    // Names in a certificate are free text; without this a label would guess the format and could
    // render markup found in them.
    for (QLabel* label : {status_, valid_, issuedTo_, issuedBy_, validFrom_, validTo_})
        label->setTextFormat(Qt::PlainText);

    auto* header = new QGridLayout;
    header->addWidget(icon_, 0, 0, 4, 1, Qt::AlignTop);
    header->addWidget(status_, 0, 1, 1, 4);
    header->addWidget(valid_, 1, 1, 1, 4);
    header->addWidget(new QLabel(Q(Tr("Issued to:"))), 2, 1);
    header->addWidget(issuedTo_, 2, 2, 1, 3);
    header->addWidget(new QLabel(Q(Tr("Issued by:"))), 3, 1);
    header->addWidget(issuedBy_, 3, 2, 1, 3);
    header->addWidget(new QLabel(Q(Tr("Valid from"))), 4, 1);
    header->addWidget(validFrom_, 4, 2);
    header->addWidget(new QLabel(Q(Tr("until"))), 4, 3);
    header->addWidget(validTo_, 4, 4);
    header->setColumnStretch(4, 1);

    properties_ = new QTreeWidget;
    properties_->setHeaderLabels({Q(Tr("Name")), Q(Tr("Value"))});
    properties_->setColumnWidth(0, 170);
    properties_->setWordWrap(true);
    properties_->setContextMenuPolicy(Qt::CustomContextMenu);
    menu_ = new QMenu(this);
    menu_->addAction(Q(Tr("Show validation protocol")), this, [this] { ShowValidationProtocol(); });
    menu_->addSeparator();
    copy_ = menu_->addAction(Q(Tr("Copy to Clipboard")), this, [this] {
        // Copies the value column. On a detail row that is the detail, not the value of the row
        // above it.
        if (const QTreeWidgetItem* item = properties_->currentItem())
            QApplication::clipboard()->setText(item->text(1));
    });
    connect(properties_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PrepareMenu();
        menu_->popup(properties_->viewport()->mapToGlobal(at));
    });

    chain_ = new QTreeWidget;
    chain_->setHeaderLabels({Q(Tr("Certificates"))});
    // `clear` leaves no current item, hence the null check. The index is checked as well, because
    // the tree and `chainStore_` are emptied and filled one after the other.
    connect(chain_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item && item->data(0, kChainRole).isValid()) {
            const auto index = item->data(0, kChainRole).toULongLong();
            if (index < chainStore_.size())
                DisplayCert(chainStore_[index]);
        }
    });

    splitter_ = new QSplitter(Qt::Vertical);
    splitter_->addWidget(chain_);
    splitter_->addWidget(properties_);
    splitter_->setStretchFactor(1, 3);
    splitter_->setSizes({110, 400});
    chain_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(header);
    layout->addWidget(splitter_, 1);
}

// When the lookup fails, the certificate shown before stays in place, along with `cert_` and
// `validity_`.
bool TfrCertificatePreview::DisplayCert(const TCertReference& reference) {
    const std::optional<Certificate> certificate = CertDB().GetCert(reference, true);
    if (!certificate)
        return false;
    return DisplayCert(*certificate);
}

bool TfrCertificatePreview::DisplayCert(const Certificate& certificate) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Kept for `ShowValidationProtocol`, which validates this certificate again on request.
    cert_ = certificate;
    DisplayCertificateInfo(certificate);
    QApplication::restoreOverrideCursor();
    return true;
}

void TfrCertificatePreview::DisplayCertificateInfo(const Certificate& certificate) {
    properties_->clear();
    issuedTo_->setText(Q(IssuedName(certificate.Subject())));
    issuedBy_->setText(Q(IssuedName(certificate.Issuer())));
    validFrom_->setText(Q(CertDate(certificate.NotBefore())));
    validTo_->setText(Q(CertDate(certificate.NotAfter())));

    // `Validity()` returns this result, so a caller that judges a certificate has to display it
    // first.
    validity_ = CertDB().Trust().Validate(certificate);
    valid_->setText(Q(ValidityToString(validity_)));
    Emphasise(*valid_, !validity_.IsValid(), true);

    std::string status = certificate.IsSelfSigned() ? Tr("Certificate is self signed") : Tr("Certificate is CA signed");
    // An own self-signed certificate without its key reads "Certificate is self signed, private
    // key does not exist", in bold but not red. For others the key goes unmentioned.
    if (isOwnCert_)
        status += ", " + (certificate.Key() ? Tr("private key exists") : Tr("private key does not exist"));
    status_->setText(Q(status));
    Emphasise(*status_, isOwnCert_ && !certificate.Key(), false);

    for (const PropertyRow& row : CertificateRows(certificate)) {
        auto* item = new QTreeWidgetItem(properties_, {Q(row.name), Q(row.value)});
        item->setToolTip(1, Q(row.value));
        if (!row.links.empty()) {
            QStringList links;
            for (const std::string& link : row.links)
                links << Q(link);
            item->setData(0, kLinksRole, links);
        }
        // The detail becomes a child row with an empty name. It carries no links, so its context
        // menu offers none.
        if (!row.detail.empty())
            new QTreeWidgetItem(item, {QString(), Q(row.detail)});
    }
    properties_->resizeColumnToContents(0);
}

// Puts the reason in front of the current text, so a second call would stack another line on top.
// The next certificate displayed replaces the whole label.
void TfrCertificatePreview::Refuse(const std::string& reason) {
    valid_->setText(Q(reason) + "\n" + valid_->text());
    Emphasise(*valid_, true, true);
}

// The order of the list decides for a certificate held twice: one in both the own and the partner
// store is reported as own. `csNone` means that none of the five has it.
TCertDBStore TfrCertificatePreview::IsInStore(const Certificate& certificate) {
    for (TCertDBStore store : {TCertDBStore::csOwn, TCertDBStore::csPartner, TCertDBStore::csUserCA,
                               TCertDBStore::csDefaultCA, TCertDBStore::csTSL})
        if (CertDB().IsCertificatePresent(certificate, store))
            return store;
    return TCertDBStore::csNone;
}

// Appends the entry as the last child of `parent`; both callers rely on this to find the new item
// again.
void TfrCertificatePreview::AddChainEntry(QTreeWidgetItem* parent, const Certificate& certificate) {
    chainStore_.push_back(certificate);
    auto* item = new QTreeWidgetItem(parent, {Q(certificate.Subject().CommonName())});
    // The copy has to be stored first: the third certificate added makes the size 3 and gets index
    // 2.
    item->setData(0, kChainRole, static_cast<qulonglong>(chainStore_.size() - 1));
    const TCertDBStore store = IsInStore(certificate);
    item->setIcon(0, Icon(store == TCertDBStore::csNone ? Ico::certificateUnknown : Ico::certificate));
    std::string hint = item->text(0).toStdString();
    if (IsCA(certificate) && certificate.IsSelfSigned())
        hint += "\n" + Tr("Root certificate");
    else if (IsCA(certificate))
        hint += "\n" + Tr("CA certificate");
    else if (certificate.IsSelfSigned())
        hint += "\n" + Tr("Self signed certificate");
    if (store != TCertDBStore::csNone)
        hint += "\n" + Tr("Certificate already present in ") + StoreName(store);
    item->setToolTip(0, Q(hint));
}

// Walks the chain backwards and hangs each certificate under the one before. From server,
// intermediate, root it makes root the top entry, with index 0, and the server the innermost, with
// index 2.
void TfrCertificatePreview::AddCertChain(const CertificateList& chain) {
    chain_->clear();
    chainStore_.clear();
    QTreeWidgetItem* parent = chain_->invisibleRootItem();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        AddChainEntry(parent, *it);
        parent = parent->child(parent->childCount() - 1);
    }
    chain_->expandAll();
    // Selecting the entry is what displays the certificate, by way of `currentItemChanged`. An
    // empty chain leaves `parent` at the root and the earlier certificate on display.
    if (parent != chain_->invisibleRootItem())
        chain_->setCurrentItem(parent);
}

void TfrCertificatePreview::AddCerList(const CertificateList& certificates) {
    chain_->clear();
    chainStore_.clear();
    CertificateList all;
    // Certificates in the set may share issuers; a second copy would show up as a second entry in
    // the tree.
    const auto addUnique = [&all](const Certificate& certificate) {
        if (std::find(all.begin(), all.end(), certificate) == all.end())
            all.push_back(certificate);
    };
    for (const Certificate& certificate : certificates) {
        addUnique(certificate);
        CertificateList issuers;
        CertDB().ExportChainToStore(certificate, issuers, false);
        for (const Certificate& issuer : issuers)
            addUnique(issuer);
    }
    std::vector<bool> placed(all.size(), false);
    std::vector<QTreeWidgetItem*> items(all.size(), nullptr);
    // Skips the certificate itself: a self-signed one would otherwise be its own issuer and never
    // become a top entry. Among several possible issuers the first in `all` wins.
    const auto issuerIndex = [&all](std::size_t i) -> std::optional<std::size_t> {
        for (std::size_t j = 0; j < all.size(); ++j)
            if (j != i && all[i].IsIssuedBy(all[j]))
                return j;
        return std::nullopt;
    };
    // Certificates whose issuer is not in the set start the trees. Their entries have to exist
    // before others can be hung below them.
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!issuerIndex(i)) {
            AddChainEntry(chain_->invisibleRootItem(), all[i]);
            items[i] = chain_->topLevelItem(chain_->topLevelItemCount() - 1);
            placed[i] = true;
        }
    }
    // Repeats until a pass places nothing, as an issuer may stand behind its certificates. With
    // leaf, root, intermediate in `all`, root is already placed; the first pass places the
    // intermediate, the second the leaf, and the third ends the loop.
    for (bool progress = true; progress;) {
        progress = false;
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (placed[i])
                continue;
            const auto issuer = issuerIndex(i);
            if (issuer && placed[*issuer]) {
                AddChainEntry(items[*issuer], all[i]);
                items[i] = items[*issuer]->child(items[*issuer]->childCount() - 1);
                placed[i] = progress = true;
            }
        }
    }
    // What is left has issuers that lead round in a circle, such as two certificates that issued
    // each other, and so never reach a top entry.
    for (std::size_t i = 0; i < all.size(); ++i)
        if (!placed[i])
            MyWin().ShowWarning(Format("Certificate %s could sorted into the tree.", all[i].Subject().CommonName()));
    chain_->expandAll();
    // Displays the first top entry through the selection handler; an empty set leaves the earlier
    // certificate on display.
    if (chain_->topLevelItemCount() > 0)
        chain_->setCurrentItem(chain_->topLevelItem(0));
    EnableListOfCertificates(true);
}

void TfrCertificatePreview::EnableListOfCertificates(bool visible) {
    chain_->setVisible(visible);
}

void TfrCertificatePreview::SetIconVisible(bool visible) {
    icon_->setVisible(visible);
}

void TfrCertificatePreview::PrepareMenu() {
    const QTreeWidgetItem* item = properties_->currentItem();
    copy_->setEnabled(item && !item->text(1).isEmpty());
    const QList<QAction*> actions = menu_->actions();
    // The validation entry, the separator and the copy entry hold positions 0 to 2; what follows
    // are links of the row before. The loop runs over a copy of the list, so removing does not
    // shift the indexes. The menu does not delete a removed action, hence `deleteLater`. A new
    // fixed entry in the constructor would have to raise the 3.
    for (qsizetype i = 3; i < actions.size(); ++i)
        menu_->removeAction(actions[i]), actions[i]->deleteLater();
    if (!item)
        return;
    for (const QString& link : item->data(0, kLinksRole).toStringList()) {
        const std::string address = link.toStdString();
        QAction* open = menu_->addAction(Q(Format(Tr("Open \"%s\""), LinkCaption(address))), this,
                                         [this, address] { OpenLink(address); });
        // An address that may not be opened is still listed, but greyed out.
        open->setEnabled(IsOpenableLink(address));
    }
}

void TfrCertificatePreview::OpenLink(const std::string& link) {
    // A certificate is outside input: only web and directory addresses go to the desktop, never a file or a program.
    if (IsOpenableLink(link))
        QDesktopServices::openUrl(QUrl(Q(link), QUrl::StrictMode));
}

void TfrCertificatePreview::ShowValidationProtocol() {
    if (!cert_)
        return;
    std::string text;
    // Runs a validation of its own instead of reading `validity_`, so nothing has to be kept from
    // the display.
    for (const std::string& line : CertDB().Trust().ValidateProtocol(*cert_))
        text += line + "\n";
    TextViewer viewer(this);
    viewer.setWindowTitle(Q(Tr("Validation protocol")));
    viewer.resize(800, 600);
    viewer.SetText(text);
    viewer.SetReadOnly(true);
    viewer.exec();
}

} // namespace qx5
