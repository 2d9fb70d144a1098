/*
 * Leads the operator through a certificate job: choose the kind, choose the partner, tick
 * certificates and, where it applies, tick the one being replaced. The chosen kind steers the path
 * after the partner step: a request finishes at once, contact data passes to its own flow, and
 * delivery or replacement goes on to the certificate lists. The ticks in the two lists are
 * themselves the stored choice; each leaf holds an index into one shared vector of certificates.
 * Values() gathers kind and ticks only when jobs are created, so the lists must keep their
 * contents until then.
 */
#include "gui/jobs/new_job/cert_job_flow.h"

#include "common/dialogs/my_windows.h"
#include "common/partners/partners.h"
#include "foundation/dates.h"
#include "gui/jobs/new_job/pdx_job_flow.h"
#include "gui/partner_widgets/partner_select.h"
#include "gui/widgets/ask_yes_no.h"
#include "gui/widgets/qt_text.h"
#include "partners/oftp_partner_read.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/format.h"

#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

namespace qx5 {
namespace {

using enum NewJobStep;
using enum CertJobType;

// Under this role a leaf keeps its index into listed_, from which Ticked() finds the certificate
// again.
constexpr int kChoiceRole = Qt::UserRole + 2;

QTreeWidget* NewCertificateList() {
    auto* list = new QTreeWidget;
    list->setColumnCount(3);
    list->setHeaderLabels({Q(Tr("Common name")), Q(Tr("Valid from")), Q(Tr("Valid until"))});
    // The last column would otherwise take the spare width, which is meant for the common name.
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    list->setColumnWidth(1, 150);
    list->setColumnWidth(2, 150);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    return list;
}

// Visits the second level only. The group headers on the top level carry no certificate and are
// passed over.
template <typename Visit>
void ForEachLeaf(const QTreeWidget& list, Visit visit) {
    for (int g = 0; g < list.topLevelItemCount(); ++g) {
        const QTreeWidgetItem* group = list.topLevelItem(g);
        for (int c = 0; c < group->childCount(); ++c)
            visit(*group->child(c));
    }
}

std::size_t TickedCount(const QTreeWidget& list) {
    std::size_t count = 0;
    ForEachLeaf(list, [&](const QTreeWidgetItem& leaf) { count += leaf.checkState(0) == Qt::Checked; });
    return count;
}

} // namespace

CertJobFlow::CertJobFlow(JobWizardFrame& frame, NewJobContext& context, JobStepSequence& sequence,
                         PdxJobFlow& contactData)
    : frame_(frame), context_(context), sequence_(sequence), contactData_(contactData),
      certificates_(NewCertificateList()), oldCertificates_(NewCertificateList()) {
    BuildKindPage();
    // Each handler acts only while its own page is shown, because both lists drive the same Next
    // button. Next follows every tick, while the pages' own Next handlers check the count once
    // more.
    QObject::connect(certificates_, &QTreeWidget::itemChanged, certificates_, [this] {
        if (frame_.Shown() == certificates)
            frame_.EnableNext(CertJobRules::EnoughChosen(TickedCount(*certificates_)));
    });
    QObject::connect(oldCertificates_, &QTreeWidget::itemChanged, oldCertificates_, [this] {
        if (frame_.Shown() == oldCertificates)
            frame_.EnableNext(CertJobRules::OneReplacedChosen(TickedCount(*oldCertificates_)));
    });
    frame_.AddPage(certificates, *certificates_, *this);
    frame_.AddPage(oldCertificates, *oldCertificates_, *this);
    sequence_.HandPartnerStepTo(*this);
}

void CertJobFlow::BuildKindPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* hint = new QLabel(Q(Tr("To revoke compromised certificates and replace them with a new certificate via ACX "
                                 "use the \"Revoke and replace\" function from the main menu of !QX5.")));
    hint->setWordWrap(true);
    layout->addWidget(hint);
    layout->addSpacing(12);
    // Replacement has no button here, although the later steps handle cjtReplace as a kind of its
    // own.
    for (const auto& [caption, kind] : {std::pair{TrNoop("Send own certificates to partner(s) (ACX)"), cjtDeliver},
                                        {TrNoop("Request certificates from a partner (ACX)"), cjtRequest},
                                        {TrNoop("Send OFTP contact data to a partner (PDX)"), cjtPDX}}) {
        auto* button = new QPushButton(Q(Tr(caption)));
        button->setMinimumHeight(36);
        layout->addWidget(button);
        kindButtons_.push_back(button);
        // The kind is captured by value because the loop variable is gone by the time the button
        // is clicked.
        QObject::connect(button, &QPushButton::clicked, page, [this, kind] { ChooseKind(kind); });
    }
    layout->addStretch();
    frame_.AddPage(certJobType, *page, *this);
}

