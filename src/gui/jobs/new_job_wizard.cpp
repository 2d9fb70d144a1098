/*
 * Drives the new-job dialog as a stack of pages. `Execute`, `ExecutePDXJob` and
 * `ExecuteSendTestFile` set `jobType_`, prepare the first page, run the dialog modally and, once
 * it was accepted, make the job from what the widgets and members still hold. In between,
 * `NextClick` and `BackClick` branch on `step_`, ask `NextStep` and `BackStep` with the facts from
 * `Route` where the order depends on partner or time, and enter a page through its Init method.
 * `partner_` serves one run, and `lastSelected_` shows whether another partner was picked since
 * the partner step was last left.
 */
#include "gui/jobs/new_job_wizard.h"

#include "common/dialogs/my_windows.h"
#include "common/partners/partners.h"
#include "engdat/engdat_set_sending.h"
#include "foundation/dates.h"
#include "foundation/text.h"
#include "gui/engdat/engdat_edit_frame.h"
#include "gui/jobs/job_edit_rules.h"
#include "gui/jobs/job_time_widgets.h"
#include "gui/options/page_helpers.h"
#include "gui/partners/partner_select.h"
#include "gui/widgets/wizard_buttons.h"
#include "jobs/list/job_list.h"
#include "jobs/list/pdx_job.h"
#include "partners/oftp_partner_read.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/format.h"
#include "security/certdb/cert_db.h"
#include "security/certdb/cert_usage.h"
#include "security/validation/cert_texts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qx5 {
namespace {

using enum NewJobStep;
using enum TJobType;

} // namespace

NewJobWizard::NewJobWizard(QWidget* owner)
    : QDialog(owner), title_(new QLabel), stepDescription_(new QLabel), pages_(new QStackedWidget),
      back_(new QPushButton(Q(Tr("Back")))), next_(new QPushButton(Q(Tr("Next")))),
      cancel_(new QPushButton(Q(Tr("Cancel")))) {
    setWindowTitle(Q(Tr("Create new job")));
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    stepDescription_->setWordWrap(true);
    // The order of these calls is fixed: each adds its pages to the stack, and `Show` uses the
    // number of a `NewJobStep` as the page index. A page added out of turn would make later steps
    // show the wrong page.
    BuildPartnerPage();
    BuildTimePage();
    BuildFilesPage();
    BuildPDXPages();
    BuildCertPages();
    BuildEngdatPages();
    BuildFinishPage();
    auto* buttons = WizardButtonRow(*back_, *next_, *cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title_);
    layout->addWidget(stepDescription_);
    layout->addWidget(pages_, 1);
    layout->addLayout(buttons);
    resize(720, 520);
    connect(next_, &QPushButton::clicked, this, [this] { NextClick(); });
    connect(back_, &QPushButton::clicked, this, [this] { BackClick(); });
    // Rejecting ends the modal run without acceptance, so the Execute methods return a null job.
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

NewJobWizard::~NewJobWizard() = default;

void NewJobWizard::BuildPartnerPage() {
    partnerSelect_ = new TfrPartnerSelect;
    partnerSelect_->onPartnerSelected = [this] { PartnerSelected(); };
    // A double click stands for a selection followed by Next. A partner that is not enabled is
    // left out, as Next would be disabled for it as well.
    partnerSelect_->onDblClickPartner = [this] {
        if (partnerSelect_->GetSelectedEnabled()) {
            PartnerSelected();
            NextClick();
        }
    };
    pages_->addWidget(partnerSelect_);
}

// Builds the time page, on which `startTime_` and `interval_` show the same time unless a custom
// interval is chosen. Changes of the check box, the frequency and the date all lead to
// `SetStandingJobCtrlsEnabled`, which brings captions and enabling up to date.
void NewJobWizard::BuildTimePage() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    startTime_ = new QTimeEdit;
    SetUpTimePicker(*startTime_);
    startDate_ = new QDateEdit;
    SetUpDatePicker(*startDate_);
    standing_ = new QCheckBox(Q(Tr("Standing job")));
    frequencyLabel_ = new QLabel(Q(Tr("Repeat")));
    frequency_ = new QComboBox;
    std::vector<std::string> items = JobRepeatItems();
    // The last entry gets the wizard's own wording, which relies on `JobRepeatItems` giving at
    // least one item.
    items.back() = Tr("custom interval");
    for (const std::string& item : items)
        frequency_->addItem(Q(item));
    intervalLabel_ = new QLabel;
    interval_ = new QTimeEdit;
    SetUpTimePicker(*interval_);
    dateLabel_ = new QLabel;
    PlaceJobTimeRows(
        *grid, {*startTime_, *startDate_, *standing_, *frequencyLabel_, *frequency_, *intervalLabel_, *interval_});
    grid->addWidget(dateLabel_, 3, 2, 1, 2);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(4, 1);
    pages_->addWidget(page);
    connect(standing_, &QCheckBox::toggled, this, [this](bool on) { SetStandingJobCtrlsEnabled(on); });
    // The index decides whether the second picker is an interval or a copy of the start time, so
    // its caption and content are worked out again; the standing state is passed on unchanged.
    connect(frequency_, &QComboBox::currentIndexChanged, this,
            [this] { SetStandingJobCtrlsEnabled(standing_->isChecked()); });
    // Without a custom interval the other picker follows: setting the start to 08:30 sets it to
    // 08:30 too. The blocker keeps that change from coming back through the handler below.
    connect(startTime_, &QTimeEdit::timeChanged, this, [this] {
        if (frequency_->currentIndex() != kRepeatIndividual) {
            const QSignalBlocker blocker(interval_);
            interval_->setTime(startTime_->time());
        }
    });
    // The same link in the other direction, so that either picker can be used to set the start
    // time. With a custom interval the two are independent.
    connect(interval_, &QTimeEdit::timeChanged, this, [this] {
        if (frequency_->currentIndex() != kRepeatIndividual) {
            const QSignalBlocker blocker(startTime_);
            startTime_->setTime(interval_->time());
        }
    });
    // The date is repeated in `dateLabel_`, which is refreshed here.
    connect(startDate_, &QDateEdit::dateChanged, this, [this] { SetStandingJobCtrlsEnabled(standing_->isChecked()); });
}

