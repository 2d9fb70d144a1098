/*
 * Shows certificate references in a tree and edits working copies of them. An InitFrame call leads
 * through Init to UpdateList, which loads one merged item per client or partner from the
 * certificate database and draws its references. Each reference row carries two indexes into the
 * working items; the button handlers use them to find what the selection stands for, change it
 * there and have the rows rebuilt. Save splits the merged items up again by identifier and writes
 * the references back. Certificates and requests brought in by the wizard enter the database at
 * once, without waiting for Save.
 */
#include "gui/certificates/simple_cert_list.h"

#include "common/dialogs/my_windows.h"
#include "foundation/dates.h"
#include "foundation/text.h"
#include "gui/certificates/cert_file_dialog.h"
#include "gui/certificates/cert_req_summary.h"
#include "gui/certificates/cert_wizard.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/qt_text.h"
#include "partners/mandant_manager.h"
#include "platform/clock.h"
#include "platform/durable_file.h"
#include "platform/error.h"
#include "platform/format.h"
#include "security/certdb/cert_db.h"
#include "security/validation/cert_texts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qx5 {

namespace {

using enum TSimpleCertListMode;
using enum TCertUsage;
using enum TSelectCertMethod;

// Index into items_, set on client rows and reference rows.
constexpr int kItemRole = Qt::UserRole + 1;
// Index into the item's refs, set on reference rows only; RefOf takes its absence as the sign of a
// client or detail row.
constexpr int kRefRole = Qt::UserRole + 2;

// The purposes this list knows. Init drops any other purpose of an identifier, and the order here
// decides both the order in UsagesText and which purpose TheUsage finds first.
constexpr TCertUsage kListUsages[] = {cuOFTP2_TLS,         cuOFTP2_FileEncrytion,  cuOFTP2_FileSigning,
                                      cuOFTP2_EERPSigning, cuOFTP2_Authentication, cuAS2_MDNSigning};

// Follows the order of kListUsages, not that of the set, so equal sets always read the same.
// Purposes outside that table are left out, and an empty set gives an empty text.
std::string UsagesText(TCertUsageSet usages) {
    std::string text;
    for (TCertUsage usage : kListUsages)
        if (usages.Contains(usage))
            text += (text.empty() ? "" : ", ") + CertUsageToDescription(usage);
    return text;
}

// An unset date leaves its cell empty instead of showing a formatted zero date.
std::string ListDate(DateTime time) {
    return time.IsZero() ? std::string() : DateToStr(time);
}

/// The columns of a reference's row: a certificate with its dates, a request or an expected certificate by name.
QStringList ReferenceTexts(const TCertReference& reference) {
    switch (reference.type) {
    case TCertRefType::ctCertificate:
        return {Q(reference.GetCommonName()), Q(ListDate(reference.validFrom)), Q(ListDate(reference.validTo)),
                Q(ListDate(reference.GetUseFrom()))};
    case TCertRefType::ctCertRequest:
        // One text only: AddReferenceRow lets the first column of such a row span the whole width.
        return {Q(Format(Tr("Certificate request for \"%s\""), CommonNameFromRDNString(reference.subject)))};
    case TCertRefType::ctDefault: break;
    }
    // Expected certificates have no dates to show, so the subject's and the issuer's common names
    // stand together in the first column.
    return {Q(CommonNameFromRDNString(reference.subject) + " / " + CommonNameFromRDNString(reference.issuer))};
}

/// Requests and expected certificates in blue, a certificate being replaced in grey, an invalid one in red; none for
/// the view's own colour.
QColor ReferenceColour(const TCertReference& reference, bool invalid) {
    // The order of the tests sets the priority: the type comes first, and a running replacement
    // wins over invalidity, so an expired certificate that is being replaced is grey, not red.
    if (reference.type != TCertRefType::ctCertificate)
        return Qt::blue;
    if (reference.replaceInProgress)
        return Qt::gray;
    if (invalid)
        return Qt::red;
    // A default QColor is not valid, which is how AddReferenceRow knows to leave the row's colour
    // alone.
    return {};
}

// The database entry and the purposes of a partner list that is opened by key code alone. Own
// modes would fall into the default branch, so InitFrame rejects them beforehand.
TCertItemIdentifier PartnerIdentifier(TSimpleCertListMode mode) {
    switch (mode) {
    case sclmOFTPPartnerTLS:
        return CertID(cert_item::kOftp2, {cuOFTP2_TLS, cuOFTP2_FileEncrytion, cuOFTP2_FileSigning, cuOFTP2_EERPSigning,
                                          cuOFTP2_Authentication});
    case sclmOFTPPartner: return CertID(cert_item::kOftp2, kOftp2Usages);
    case sclmAS2Partner:
        return CertID(cert_item::kAs2, {cuOFTP2_TLS, cuOFTP2_FileEncrytion, cuOFTP2_FileSigning, cuAS2_MDNSigning});
    default: return CertID(cert_item::kFtps, {cuOFTP2_TLS});
    }
}

} // namespace