void CertJobFlow::Start() {
    ShowKinds();
}

void CertJobFlow::ShowKinds() {
    // Next stays disabled on this page, since a click on one of the kind buttons already leads on.
    frame_.ShowStep({.step = certJobType,
                     .title = Tr("Certificate job"),
                     .description = Tr("Select if you want to send your certificates to a partner, request "
                                       "certificates from a partner or revoke an own certificate."),
                     .next = Tr("Next"),
                     .nextEnabled = false,
                     .backEnabled = false});
}

void CertJobFlow::ChooseKind(CertJobType kind) {
    // The kind is set before the partner step opens, because PartnerDescription() words that step
    // by it.
    kind_ = kind;
    sequence_.ShowPartners();
}

// Takes a partner named from outside by selecting it in the picker and reading the selection back,
// so the picker's own filter decides whether it qualifies. The offer must be filled before the
// selection is set. On false, the kind and partnerGiven remain as they were.
bool CertJobFlow::TakeGivenPartner(const std::string& keyCode, CertJobType kind) {
    sequence_.OfferCertificatePartners();
    sequence_.PartnerSelect().SetSelected(keyCode);
    const std::string offered = sequence_.PartnerSelect().GetSelectedKeyCode();
    if (offered.empty()) {
        // The picker lists only OFTP 2 partners that exchange certificates; for any other the operator is told why
        // nothing happens. A disabled one is simply not offered.
        const std::unique_ptr<TPartnerDB> named = Partners().CreatePartnerInstance(keyCode);
        if (named && named->GetPartnerType() != TPartnerType::ptOFTP2)
            MyWin().ShowError(Tr("Certificates are exchanged automatically with OFTP 2 partners only."));
        else if (named)
            CertJobRules::ExchangesCertificates(named.get()); // says so when its flag is clear
        return false;
    }
    context_.partner = Partners().CreatePartnerInstance(offered);
    if (!context_.partner || !CertJobRules::ExchangesCertificates(context_.partner.get()))
        return false;
    // With the partner fixed from outside, ShowCertificates() turns off the way back to the
    // partner step.
    context_.partnerGiven = true;
    kind_ = kind;
    return true;
}

std::string CertJobFlow::PartnerDescription() const {
    return CertJobRules::PartnerDescription(kind_);
}

// Returning early leaves the operator on the partner step to choose another partner.
void CertJobFlow::PartnerChosen() {
    if (!CertJobRules::ExchangesCertificates(context_.partner.get()))
        return;
    switch (kind_) {
    case cjtRequest: return frame_.Finish();
    case cjtPDX: return contactData_.Start();
    case cjtDeliver:
    // The lists are filled anew for each chosen partner, since the partner decides which groups
    // open; earlier ticks are lost with that.
    case cjtReplace: return ShowCertificates(true);
    }
}

void CertJobFlow::BeforePartner() {
    ShowKinds();
}

// Coming from the partner step, fill is true and the list starts without ticks. Coming back from
// the old certificates, it is false, so the operator's ticks survive.
void CertJobFlow::ShowCertificates(bool fill) {
    // Forgets an earlier choice of a replaced certificate; ticks left in the second list then no
    // longer count in Values().
    oldCertSelected_ = false;
    if (fill)
        Fill(*certificates_);
    const bool replace = kind_ == cjtReplace;
    frame_.ShowStep(
        {.step = certificates,
         .title = replace ? Tr("Select new certificate") : Tr("Select certificate(s)"),
         .description = replace ? Tr("Select the new certificate to send as replacement for the revoked certificates.")
                                : Tr("Select the certificates you want to send."),
         .next = Tr("Next"),
         .nextEnabled = CertJobRules::EnoughChosen(TickedCount(*certificates_)),
         .backEnabled = !replace && !context_.partnerGiven});
}

// Fills the list on every visit, so a tick from an earlier visit never carries over.
void CertJobFlow::ShowOldCertificates() {
    Fill(*oldCertificates_);
    frame_.ShowStep({.step = oldCertificates,
                     .title = Tr("Select certificate"),
                     .description = Tr("Select the previously sent certificate you want to replace."),
                     .next = Tr("Next"),
                     .nextEnabled = CertJobRules::OneReplacedChosen(TickedCount(*oldCertificates_))});
}