// Adds two pages, first the certificate choice and then the receiver, in the order in which `Show`
// expects them. The radio buttons are missing here because they depend on the partner;
// `InitValidFrom` creates them.
void NewJobWizard::BuildPDXPages() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    validFromBox_ = new QWidget;
    new QVBoxLayout(validFromBox_);
    fullStationInfo_ = new QCheckBox(Q(Tr("Include full station information")));
    fullStationInfo_->setChecked(true);
    alternativeReceiver_ = new QCheckBox(Q(Tr("Select alternative receiver")));
    layout->addWidget(validFromBox_);
    layout->addStretch();
    layout->addWidget(fullStationInfo_);
    layout->addWidget(alternativeReceiver_);
    pages_->addWidget(page);
    connect(alternativeReceiver_, &QCheckBox::toggled, this,
            [this](bool on) { next_->setText(Q(on ? Tr("Next") : Tr("Finish"))); });

    receiverSelect_ = new TfrPartnerSelect;
    receiverSelect_->SetPartnerTypes({TPartnerType::ptOFTP_TCP, TPartnerType::ptOFTP2});
    receiverSelect_->SetPartnerFeatures({TPartnerFeature::pfAutoCert});
    // Next on the receiver page needs a selected partner; `NextClick` checks the key code once
    // more before it accepts.
    receiverSelect_->onPartnerSelected = [this] { next_->setEnabled(!receiverSelect_->GetSelectedKeyCode().empty()); };
    pages_->addWidget(receiverSelect_);
}