// Decides more than the wizard's mode: own lists are read and saved by client index and use the
// own store, the others go by keyCode_ and use the partner store.
bool IsOwnMode(TSimpleCertListMode mode) {
    return mode == sclmSimple || mode == sclmOFTP2Own || mode == sclmAS2Own;
}

TSelectCertMethods WizardMethods(TSimpleCertListMode mode) {
    switch (mode) {
    case sclmOFTP2Own: return {scmFile, scmWinStore, scmOwnStore, scmCreateSelfSigned, scmDirectConnection};
    case sclmOFTPPartnerTLS:
    // Only the two OFTP partner modes offer scmCommonNameIssuer, which AddFromWizard turns into an
    // expected certificate known by its names.
    case sclmOFTPPartner: return {scmFile, scmWinStore, scmOwnStore, scmCommonNameIssuer};
    case sclmAS2Partner:
    case sclmFTPSPartner: return {scmFile, scmWinStore, scmOwnStore, scmDirectConnection};
    // Reached by sclmSimple and sclmAS2Own, the own modes that get no direct connection.
    default: return {scmFile, scmWinStore, scmOwnStore, scmCreateSelfSigned};
    }
}

TSelectCertMode WizardMode(TSimpleCertListMode mode) {
    return IsOwnMode(mode) ? TSelectCertMode::smoRequirePrivateKey : TSelectCertMode::smoPublicCerts;
}

// The three date columns take 80 or 100 pixels each, and the name gets the rest less 3 pixels, but
// at least 150. A width of 500 gives 257 and three times 80, 501 gives 198 and three times 100. At
// 300 the minimum applies, and the sum of 390 no longer fits. The frame itself uses only the date
// widths, as its first column stretches.
std::array<int, 4> CertListColumnWidths(int width) {
    if (width <= 500)
        return {std::max(width - 243, 150), 80, 80, 80};
    return {std::max(width - 303, 150), 100, 100, 100};
}

