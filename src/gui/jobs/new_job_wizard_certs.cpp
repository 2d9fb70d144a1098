// The certificate branch of the new-job wizard: the job-kind page, the certificate lists, and the jobs of the
// automatic certificate exchange that they lead to.
#include "common/dialogs/my_windows.h"
#include "common/partners/partners.h"
#include "foundation/dates.h"
#include "foundation/text.h"
#include "gui/jobs/new_job_wizard.h"
#include "gui/options/page_helpers.h"
#include "gui/partners/partner_select.h"
#include "gui/widgets/ask_yes_no.h"
#include "partners/oftp_partner_read.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/format.h"
#include "security/certdb/cert_db.h"

#include <QHeaderView>
#include <QVBoxLayout>

namespace qx5 {
namespace {

using enum NewJobStep;
using enum CertJobType;

// Item data role, on column 0 of each certificate row, that holds the row's index in `listed_`.
// FillCertificateList writes it and Ticked reads it back.
constexpr int kChoiceRole = Qt::UserRole + 2;

// Made without a parent; BuildCertPages hands the list to `pages_`, which takes ownership. Column
// 0 takes the spare width, so stretching of the last section is switched off.
QTreeWidget* NewCertificateList() {
    auto* list = new QTreeWidget;
    list->setColumnCount(3);
    list->setHeaderLabels({Q(Tr("Common name")), Q(Tr("Valid from")), Q(Tr("Valid until"))});
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    list->setColumnWidth(1, 150);
    list->setColumnWidth(2, 150);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    return list;
}

// Visits the certificate rows of the two-level tree, group by group from top to bottom. Group rows
// themselves are not passed on, so counts and choices cover certificates only. The visiting order
// is the order in which Ticked returns its result.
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

// Adds three pages to the stack: job kind, new certificates, certificate being replaced. The lists
// start empty and are filled when their step is opened.
void NewJobWizard::BuildCertPages() {
    auto* kindPage = new QWidget;
    auto* kindLayout = new QVBoxLayout(kindPage);
    auto* hint = new QLabel(Q(Tr("To revoke compromised certificates and replace them with a new certificate via ACX "
                                 "use the \"Revoke and replace\" function from the main menu of !QX5.")));
    hint->setWordWrap(true);
    kindLayout->addWidget(hint);
    kindLayout->addSpacing(12);
    // Spelling out `std::pair` in the first entry fixes the element type for the two braced
    // entries after it.
    for (const auto& [caption, kind] : {std::pair{TrNoop("Send own certificates to partner(s) (ACX)"), cjtDeliver},
                                        {TrNoop("Request certificates from a partner (ACX)"), cjtRequest},
                                        {TrNoop("Send OFTP contact data to a partner (PDX)"), cjtPDX}}) {
        auto* button = new QPushButton(Q(Tr(caption)));
        button->setMinimumHeight(36);
        kindLayout->addWidget(button);
        certKindButtons_.push_back(button);
        // `kind` is captured by value because the click comes long after the loop has ended.
        connect(button, &QPushButton::clicked, this, [this, kind] { ChooseCertKind(kind); });
    }
    kindLayout->addStretch();
    pages_->addWidget(kindPage);

    certificates_ = NewCertificateList();
    oldCertificates_ = NewCertificateList();
    // Next is one button shared by all steps, so a change in this list may only touch it while
    // this step is showing.
    connect(certificates_, &QTreeWidget::itemChanged, this, [this] {
        if (step_ == certificates)
            next_->setEnabled(TickedCount(*certificates_) > 0);
    });
    // Unlike the list of new certificates, exactly one tick is required here: with 0 or 2 ticked,
    // Next is disabled.
    connect(oldCertificates_, &QTreeWidget::itemChanged, this, [this] {
        if (step_ == oldCertificates)
            next_->setEnabled(TickedCount(*oldCertificates_) == 1);
    });
    pages_->addWidget(certificates_);
    pages_->addWidget(oldCertificates_);
}

// Starts at the job-kind page, so the form itself sets the kind and the partner. The job is made
// after the form has closed, and from `partner_`, which is why the partner is released last.
JobPtr NewJobWizard::ExecuteCertJob() {
    lastSelected_.clear();
    jobType_ = TJobType::jtCertificate;
    InitCertJobType();
    JobPtr job;
    if (runModal(*this) == QDialog::Accepted)
        job = certJobType_ == cjtPDX ? CreateChosenPDXJob() : CreateCertJob();
    partner_.reset();
    return job;
}

JobPtr NewJobWizard::ExecuteCertJob(const std::string& partnerKeyCode, CertJobType kind) {
    lastSelected_.clear();
    jobType_ = TJobType::jtCertificate;
    if (kind != cjtDeliver && kind != cjtRequest)
        return nullptr;
    // The filter has to be in place before the selection: a partner that the picker does not list
    // then yields an empty key code, which the branch below turns into an explanation.
    PrepareCertPartnerPicker();
    partnerSelect_->SetSelected(partnerKeyCode);
    const std::string keyCode = partnerSelect_->GetSelectedKeyCode();
    if (keyCode.empty()) {
        // The picker lists only OFTP 2 partners that exchange certificates; for any other the operator is told why
        // nothing happens. A disabled one is simply not offered.
        partner_ = Partners().CreatePartnerInstance(partnerKeyCode);
        if (partner_ && partner_->GetPartnerType() != TPartnerType::ptOFTP2)
            MyWin().ShowError(Tr("Certificates are exchanged automatically with OFTP 2 partners only."));
        else if (partner_)
            PartnerExchangesCertificates(); // says so when its flag is clear
        partner_.reset();
        return nullptr;
    }
    partner_ = Partners().CreatePartnerInstance(keyCode);
    if (!partner_ || !PartnerExchangesCertificates())
        return nullptr;
    // Makes InitCertificates disable Back, since there is no partner step to return to.
    preSelectedPartner_ = true;
    certJobType_ = kind;
    JobPtr job;
    // CreateCertJob needs only `partner_` and `certJobType_`, both set above, so a request is made
    // without opening the form.
    if (kind == cjtRequest) {
        job = CreateCertJob();
        if (job)
            MyWin().ShowMessage(Tr("Certificate request job created"));
    } else {
        // Requests a fresh list. `partner_` and `certJobType_` must be set by now, because
        // InitCertificates takes the expanded group, the title and the state of Back from them.
        initCerts_ = true;
        InitCertificates();
        if (runModal(*this) == QDialog::Accepted)
            job = CreateCertJob();
    }
    partner_.reset();
    return job;
}

// Opens directly on the certificate list, with no partner step; CreateReplacementJobs determines
// the partners. `jobs` is only appended to, and only after that call has returned, so when it
// throws the caller's vector is unchanged.
bool NewJobWizard::ExecuteCertRevoke(std::vector<JobPtr>& jobs) {
    lastSelected_.clear();
    jobType_ = TJobType::jtCertificate;
    certJobType_ = cjtReplace;
    initCerts_ = true;
    InitCertificates();
    if (runModal(*this) != QDialog::Accepted)
        return false;
    const std::vector<OwnCertChoice> chosen = Ticked(*certificates_);
    if (chosen.empty())
        return false;
    std::optional<TCertReference> replaced;
    // Ticks in the old list count only if that step was completed. An operator who ticks a row
    // there, goes back and then declines the question leaves the tick behind, but
    // `oldCertSelected_` is false and nothing is taken as replaced.
    if (const std::vector<OwnCertChoice> old = Ticked(*oldCertificates_); oldCertSelected_ && !old.empty())
        replaced = old.front().reference;
    try {
        ReplacementJobs made = CreateReplacementJobs(chosen.front(), replaced);
        const std::string skipped = JoinStrings(made.skipped, std::string_view(", "));
        if (made.jobs.empty()) {
            MyWin().ShowError(Tr("No replacement job was created: no enabled partner that dials out exchanges "
                                 "certificates automatically for this Odette ID. Nothing has been revoked."),
                              skipped.empty() ? std::string() : Format(Tr("Partners left out: %s"), skipped));
            return false;
        }
        // Some partners were left out but at least one job exists, so this is a warning and the
        // operation still succeeds.
        if (!made.skipped.empty())
            MyWin().ShowWarning(Format(Tr("These partners get no replacement certificate, because they are disabled "
                                          "or passive: %s"),
                                       skipped));
        for (JobPtr& job : made.jobs)
            jobs.push_back(std::move(job));
    } catch (const Exception& error) {
        MyWin().ShowError(Tr("The replacement jobs could not be created. Nothing has been revoked."), error.what());
        return false;
    }
    return true;
}

// The first call finds `pickerReady_` false, sets it and configures the frame; later calls return
// at once, so the frame is not initialised again.
void NewJobWizard::PrepareCertPartnerPicker() {
    if (std::exchange(pickerReady_, true))
        return;
    partnerSelect_->SetPartnerTypes({TPartnerType::ptOFTP2});
    partnerSelect_->SetPartnerFeatures({TPartnerFeature::pfAutoCert});
    partnerSelect_->InitFrame();
}

// With no partner loaded, or one of another type, the cast gives null and the operator sees the
// same message as for a cleared flag. Callers need not report anything themselves.
bool NewJobWizard::PartnerExchangesCertificates() const {
    const auto* oftp = dynamic_cast<const TOFTPPartnerRead*>(partner_.get());
    if (oftp && oftp->GetFlagFieldBool(PartnerFlag::AutoCertSupport))
        return true;
    MyWin().ShowError(Tr("Automatic certificate exchange is not enabled for this partner."));
    return false;
}

void NewJobWizard::InitCertJobType() {
    title_->setText(Q(Tr("Certificate job")));
    stepDescription_->setText(Q(Tr("Select if you want to send your certificates to a partner, request certificates "
                                   "from a partner or revoke an own certificate.")));
    next_->setText(Q(Tr("Next")));
    // The three kind buttons lead on from this page, so Next has nothing to do here.
    next_->setEnabled(false);
    back_->setText(Q(Tr("Back")));
    back_->setEnabled(false);
    Show(certJobType);
}

// The kind is kept in `certJobType_` until CertPartnerNext branches on it.
void NewJobWizard::ChooseCertKind(CertJobType kind) {
    certJobType_ = kind;
    InitPartnerSelectionStep();
}

// A request has no further steps and closes the form. The other kinds continue, after loading what
// their next page shows.
void NewJobWizard::CertPartnerNext() {
    if (!PartnerExchangesCertificates())
        return;
    switch (certJobType_) {
    case cjtRequest: return accept();
    case cjtPDX: LoadUseFromDates(); return InitValidFrom();
    case cjtDeliver:
    // Leaving the partner step forwards rebuilds the list, because the group that is expanded
    // depends on the partner. Earlier ticks are dropped with the old rows.
    case cjtReplace: initCerts_ = true; return InitCertificates();
    }
}

// Collects the moments for both Odette IDs into one ascending list without duplicates. If the SSID
// gives moments A and C and the SFID gives B and C, the result is A, B, C. Without an OFTP partner
// it stays empty.
void NewJobWizard::LoadUseFromDates() {
    useFromDates_.clear();
    const auto* oftp = dynamic_cast<const TOFTPPartnerRead*>(partner_.get());
    if (!oftp)
        return;
    // The setup names the TLS certificate of the partner's own SSID and the file certificates of its own SFID: a
    // change of either is a moment of its own. Those of the default ID are not the partner's.
    const TSpecialFuncs& funcs = oftp->GetSpecialFuncs();
    // A negative index is looked up as 0. When both indexes are equal, the second pass finds the
    // same moments and the count check drops them.
    for (const int own : {funcs.ownSSIDIdx, funcs.ownSFIDIdx})
        for (const DateTime moment : CertDB().GetOwnCertsFutureUsageDates(std::max(own, 0)))
            if (std::ranges::count(useFromDates_, moment) == 0)
                useFromDates_.push_back(moment);
    std::ranges::sort(useFromDates_);
}

void NewJobWizard::InitCertificates() {
    if (certJobType_ == cjtReplace) {
        title_->setText(Q(Tr("Select new certificate")));
        stepDescription_->setText(
            Q(Tr("Select the new certificate to send as replacement for the revoked certificates.")));
    } else {
        title_->setText(Q(Tr("Select certificate(s)")));
        stepDescription_->setText(Q(Tr("Select the certificates you want to send.")));
    }
    // Being on this step again withdraws an earlier choice of a replaced certificate;
    // OldCertificatesNext has to confirm it anew.
    oldCertSelected_ = false;
    // The flag is used up here, so showing the step again without a new request keeps the rows and
    // their ticks.
    if (std::exchange(initCerts_, false))
        FillCertificateList(*certificates_);
    // Back is available only if a partner step came before: a replacement starts on this page, and
    // so does a job for a preselected partner.
    back_->setEnabled(certJobType_ != cjtReplace && !preSelectedPartner_);
    next_->setText(Q(Tr("Next")));
    next_->setEnabled(TickedCount(*certificates_) > 0);
    Show(certificates);
}

void NewJobWizard::InitOldCertificates() {
    title_->setText(Q(Tr("Select certificate")));
    stepDescription_->setText(Q(Tr("Select the previously sent certificate you want to replace.")));
    // CertificatesNext sets the flag each time the operator asks for this step, so the list then
    // opens with nothing ticked.
    if (std::exchange(initOldCerts_, false))
        FillCertificateList(*oldCertificates_);
    back_->setEnabled(true);
    next_->setText(Q(Tr("Next")));
    next_->setEnabled(TickedCount(*oldCertificates_) == 1);
    Show(oldCertificates);
}

// Lists the own certificates valid at this moment, grouped by Odette ID, and registers each row in
// `listed_`. Both certificate steps use it.
void NewJobWizard::FillCertificateList(QTreeWidget& list) {
    // Setting the check states would otherwise emit `itemChanged` for row after row. The handlers
    // stay silent here, so the callers set the state of Next themselves after filling.
    const QSignalBlocker blocker(&list);
    list.clear();
    const auto* oftp = dynamic_cast<const TOFTPPartnerRead*>(partner_.get());
    const std::optional<int> partnerId = oftp ? std::optional<int>(oftp->GetSpecialFuncs().ownSSIDIdx) : std::nullopt;
    for (const OwnCertGroup& group : OwnCertificatesValidAt(Now())) {
        auto* header = new QTreeWidgetItem(&list, {Q(Format("%s: %s", Tr("SSID"), group.odetteId))});
        header->setFirstColumnSpanned(true);
        // Enabled only: a group row can be expanded, but neither selected nor ticked.
        header->setFlags(Qt::ItemIsEnabled);
        QFont bold = header->font(0);
        bold.setBold(true);
        header->setFont(0, bold);
        for (const TCertReference& reference : group.certificates) {
            auto* leaf =
                new QTreeWidgetItem(header, {Q(reference.GetCommonName()), Q(DateTimeToStr(reference.validFrom)),
                                             Q(DateTimeToStr(reference.validTo))});
            leaf->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            leaf->setCheckState(0, Qt::Unchecked);
            // The index is the size before the entry is appended, so the two lines must keep this
            // order. `listed_` is shared and only grows here: if the first list took 0 to 2, the
            // second starts at 3, and the indexes in the first remain valid.
            leaf->setData(0, kChoiceRole, static_cast<int>(listed_.size()));
            listed_.push_back({reference, group.mandantIdx});
        }
        // With a partner, only the group of its own SSID is expanded; if that index is 2, group 2
        // is open and the rest are collapsed but can still be opened and ticked. Without a
        // partner, all groups are open.
        header->setExpanded(!partnerId || *partnerId == group.mandantIdx);
    }
}

std::vector<OwnCertChoice> NewJobWizard::Ticked(const QTreeWidget& list) const {
    std::vector<OwnCertChoice> ticked;
    ForEachLeaf(list, [&](const QTreeWidgetItem& leaf) {
        if (leaf.checkState(0) == Qt::Checked)
            ticked.push_back(listed_.at(leaf.data(0, kChoiceRole).toInt()));
    });
    return ticked;
}

void NewJobWizard::CertificatesNext() {
    const std::size_t ticked = TickedCount(*certificates_);
    if (ticked == 0)
        return MyWin().ShowError(Tr("You have to select at least one certificate."));
    // The question makes sense only for a single new certificate, as one replaced certificate
    // could not be matched to several. With two ticked, the form is accepted directly; answering
    // No leads there too.
    if (ticked == 1 && (certJobType_ == cjtDeliver || certJobType_ == cjtReplace)) {
        if (AskYesNo(Tr("Select replaced certificate?"),
                     Tr("Do you want to select the certificate that will be replaced by the new certificate? This "
                        "is only necessary, if the new certificate has a different issuer or subject."))) {
            initOldCerts_ = true;
            return InitOldCertificates();
        }
    }
    accept();
}

void NewJobWizard::OldCertificatesNext() {
    if (TickedCount(*oldCertificates_) != 1)
        return MyWin().ShowError(Tr("You have to select exactly one certificate."));
    // Must be set before the form closes, since the code that builds the jobs afterwards ignores
    // the old list without it.
    oldCertSelected_ = true;
    accept();
}

// Fetches the certificate itself from the database, as CreateCertSendJob is given that rather than
// a reference. Empty when the step for old certificates was not completed.
std::optional<Certificate> NewJobWizard::ReplacedCertificate() const {
    if (!oldCertSelected_)
        return std::nullopt;
    const std::vector<OwnCertChoice> old = Ticked(*oldCertificates_);
    return old.empty() ? std::nullopt : CertDB().GetCert(old.front().reference);
}

// Runs after the form was accepted, or without it for a direct request, and reads the ticks from
// the lists, which outlive the closing of the form. A failure is reported here and gives null, so
// callers cannot tell it from a cancelled form and need not show a message.
JobPtr NewJobWizard::CreateCertJob() {
    if (!partner_)
        return nullptr;
    try {
        switch (certJobType_) {
        case cjtRequest: return CreateCertRequestJob(partner_->GetKeyCode());
        case cjtDeliver:
            return CreateCertSendJob(partner_->GetKeyCode(), TFileLineCertCmd::certDeliver, Ticked(*certificates_),
                                     ReplacedCertificate());
        case cjtReplace:
            return CreateCertSendJob(partner_->GetKeyCode(), TFileLineCertCmd::certReplace, Ticked(*certificates_),
                                     ReplacedCertificate());
        // Contact data is handled by CreateChosenPDXJob, which ExecuteCertJob calls instead for
        // this kind.
        case cjtPDX: return nullptr;
        }
    } catch (const Exception& error) {
        MyWin().ShowError(error.what());
    }
    return nullptr;
}

} // namespace qx5