// Starts on the certificate page with the partner already set. Gives null when the partner is not
// an OFTP one, when its automatic certificate exchange is off, when the operator cancels, or when
// the job cannot be made.
JobPtr NewJobWizard::ExecutePDXJob(const std::string& partnerKeyCode) {
    lastSelected_.clear();
    jobType_ = jtCertificate;
    partner_ = Partners().CreatePartnerInstance(partnerKeyCode);
    const auto* oftp = dynamic_cast<const TOFTPPartnerRead*>(partner_.get());
    if (!oftp)
        return nullptr;
    if (!oftp->GetFlagFieldBool(PartnerFlag::AutoCertSupport)) {
        MyWin().ShowError(Tr("Automatic certificate exchange is not enabled for this partner."));
        return nullptr;
    }
    certJobType_ = CertJobType::cjtPDX;
    // Keeps Back disabled on the certificate page, because this run has no partner page before it.
    preSelectedPartner_ = true;
    // The moments have to be loaded before `InitValidFrom`, which makes a radio button for each of
    // them.
    LoadUseFromDates();
    InitValidFrom();
    JobPtr job;
    if (runModal(*this) == QDialog::Accepted)
        job = CreateChosenPDXJob();
    // Released only now, since `CreateChosenPDXJob` takes the key code from it.
    partner_.reset();
    return job;
}

JobPtr NewJobWizard::CreateChosenPDXJob() {
    if (!partner_)
        return nullptr;
    // Stays at its default for the first button, which stands for the certificates in use. The
    // third button has i = 2 and takes `useFromDates_[1]`.
    DateTime moment;
    for (std::size_t i = 0; i < validFrom_.size(); ++i)
        if (validFrom_[i]->isChecked() && i > 0)
            moment = useFromDates_[i - 1];
    try {
        return CreatePDXJob(
            {.partner = partner_->GetKeyCode(),
             .receiver = alternativeReceiver_->isChecked() ? receiverSelect_->GetSelectedKeyCode() : std::string(),
             .validFrom = moment,
             .fullStationInfo = fullStationInfo_->isChecked()});
    } catch (const Exception& error) {
        MyWin().ShowError(error.what());
    }
    return nullptr;
}

// Asks for the own certificate of each OFTP2 usage at `moment` and gives two lines for each
// different certificate, its text and its usages. TLS is looked up under the partner's own SSID,
// the other four usages under its own SFID.
std::string NewJobWizard::PDXCertificatesText(DateTime moment) const {
    const auto* oftp = dynamic_cast<const TOFTPPartnerRead*>(partner_.get());
    if (!oftp)
        return {};
    struct Entry {
        Certificate certificate;
        std::vector<TCertUsage> usages;
    };
    std::vector<Entry> entries;
    const auto gather = [&](int mandantIdx, TCertUsage usage) {
        const auto found = CertDB().GetOwnCert(std::max(mandantIdx, 0), usage, cert_item::kOftp2, moment);
        if (!found)
            return;
        // Equal certificates are joined into one entry, so one that serves all five usages is
        // listed once with five names.
        const auto same = std::ranges::find_if(entries, [&](const Entry& e) { return e.certificate == *found; });
        if (same != entries.end())
            same->usages.push_back(usage);
        else
            entries.push_back({*found, {usage}});
    };
    using enum TCertUsage;
    gather(oftp->GetSpecialFuncs().ownSSIDIdx, cuOFTP2_TLS);
    for (const TCertUsage usage :
         {cuOFTP2_FileEncrytion, cuOFTP2_FileSigning, cuOFTP2_EERPSigning, cuOFTP2_Authentication})
        gather(oftp->GetSpecialFuncs().ownSFIDIdx, usage);
    std::vector<std::string> lines;
    for (Entry& entry : entries) {
        std::ranges::sort(entry.usages);
        std::vector<std::string> names;
        for (const TCertUsage usage : entry.usages)
            names.push_back(CertUsageToDescription(usage));
        lines.push_back(CertToString(entry.certificate));
        lines.push_back(Format(Tr("Usage(s): %s"), JoinStrings(names, std::string_view(", "))));
    }
    return JoinStrings(lines, std::string_view("\n"));
}