TfrSimpleCertList::TfrSimpleCertList(QWidget* parent) : QWidget(parent) {
    list_ = new QTreeWidget;
    list_->setHeaderLabels({Q(Tr("Common name")), Q(Tr("Valid from")), Q(Tr("Valid until")), Q(Tr("Use from"))});
    // Lies below the 80 pixels of the narrow layout, so the header does not clamp the widths that
    // resizeEvent sets.
    list_->header()->setMinimumSectionSize(60);
    // A stretched last section would ignore the width set for the "Use from" column.
    list_->header()->setStretchLastSection(false);
    // The first column takes what the dates leave, as CertListColumnWidths says.
    list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    list_->setRootIsDecorated(true);
    // The handler uses buttons that are created further down. That works because the list is still
    // empty here and no current item can change before the constructor ends.
    connect(list_, &QTreeWidget::currentItemChanged, this, [this] {
        UpdateButtons();
        if (onSelectionChanged)
            onSelectionChanged();
    });
    // Double clicks on client and detail rows end in EditClicked without effect, as RefOf finds no
    // reference for them.
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { EditClicked(); });
    list_->viewport()->installEventFilter(this);

    // A column of buttons rather than a tool bar, which would fold named buttons away into its overflow menu.
    auto* tools = new QWidget;
    auto* column = new QVBoxLayout(tools);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // The hint serves as button text and as tool tip. Callers pass it through TrNoop untranslated,
    // and Tr translates it here. The button needs no parent of its own, since adding it to the
    // layout makes it a child of the tools widget.
    const auto button = [column](Ico icon, const char* hint) {
        auto* made = new QToolButton;
        made->setIcon(Icon(icon));
        // Named as well, as the buttons of the tool bar are.
        made->setText(Q(Tr(hint)));
        made->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        made->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        made->setToolTip(Q(Tr(hint)));
        made->setAutoRaise(true);
        column->addWidget(made);
        return made;
    };
    add_ = button(Ico::add, TrNoop("Add certificate"));
    edit_ = button(Ico::edit, TrNoop("Edit details"));
    save_ = button(Ico::save, TrNoop("Save certificate"));
    delete_ = button(Ico::remove, TrNoop("Delete selected"));
    column->addStretch();
    connect(add_, &QToolButton::clicked, this, [this] { AddClicked(); });
    connect(edit_, &QToolButton::clicked, this, [this] { EditClicked(); });
    connect(save_, &QToolButton::clicked, this, [this] { ExportClicked(); });
    connect(delete_, &QToolButton::clicked, this, [this] { DeleteSelected(); });

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_, 1);
    layout->addWidget(tools);
    // Nothing is selected yet, so this starts with only the add button enabled.
    UpdateButtons();
}

TfrSimpleCertList::~TfrSimpleCertList() = default;

void TfrSimpleCertList::InitFrame(TSimpleCertListMode mode, const TCertItemIdentifier& identifier) {
    Init(mode, {identifier});
}

// Several identifiers are shown as one merged list. keyCode_ is left as it is, so a partner list
// opened this way reads under the key code set before.
void TfrSimpleCertList::InitFrame(TSimpleCertListMode mode, const std::vector<TCertItemIdentifier>& identifiers) {
    Init(mode, identifiers);
}

void TfrSimpleCertList::InitFrame(TSimpleCertListMode mode, const std::string& keyCode) {
    if (IsOwnMode(mode))
        throw Exception("Invalid use of InitFrame.");
    // Must come before Init, which loads the partner's item under this key code.
    keyCode_ = keyCode;
    Init(mode, {PartnerIdentifier(mode)});
}

// Throws away the working items together with unsaved edits, so that UpdateList reads them afresh.
// Mode, identifiers and purposes have to be in place before that call, because loading and drawing
// depend on them. useMandant must be set by then as well, as it decides how many items are loaded.
void TfrSimpleCertList::Init(TSimpleCertListMode mode, std::vector<TCertItemIdentifier> identifiers) {
    mode_ = mode;
    modified_ = false;
    items_.clear();
    mandantIdx_.clear();
    identifiers_ = std::move(identifiers);
    allUsages_ = {};
    // Collects the union of the identifiers' purposes. If none of them is in kListUsages the set
    // stays empty; ReferencesInUse then asks for cuAny and TheUsage returns it.
    for (const TCertItemIdentifier& identifier : identifiers_)
        for (TCertUsage usage : kListUsages)
            if (identifier.usages.Contains(usage))
                allUsages_.Insert(usage);
    UpdateList();
    UpdateButtons();
    // The null event sets the column widths without running the base class handler.
    resizeEvent(nullptr);
}

int TfrSimpleCertList::MandantIndexAt(int position) const {
    // A client's certificates belong to its index number, which a deletion does not change; its list position does.
    return MandantManager().GetItem(position).manIdx;
}