void CertJobFlow::Fill(QTreeWidget& list) {
    // Building the leaves changes items, which would run the itemChanged handlers on a half-filled
    // list. Only the widget's own signals are blocked; its model still keeps the view up to date.
    const QSignalBlocker blocker(&list);
    list.clear();
    const auto* oftp = dynamic_cast<const TOFTPPartnerRead*>(context_.partner.get());
    // Stays empty for no partner or one that is not read as an OFTP partner; GroupOpens() then
    // decides without an SSID.
    const std::optional<int> partnerSsid = oftp ? std::optional<int>(oftp->GetSpecialFuncs().ownSSIDIdx) : std::nullopt;
    for (const OwnCertGroup& group : OwnCertificatesValidAt(Now())) {
        auto* header = new QTreeWidgetItem(&list, {Q(Format("%s: %s", Tr("SSID"), group.odetteId))});
        // Spanning works only for an item that already belongs to a tree, hence the list as parent
        // in the constructor.
        header->setFirstColumnSpanned(true);
        // Without the selectable and checkable flags a header can be neither selected nor ticked.
        header->setFlags(Qt::ItemIsEnabled);
        QFont bold = header->font(0);
        bold.setBold(true);
        header->setFont(0, bold);
        for (const TCertReference& reference : group.certificates) {
            auto* leaf =
                new QTreeWidgetItem(header, {Q(reference.GetCommonName()), Q(DateTimeToStr(reference.validFrom)),
                                             Q(DateTimeToStr(reference.validTo))});
            leaf->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            // The check box appears only once a check state is set; the flag alone does not show
            // it.
            leaf->setCheckState(0, Qt::Unchecked);
            // The index is taken before the entry is appended, so it names the entry added next.
            // Both lists share listed_, and a refill appends without clearing: with three
            // certificates, the first list uses 0 to 2, the second 3 to 5, and a refilled first
            // list 6 to 8. Clearing it on a refill would make the other list's indexes point to
            // wrong entries.
            leaf->setData(0, kChoiceRole, static_cast<int>(listed_.size()));
            listed_.push_back({reference, group.mandantIdx});
        }
        header->setExpanded(CertJobRules::GroupOpens(group, partnerSsid));
    }
}

std::vector<OwnCertChoice> CertJobFlow::Ticked(const QTreeWidget& list) const {
    std::vector<OwnCertChoice> ticked;
    ForEachLeaf(list, [&](const QTreeWidgetItem& leaf) {
        if (leaf.checkState(0) == Qt::Checked)
            ticked.push_back(listed_.at(leaf.data(0, kChoiceRole).toInt()));
    });
    return ticked;
}

CertJobValues CertJobFlow::Values() const {
    CertJobValues values{.kind = kind_, .chosen = Ticked(*certificates_)};
    // A tick in the second list counts only after that page was confirmed with Next. If the
    // operator ticks one, goes back and finishes from the first list, no replaced certificate is
    // reported.
    if (const std::vector<OwnCertChoice> old = Ticked(*oldCertificates_); oldCertSelected_ && !old.empty())
        values.replaced = old.front();
    return values;
}

// Other steps are ignored; the page of kinds moves on through its buttons.
void CertJobFlow::Next(NewJobStep shown) {
    if (shown == certificates)
        return CertificatesNext();
    if (shown == oldCertificates)
        return OldCertificatesNext();
}

void CertJobFlow::Back(NewJobStep shown) {
    if (shown == oldCertificates)
        return ShowCertificates(false);
    // Follows the state of the Back button, so a replacement or a given partner cannot get back to
    // the partner step this way either.
    if (shown == certificates && frame_.BackEnabled())
        sequence_.ShowPartners();
}

void CertJobFlow::CertificatesNext() {
    const std::size_t ticked = TickedCount(*certificates_);
    if (!CertJobRules::EnoughChosen(ticked))
        return MyWin().ShowError(Tr("You have to select at least one certificate."));
    // The question is asked only where the rules allow a replaced certificate for this kind and
    // number of ticks. Answering no finishes the job without one.
    if (CertJobRules::MayNameReplaced(kind_, ticked) &&
        AskYesNo(Tr("Select replaced certificate?"),
                 Tr("Do you want to select the certificate that will be replaced by the new certificate? This "
                    "is only necessary, if the new certificate has a different issuer or subject.")))
        return ShowOldCertificates();
    frame_.Finish();
}

void CertJobFlow::OldCertificatesNext() {
    if (!CertJobRules::OneReplacedChosen(TickedCount(*oldCertificates_)))
        return MyWin().ShowError(Tr("You have to select exactly one certificate."));
    // Must be set before finishing, or Values() would leave out the certificate just chosen.
    oldCertSelected_ = true;
    frame_.Finish();
}

// The ticks are read when MakePartnerJob() calls back with a key code, not before.
JobPtr CertJobFlow::CreateJob() {
    return MakePartnerJob(context_,
                          [this](const std::string& keyCode) { return CertJobRules::CreateJob(keyCode, Values()); });
}

// Uses the same values as CreateJob() and passes on the rules' verdict unchanged.
bool CertJobFlow::CreateRevokeJobs(std::vector<JobPtr>& jobs) const {
    return CertJobRules::CreateRevokeJobs(Values(), jobs);
}

} // namespace qx5