// Rebuilds the certificate page from `useFromDates_` and `partner_`, both of which must be set
// before. Runs on first entry and again on the way back from the receiver page, and then selects
// the current certificates anew.
void NewJobWizard::InitValidFrom() {
    title_->setText(Q(Tr("Select certificates")));
    stepDescription_->setText(
        Q(useFromDates_.empty()
              ? Tr("The following certificates will be included in the PDX file.")
              : Tr("You have configured certificates to be used from a future date on. Select which certificates are "
                   "to be included in the PDX data sent to the partner. This will set the date and time from which on "
                   "the PDX data is to be applied.")));
    // The old buttons and labels go first. `validFrom_` is cleared with them, as its indexes have
    // to match `useFromDates_` shifted by one.
    qDeleteAll(validFrom_);
    validFrom_.clear();
    qDeleteAll(validFromBox_->findChildren<QLabel*>(Qt::FindDirectChildrenOnly));
    // Adds a button and, below it, the certificates in effect at the moment. The parent
    // `validFromBox_` groups the buttons so that one at most is checked, and plain text keeps
    // characters in a certificate's name from being read as markup.
    const auto add = [this](const std::string& caption, DateTime moment) {
        auto* choice = new QRadioButton(Q(caption), validFromBox_);
        QFont bold = choice->font();
        bold.setBold(true);
        choice->setFont(bold);
        validFromBox_->layout()->addWidget(choice);
        validFrom_.push_back(choice);
        auto* certificates = new QLabel(Q(PDXCertificatesText(moment)), validFromBox_);
        certificates->setTextFormat(Qt::PlainText);
        certificates->setIndent(24);
        validFromBox_->layout()->addWidget(certificates);
    };
    add(Tr("Currently used certificates"), Now());
    for (const DateTime moment : useFromDates_)
        add(Format(Tr("Certificates to be used from %s"), DateTimeToStr(moment)), moment);
    validFrom_.front()->setChecked(true);
    next_->setText(Q(alternativeReceiver_->isChecked() ? Tr("Next") : Tr("Finish")));
    next_->setEnabled(true);
    back_->setEnabled(!preSelectedPartner_);
    Show(pdxValidFrom);
}

void NewJobWizard::InitPDXReceiver() {
    // The picker is initialised once; later visits only set the selection again.
    if (!std::exchange(receiverReady_, true))
        receiverSelect_->InitFrame();
    if (partner_)
        receiverSelect_->SetSelected(partner_->GetKeyCode());
    title_->setText(Q(Tr("Select receiver")));
    stepDescription_->setText(Q(Tr("Select to which partner you want to send the PDX.")));
    next_->setText(Q(Tr("Finish")));
    // Read after `SetSelected`, so Next is enabled at once if the picker took the partner.
    next_->setEnabled(!receiverSelect_->GetSelectedKeyCode().empty());
    back_->setEnabled(true);
    Show(pdxReceiver);
}

JobPtr NewJobWizard::Execute() {
    // With this empty, the first partner chosen counts as a change and `SetAllStepsToInit` runs
    // for it. The job type stays undefined until `NextClick` derives it from the partner's
    // features.
    lastSelected_.clear();
    jobType_ = jtUndef;
    InitPartnerSelectionStep();
    const int result = runModal(*this);
    JobPtr job;
    const JobTimeChoice time = TimeChoice();
    // An ENGDAT or ENGPART job has been made by the package's build. A standing job is one for every kind: each of
    // its runs packs what the partner's settings ask for.
    const bool standing = time.standingJob && (jobType_ == jtEngdat || jobType_ == jtEngpart);
    // The file list is moved into the job, so `fileSelection_` is empty afterwards. A single
    // ENGDAT or ENGPART job gives null here even though the dialog was accepted.
    if (result == QDialog::Accepted && (jobType_ == jtNormal || standing) && partner_)
        job = CreateOdetJob(partner_->GetKeyCode(), std::move(fileSelection_), time);
    partner_.reset();
    return job;
}