// Merges what the database holds under each identifier into one item. Identifiers without an entry
// add nothing, so the result may have no references but is still there for additions. Partner
// items carry client index 0 and are found by keyCode_ instead.
TCertItem TfrSimpleCertList::BuildItem(int mandantIdx) const {
    TCertItem merged;
    merged.name = identifiers_.empty() ? std::string() : identifiers_.front().name;
    merged.mandantIdx = IsOwnMode(mode_) ? mandantIdx : 0;
    for (const TCertItemIdentifier& identifier : identifiers_) {
        const std::optional<TCertItem> item = IsOwnMode(mode_)
                                                  ? CertDB().GetOwnCertItem(identifier.name, mandantIdx)
                                                  : CertDB().GetPartnerCertItem(identifier.name, keyCode_, false);
        if (item)
            merged.Merge(*item);
    }
    return merged;
}

// Rebuilds all rows from the working items. It has to run after any change to a refs vector, since
// the rows hold positions in it.
void TfrSimpleCertList::UpdateList() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    list_->setUpdatesEnabled(false);
    list_->clear();
    // Client rows exist only in this one mode; otherwise there is a single item and its references
    // are top-level rows.
    const bool clients = useMandant && mode_ == sclmOFTP2Own;
    const int count = clients ? MandantManager().GetCount() : 1;
    for (int position = 0; position < count; ++position) {
        // An item is loaded only the first time its position comes up, so later calls keep the
        // unsaved edits. items_ and mandantIdx_ grow together and must stay parallel, because Save
        // reads both at the same position.
        if (static_cast<std::size_t>(position) >= items_.size()) {
            const int mandantIdx = clients ? MandantIndexAt(position) : 0;
            items_.push_back(BuildItem(mandantIdx));
            mandantIdx_.push_back(mandantIdx);
        }
        QTreeWidgetItem* parent = list_->invisibleRootItem();
        if (clients) {
            const TMandant client = MandantManager().GetItem(position);
            const std::string id = Trim(ToUtf8(client.sxID));
            parent = new QTreeWidgetItem(list_, {Q(position == 0 ? Format(Tr("%s (Default)"), id) : id)});
            parent->setFirstColumnSpanned(true);
            // With an item index but no reference index, a client row can be the target of an
            // addition but not of editing or deletion.
            parent->setData(0, kItemRole, position);
            parent->setExpanded(true);
        }
        AddReferenceRows(parent, static_cast<std::size_t>(position));
    }
    list_->setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();
}

// Looks up one currently valid certificate per purpose. A reference serving two purposes can
// appear twice in the result, which makes no difference to the caller, as it only searches it.
std::vector<TCertReference> TfrSimpleCertList::ReferencesInUse(const TCertItem& item) const {
    std::vector<TCertReference> inUse;
    // A list without known purposes is searched once with cuAny. That value is not in allUsages_,
    // hence the separate test for it in the loop.
    const std::vector<TCertUsage> purposes =
        allUsages_.Empty() ? std::vector<TCertUsage>{cuAny}
                           : std::vector<TCertUsage>(std::begin(kListUsages), std::end(kListUsages));
    for (TCertUsage usage : purposes)
        if (usage == cuAny || allUsages_.Contains(usage))
            if (auto found = CertDB().FindValidCert(item.refs, usage, Now()))
                inUse.push_back(*found);
    return inUse;
}

void TfrSimpleCertList::AddReferenceRows(QTreeWidgetItem* parent, std::size_t itemIndex) {
    const TCertItem& item = items_[itemIndex];
    // Determined once per item, before the loops, and then compared with each reference to decide
    // which rows are bold and go first.
    const std::vector<TCertReference> inUse = ReferencesInUse(item);
    // Expected certificates first, then certificates, then requests; those in use at the top.
    for (TCertRefType type : {TCertRefType::ctDefault, TCertRefType::ctCertificate, TCertRefType::ctCertRequest})
        for (std::size_t i = 0; i < item.refs.size(); ++i)
            if (const TCertReference& reference = item.refs[i]; reference.type == type)
                AddReferenceRow(*parent, itemIndex, i,
                                std::any_of(inUse.begin(), inUse.end(),
                                            [&](const TCertReference& c) { return c.RefersToSame(reference); }));
}