// Without a key code the run starts on the partner page; with one it starts on the time page, and
// null is returned before the dialog opens if the partner cannot be selected or created.
JobPtr NewJobWizard::ExecuteSendTestFile(const std::string& partnerKeyCode) {
    lastSelected_.clear();
    jobType_ = jtSendTestFile;
    if (partnerKeyCode.empty()) {
        InitPartnerSelectionStep();
    } else {
        partnerSelect_->SetPartnerTypes({TPartnerType::ptOFTP_ISDN, TPartnerType::ptOFTP_TCP, TPartnerType::ptOFTP2,
                                         TPartnerType::ptSFTP, TPartnerType::ptAS2, TPartnerType::ptFTP});
        partnerSelect_->InitFrame();
        // Tells `InitPartnerSelectionStep` that the picker is set up, so going back to the partner
        // page does not initialise it a second time.
        pickerReady_ = true;
        partnerSelect_->SetSelected(partnerKeyCode);
        // The key is read back from the picker, so a partner that it did not select ends the call
        // here.
        const std::string keyCode = partnerSelect_->GetSelectedKeyCode();
        if (keyCode.empty())
            return nullptr;
        partner_ = Partners().CreatePartnerInstance(keyCode);
        if (!partner_)
            return nullptr;
        // Marks the partner as already handled: confirming the same one again after Back does not
        // reset the steps.
        lastSelected_ = keyCode;
        InitTimeSelectionStep(true);
    }
    const int result = runModal(*this);
    JobPtr job;
    if (result == QDialog::Accepted && jobType_ == jtSendTestFile && partner_) {
        // The test file is made only after the dialog was accepted, so cancelling creates none.
        // When a step throws, the message is shown and `job` stays null.
        try {
            outgoing_ = PrepareOutgoingFolder(*partner_);
            auto files = CreateFileListFromDB(*partner_);
            files->destPath = outgoing_;
            files->AddFile(CreateTestFile(outgoing_));
            job = CreateOdetJob(partner_->GetKeyCode(), std::move(files), TimeChoice());
        } catch (const Exception& error) {
            MyWin().ShowError(error.what());
        }
    }
    partner_.reset();
    return job;
}

// Makes the step current for `NextClick` and `BackClick` and turns its page up. The cast ties the
// values of `NewJobStep` to the order in which the pages were added.
void NewJobWizard::Show(NewJobStep step) {
    step_ = step;
    pages_->setCurrentIndex(static_cast<int>(step));
}

// Collects what the order of the steps depends on. Before a partner is chosen it counts as able to
// send files and as not passive.
NewJobRoute NewJobWizard::Route() const {
    return {.jobType = jobType_,
            .passive = partner_ && partner_->GetPassiveConn(),
            .canSendFiles = !partner_ || partner_->GetCanSendFiles(),
            .standingJob = standing_->isChecked()};
}

JobTimeChoice NewJobWizard::TimeChoice() const {
    return {.startDate = FromQt(startDate_->date()),
            .startTime = QTimeToSpan(startTime_->time()),
            .standingJob = standing_->isChecked(),
            .repeatIndex = frequency_->currentIndex(),
            .interval = QTimeToSpan(interval_->time())};
}

void NewJobWizard::InitPartnerSelectionStep() {
    title_->setText(Q(Tr("Select partner")));
    stepDescription_->setText(Q(Tr("Select the partner you want to connect to.")));
    if (jobType_ == jtCertificate) {
        // Indexed with the number of `certJobType_`, so the texts must keep the order of
        // `CertJobType` and a new value there needs its text here.
        static constexpr const char* kCertPartnerTexts[] = {
            TrNoop("Select the partners to whom you want to send own certificates."),
            TrNoop("Select the partners from whom you want to request certificates."),
            TrNoop("Select the partners to whom you want to send a replacement certificate."),
            TrNoop("Select the partner whose contact data you want to send.")};
        stepDescription_->setText(Q(Tr(kCertPartnerTexts[static_cast<int>(certJobType_)])));
        PrepareCertPartnerPicker();
    }
    if (!pickerReady_) {
        partnerSelect_->SetPartnerTypes({TPartnerType::ptOFTP_ISDN, TPartnerType::ptOFTP_TCP, TPartnerType::ptOFTP2,
                                         TPartnerType::ptSFTP, TPartnerType::ptAS2, TPartnerType::ptFTP});
        partnerSelect_->InitFrame();
        pickerReady_ = true;
    }
    // Only a certificate job has a page before this one, the choice of its kind, to which
    // `BackClick` returns.
    back_->setEnabled(jobType_ == jtCertificate);
    next_->setText(Q(Tr("Next")));
    next_->setDefault(true);
    next_->setEnabled(partnerSelect_->GetSelectedEnabled() && !partnerSelect_->GetSelectedKeyCode().empty());
    Show(partner);
}