void TfrSimpleCertList::AddReferenceRow(QTreeWidgetItem& parent, std::size_t itemIndex, std::size_t refIndex,
                                        bool inUse) {
    const TCertReference& reference = items_[itemIndex].refs[refIndex];
    const bool certificate = reference.type == TCertRefType::ctCertificate;
    auto* row = new QTreeWidgetItem(ReferenceTexts(reference));
    // Each row in use goes above those inserted before it, so two of them, first A and then B, end
    // up as B, A, followed by the rest. The row must be in the tree before it is expanded or
    // spanned, as both settings need the view.
    if (inUse)
        parent.insertChild(0, row);
    else
        parent.addChild(row);
    // The two positions are valid only until refs changes. They are what RefOf reads back.
    row->setData(0, kItemRole, static_cast<int>(itemIndex));
    row->setData(0, kRefRole, static_cast<int>(refIndex));
    row->setIcon(0, Icon(certificate ? Ico::certificate : Ico::certificateRequest));
    if (!certificate)
        row->setFirstColumnSpanned(true);
    if (inUse) {
        QFont font = row->font(0);
        font.setBold(true);
        row->setFont(0, font);
        row->setExpanded(true);
    }
    // Only certificates are checked, so requests and expected certificates never count as invalid
    // here.
    const bool invalid = certificate && CertDB().IsInvalid(reference);
    if (const QColor colour = ReferenceColour(reference, invalid); colour.isValid())
        for (int column = 0; column < 4; ++column)
            row->setForeground(column, colour);
    QStringList details;
    // The row itself shows just the common name of a request, so the full subject goes into the
    // detail.
    if (reference.type == TCertRefType::ctCertRequest)
        details << Q(Format(Tr("Subject: %s"), reference.subject));
    else
        details << Q(
            Format(Tr("Issuer: %s"), reference.subject == reference.issuer ? Tr("self signed") : reference.issuer));
    // With a single purpose this line would be the same under every reference.
    if (UsageCount() > 1)
        details << Q(Format(Tr("Usage(s): %s"), UsagesText(reference.usages)));
    for (const QString& detail : details) {
        // Detail rows get no indexes, so selecting one selects no reference.
        auto* child = new QTreeWidgetItem(row, {detail});
        child->setFirstColumnSpanned(true);
        child->setForeground(0, reference.replaceInProgress || invalid ? QColor(Qt::gray) : QColor());
    }
}

std::optional<std::pair<std::size_t, std::size_t>> TfrSimpleCertList::RefOf(const QTreeWidgetItem* row) const {
    if (!row || !row->data(0, kRefRole).isValid())
        return std::nullopt;
    const auto item = static_cast<std::size_t>(row->data(0, kItemRole).toInt());
    const auto ref = static_cast<std::size_t>(row->data(0, kRefRole).toInt());
    // Guards against a row whose positions no longer match the working items.
    if (item >= items_.size() || ref >= items_[item].refs.size())
        return std::nullopt;
    return std::pair{item, ref};
}

// In the client view it climbs from a detail or reference row to the top-level client row and
// takes the item index from there. Without a selection, and in all other modes, the first item is
// returned. The pointer leads into items_ and must not be kept beyond the next InitFrame.
TCertItem* TfrSimpleCertList::GetSelectedCertItem() {
    if (items_.empty())
        return nullptr;
    if (useMandant && mode_ == sclmOFTP2Own) {
        for (const QTreeWidgetItem* row = list_->currentItem(); row; row = row->parent())
            if (!row->parent() && row->data(0, kItemRole).isValid())
                return &items_.at(static_cast<std::size_t>(row->data(0, kItemRole).toInt()));
    }
    return &items_.front();
}

// Returns a copy. Code that wants to change the reference has to go through RefOf and items_, as
// EditClicked does.
std::optional<TCertReference> TfrSimpleCertList::GetSelectedCertRef() const {
    if (const auto at = RefOf(list_->currentItem()))
        return items_[at->first].refs[at->second];
    return std::nullopt;
}

// Looks at the first item only, and counts requests and expected certificates too if they have the
// purpose.
bool TfrSimpleCertList::HasCertFor(TCertUsage usage) const {
    return !items_.empty() && std::any_of(items_.front().refs.begin(), items_.front().refs.end(),
                                          [usage](const TCertReference& r) { return r.HasUsage(usage); });
}

// With `valid` set, a reference must also be usable now: one whose use starts tomorrow counts when
// `valid` is false but not when it is true. Like HasCertFor, it looks only at the first item.
bool TfrSimpleCertList::CheckCertsExistAndValid(TCertUsage usage, bool valid) const {
    if (items_.empty())
        return false;
    const DateTime now = Now();
    return std::any_of(items_.front().refs.begin(), items_.front().refs.end(), [&](const TCertReference& r) {
        return r.HasUsage(usage) && (!valid || (!CertDB().IsInvalid(r, now) && r.GetUseFrom() <= now));
    });
}

int TfrSimpleCertList::CountCerts() const {
    // Counts top-level rows, which are references of any type in a plain list but clients where
    // UpdateList creates client rows.
    return list_->topLevelItemCount();
}

CertificateList TfrSimpleCertList::CertificatesFor(TCertUsage usage) const {
    CertificateList certificates;
    if (items_.empty())
        return certificates;
    // References whose certificate the database does not return are skipped, so the result can be
    // shorter than the list.
    for (const TCertReference& reference : items_.front().refs)
        if (reference.type == TCertRefType::ctCertificate && reference.HasUsage(usage))
            if (std::optional<Certificate> certificate = CertDB().GetCert(reference))
                certificates.push_back(std::move(*certificate));
    return certificates;
}

TCertUsage TfrSimpleCertList::TheUsage() const {
    for (TCertUsage usage : kListUsages)
        if (allUsages_.Contains(usage))
            return usage;
    return cuAny;
}

int TfrSimpleCertList::UsageCount() const {
    return static_cast<int>(std::count_if(std::begin(kListUsages), std::end(kListUsages),
                                          [this](TCertUsage usage) { return allUsages_.Contains(usage); }));
}

// Saving to a file needs an actual certificate, while requests and expected certificates can still
// be edited and deleted.
void TfrSimpleCertList::UpdateButtons() {
    const std::optional<TCertReference> reference = GetSelectedCertRef();
    edit_->setEnabled(reference.has_value());
    delete_->setEnabled(reference.has_value());
    save_->setEnabled(reference && reference->type == TCertRefType::ctCertificate);
}

void TfrSimpleCertList::Changed() {
    // Set before the callback, so a page that asks Modified() inside onChange already gets true.
    // Only Init resets it.
    modified_ = true;
    if (onChange)
        onChange();
}

void TfrSimpleCertList::AddClicked() {
    if (!GetSelectedCertItem())
        return;
    TfmSelectCertWizard wizard(this);
    wizard.Values().selMethDesc = addCertWizDescription;
    wizard.Values().selMethTitle = addCertWizTitle;
    wizard.Values().gdHost = gdHost;
    wizard.Values().gdPort = gdPort;
    wizard.Values().gdFlags = gdFlags;
    wizard.Values().selectMethods = WizardMethods(mode_);
    wizard.Values().isFTP = mode_ == sclmFTPSPartner;
    wizard.Values().mode = WizardMode(mode_);
    // For a single purpose the wizard is given none; AddFromWizard then adds that purpose itself.
    if (UsageCount() > 1)
        wizard.Values().usages = allUsages_;
    // The second condition runs only after the wizard was accepted, so cancelling changes nothing.
    if (wizard.exec() != QDialog::Accepted || !AddFromWizard(wizard))
        return;
    if (wizard.Values().selectedMethod == scmCertificateReq) {
        TCertItem* item = GetSelectedCertItem();
        if (!item || item->refs.empty())
            return;
        TCertReference& added = item->refs.back();
        if (const auto choice = TfmCertReqSummaryDlg::Execute(added, allUsages_, true, this)) {
            added.usages = choice->usages;
            UpdateList();
        }
    }
}