// Resets the later steps as soon as another partner is selected. `lastSelected_` is left alone
// here; `NextClick` sets it when the partner step is left.
void NewJobWizard::PartnerSelected() {
    const std::string keyCode = partnerSelect_->GetSelectedKeyCode();
    if (keyCode != lastSelected_)
        SetAllStepsToInit();
    next_->setEnabled(!keyCode.empty() && partnerSelect_->GetSelectedEnabled());
}

void NewJobWizard::NextClick() {
    switch (step_) {
    case partner: {
        const std::string keyCode = partnerSelect_->GetSelectedKeyCode();
        if (keyCode.empty())
            return;
        partner_ = Partners().CreatePartnerInstance(keyCode);
        if (!partner_)
            return;
        if (keyCode != lastSelected_)
            SetAllStepsToInit();
        lastSelected_ = keyCode;
        // Certificate jobs branch off before the job type is derived below, which would otherwise
        // replace `jtCertificate`.
        if (jobType_ == jtCertificate)
            return CertPartnerNext();
        if (jobType_ != jtSendTestFile) {
            const TPartnerFeatures features = partner_->GetPartnerFeatures();
            // Derived anew each time the step is left, so going back to another partner changes
            // the type as well. ENGDAT wins for a partner that has both features.
            jobType_ = features.contains(TPartnerFeature::pfENGDAT)    ? jtEngdat
                       : features.contains(TPartnerFeature::pfENGPART) ? jtEngpart
                                                                       : jtNormal;
        }
        switch (const NewJobStep next = NextStep(partner, Route())) {
        // `initTime_` is cleared once the defaults have been set, so a later entry with it still
        // clear keeps the operator's times.
        case time: return InitTimeSelectionStep(initTime_);
        case finish: return accept();
        default: return ChooseContentStep(next);
        }
    }
    case time: {
        const NewJobStep next = NextStep(time, Route());
        if (next == finish)
            return accept();
        // Passes on whether the time page was last entered with fresh defaults.
        if (next == files)
            return InitFileSelectionStep(timeWasInit_);
        return ChooseContentStep(next);
    }
    // The entries are saved before the files page is prepared.
    case engdatInfo: engdatEdit_->SaveData(); return InitEngDatFiles(initEngDatFiles_);
    case engdatFiles: return EngdatFilesNext();
    case engpartInput: return EngpartNext();
    case pdxValidFrom:
        if (alternativeReceiver_->isChecked())
            return InitPDXReceiver();
        return accept();
    case pdxReceiver:
        if (!receiverSelect_->GetSelectedKeyCode().empty())
            accept();
        return;
    case certJobType: return;
    case certificates: return CertificatesNext();
    case oldCertificates: return OldCertificatesNext();
    case files: return accept();
    case finish:
        // While a package is being built the dialog must stay open, so the click has no effect.
        if (!processing_)
            accept();
        return;
    }
}

// The PDX and certificate pages have fixed predecessors and are settled in the switch. For the
// remaining steps `BackStep` names the target from the route; with no target the page stays, and a
// target other than the partner or ENGDAT page means the time page.
void NewJobWizard::BackClick() {
    switch (step_) {
    case pdxReceiver: return InitValidFrom();
    case oldCertificates: return InitCertificates();
    case pdxValidFrom:
    case certificates:
        // The state of the button carries the rule: it is disabled when the partner was given by
        // the caller.
        if (back_->isEnabled())
            InitPartnerSelectionStep();
        return;
    case partner:
        if (jobType_ == jtCertificate)
            InitCertJobType();
        return;
    default: break;
    }
    const auto target = BackStep(step_, Route());
    if (!target)
        return;
    if (*target == partner)
        return InitPartnerSelectionStep();
    if (*target == engdatInfo)
        return InitEngDatEdit(false);
    InitTimeSelectionStep(initTime_);
}