// Distinguishes three results of the wizard: a request, an expected certificate given by names,
// and an actual certificate. Each one appends a reference to the item.
bool TfrSimpleCertList::AddFromWizard(const TfmSelectCertWizard& wizard) {
    TCertItem* item = GetSelectedCertItem();
    if (!item)
        return false;
    // Holds the list's purpose if there is exactly one, and is empty otherwise, when the wizard's
    // choice decides alone.
    TCertUsageSet single;
    if (UsageCount() == 1)
        single.Insert(TheUsage());
    // Adds the wizard's purposes to the given ones, limited to kListUsages. A TLS-only list yields
    // {TLS} even if the wizard names none; a list with several purposes yields just what was
    // picked.
    const auto withWizardUsages = [&](TCertUsageSet usages) {
        for (TCertUsage usage : kListUsages)
            if (wizard.Values().usages.Contains(usage))
                usages.Insert(usage);
        return usages;
    };
    if (wizard.Values().selectedMethod == scmCertificateReq || wizard.Values().selectedMethod == scmOwnStoreCertReq) {
        std::optional<CertificateRequest> request = wizard.Values().certReq;
        if (wizard.Values().selectedMethod == scmCertificateReq && request) {
            // A new request is saved immediately, so it stays in the database even if the page is
            // left without Save.
            CertDB().AddCertificateReq(*request);
            CertDB().SaveToFile();
        } else if (wizard.Values().pickedRequest) {
            request = wizard.Values().pickedRequest->GetCSR();
        }
        if (!request)
            return false;
        item->refs.push_back(TCertReference::CreateFromRequest(*request, withWizardUsages(single)));
    } else if (!wizard.Values().cert) {
        // Without a certificate only the names of an expected one are acceptable, and only in a
        // partner list.
        if (IsOwnMode(mode_) || wizard.Values().selectedMethod != scmCommonNameIssuer)
            return false;
        TCertReference expected;
        expected.type = TCertRefType::ctDefault;
        expected.SetSubject(wizard.Values().subject);
        expected.SetIssuer(wizard.Values().issuer);
        expected.keyUsages = wizard.Values().keyUsages;
        expected.usages = withWizardUsages(single);
        item->refs.push_back(expected);
    } else {
        const TCertDBStore store = IsOwnMode(mode_) ? TCertDBStore::csOwn : TCertDBStore::csPartner;
        const Certificate& certificate = *wizard.Values().cert;
        // The old entry must go first: the test below then finds the certificate missing and adds
        // the new copy. Without the deletion, a certificate already present would be left as it
        // is.
        if (wizard.Values().replace && CertDB().IsCertificatePresent(certificate, store))
            CertDB().DeleteCertificate(certificate, store);
        if (!CertDB().IsCertificatePresent(certificate, store))
            CertDB().AddCertificate(certificate, store);
        // An item refers to a certificate only once. The store may already have been changed above
        // when this returns false.
        if (item->FindCert(certificate))
            return false;
        TCertReference reference = TCertReference::CreateFromCert(certificate, store, withWizardUsages(single));
        reference.tag = item->refs.empty() ? 1 : 0;
        if (!wizard.Values().usages.Empty())
            reference.SetUseFrom(wizard.Values().useFrom);
        item->refs.push_back(reference);
    }
    // The rows are rebuilt before onChange runs, so a callback that calls CountCerts sees the new
    // state.
    UpdateList();
    Changed();
    return true;
}

// Expected certificates are edited by name in the wizard, the other types in the summary dialog.
// Cancelling either leaves the reference untouched.
void TfrSimpleCertList::EditClicked() {
    const auto at = RefOf(list_->currentItem());
    if (!at)
        return;
    TCertReference& reference = items_[at->first].refs[at->second];
    if (reference.type == TCertRefType::ctDefault) {
        TfmSelectCertWizard wizard(this);
        wizard.Values().mode = TSelectCertMode::smoEditDefault;
        wizard.Values().subject = reference.subject;
        wizard.Values().issuer = reference.issuer;
        wizard.Values().keyUsages = reference.keyUsages;
        if (wizard.exec() != QDialog::Accepted)
            return;
        reference.SetSubject(wizard.Values().subject);
        reference.SetIssuer(wizard.Values().issuer);
        reference.keyUsages = wizard.Values().keyUsages;
    } else {
        // References and certificates are kept apart, so a reference can outlast its certificate,
        // and there would be nothing to summarise.
        if (reference.type == TCertRefType::ctCertificate && !CertDB().IsCertificatePresent(reference)) {
            MyWin().ShowError(Tr("Referenced certificate not found in certifcate store."));
            return;
        }
        const std::optional<SummaryChoice> choice = TfmCertReqSummaryDlg::Execute(reference, allUsages_, false, this);
        if (!choice)
            return;
        reference.usages = choice->usages;
        // The start of use is taken over for certificates only, not for requests.
        if (reference.type == TCertRefType::ctCertificate)
            reference.SetUseFrom(choice->useFrom);
    }
    Changed();
    UpdateList();
}

void TfrSimpleCertList::DeleteSelected() {
    const auto at = RefOf(list_->currentItem());
    if (!at)
        return;
    auto& refs = items_[at->first].refs;
    // Erasing moves the later references down: after removing 1 of 0, 1 and 2, the former 2 is at
    // 1 while its row still says 2. UpdateList therefore has to follow directly.
    refs.erase(refs.begin() + static_cast<std::ptrdiff_t>(at->second));
    UpdateList();
    Changed();
}

void TfrSimpleCertList::ExportClicked() {
    const std::optional<TCertReference> reference = GetSelectedCertRef();
    if (!reference || reference->type != TCertRefType::ctCertificate)
        return;
    const std::optional<Certificate> certificate = CertDB().GetCert(*reference);
    if (!certificate)
        return;
    const auto choice = AskCertificateFile(this, Tr("Save certificate"), {});
    if (!choice)
        return;
    // Only the public part: the private key never leaves the own store this way.
    WriteFileDurably(choice->file, choice->pem ? certificate->ToPem() : certificate->ToDer());
}

// Reverses the merge of BuildItem: every identifier gets its own clone, made with its purposes and
// stored under its name. Items without references are written too, which is how the deletion of
// the last reference reaches the database.
void TfrSimpleCertList::Save() {
    if (IsOwnMode(mode_)) {
        for (std::size_t position = 0; position < items_.size(); ++position) {
            for (std::size_t i = 0; i < identifiers_.size(); ++i) {
                TCertItem part = items_[position].Clone(identifiers_[i].usages, i == 0);
                part.name = identifiers_[i].name;
                // The position in items_ is not the client's stored index: the item at position 2
                // may belong to index 5 and must be written there.
                part.mandantIdx = mandantIdx_[position];
                CertDB().SetOwnCertItem(identifiers_[i].name, mandantIdx_[position], std::move(part));
            }
        }
    } else if (!items_.empty()) {
        for (std::size_t i = 0; i < identifiers_.size(); ++i) {
            TCertItem part = items_.front().Clone(identifiers_[i].usages, i == 0);
            part.name = identifiers_[i].name;
            // Uses the key code as it is now, so a SetKeyCode call before Save redirects the whole
            // list to another partner.
            CertDB().SetPartnerCertItem(identifiers_[i].name, keyCode_, std::move(part));
        }
    }
    CertDB().SaveToFile();
}

bool TfrSimpleCertList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() && event->type() == QEvent::Resize)
        resizeEvent(nullptr);
    // The event is passed on, so the viewport still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void TfrSimpleCertList::resizeEvent(QResizeEvent* event) {
    // Init and eventFilter pass null, which the base class must not receive.
    if (event)
        QWidget::resizeEvent(event);
    // Measures the viewport rather than the frame, so the buttons and a vertical scroll bar are
    // already deducted. At 480 pixels a date column gets 80, or 95 if its heading needs that much.
    const auto widths = CertListColumnWidths(list_->viewport()->width());
    // A date column is never narrower than its heading, which in German is longer than the dates.
    for (int column = 1; column < 4; ++column)
        list_->setColumnWidth(
            column, std::max(widths[static_cast<std::size_t>(column)], list_->header()->sectionSizeHint(column)));
}

} // namespace qx5