void NewJobWizard::InitTimeSelectionStep(bool initValues) {
    timeWasInit_ = initValues;
    if (initValues) {
        const DateTime now = Now();
        startTime_->setTime(ToQTime(now));
        startDate_->setDate(ToQDate(now));
        standing_->setChecked(false);
        frequency_->setCurrentIndex(2);
        // Called directly because Qt signals only real changes: if the box was already clear and
        // the index already right, no handler would have run.
        SetStandingJobCtrlsEnabled(false);
        initTime_ = false;
    }
    title_->setText(Q(Tr("Select time")));
    stepDescription_->setText(Q(jobType_ == jtSendTestFile
                                    ? Tr("Select the time at which to start to try to connect.")
                                    : Tr("Select the time at which to start to try to connect and optionally "
                                         "schedule further connections.")));
    // Standing jobs are offered neither for a test file nor for an AS2 partner.
    const bool standingShown =
        jobType_ != jtSendTestFile && partner_ && partner_->GetPartnerType() != TPartnerType::ptAS2;
    for (QWidget* widget :
         std::initializer_list<QWidget*>{standing_, frequencyLabel_, frequency_, intervalLabel_, interval_, dateLabel_})
        widget->setVisible(standingShown);
    // A hidden box must not stay ticked, since `Route` and `TimeChoice` read it without asking
    // whether it is shown.
    if (!standingShown)
        standing_->setChecked(false);
    // Has to follow the loop above, which shows all the controls, `dateLabel_` included; this call
    // hides that label again for a custom interval.
    if (standingShown)
        SetStandingJobCtrlsEnabled(standing_->isChecked());
    back_->setEnabled(true);
    next_->setEnabled(true);
    next_->setDefault(true);
    UpdateNextCaption();
    Show(time);
}

void NewJobWizard::UpdateNextCaption() {
    if (step_ == files)
        return;
    next_->setText(Q(TimeStepFinishes(Route()) ? Tr("Finish") : Tr("Next")));
}

// `value` only enables or disables the controls. The captions, the date and the copied time are
// updated in either case, so the handlers can call this after a change of any of them.
void NewJobWizard::SetStandingJobCtrlsEnabled(bool value) {
    frequencyLabel_->setEnabled(value);
    frequency_->setEnabled(value);
    dateLabel_->setEnabled(value);
    intervalLabel_->setEnabled(value);
    interval_->setEnabled(value);
    const bool custom = frequency_->currentIndex() == kRepeatIndividual;
    intervalLabel_->setText(Q(custom ? Tr("Repeat interval") : Tr("Start standing job at")));
    ShadeFollowingPicker(*interval_, !custom);
    dateLabel_->setText(Q("  " + Format(Tr("on %s"), DateToStr(FromQt(startDate_->date())))));
    // Asked of the box itself: the page may not be shown yet.
    dateLabel_->setVisible(!custom && !standing_->isHidden());
    if (!custom) {
        // Choosing a fixed repeat replaces the custom interval by the start time: an interval of
        // 02:00 becomes 08:30 if the start is 08:30. The blocker stops the handler of `interval_`
        // from writing it back.
        const QSignalBlocker blocker(interval_);
        interval_->setTime(startTime_->time());
    }
    // Ticking the standing box can change whether the time step is the last one. On other pages
    // the caption belongs to their own step and is left alone.
    if (step_ == time)
        UpdateNextCaption();
}

// The message comes first, then the dialog closes as if cancelled, so the Execute method that runs
// it makes no job.
void NewJobWizard::Fail(const std::string& message) {
    MyWin().ShowError(message);
    reject();
}

} // namespace qx5
