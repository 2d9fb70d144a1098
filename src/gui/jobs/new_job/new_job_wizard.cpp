/*
 * Hosts the wizard's pages and runs one entry operation per instance. An Execute function
 * typically sets the job kind, prepares a first step, runs the form through runModal and, once it
 * is accepted, turns the operator's choices into a job. In between, a click goes to the flow
 * registered for step_, and the flow answers through the JobWizardFrame methods, of which ShowStep
 * moves step_ on. The window and its flows share context_ with the job kind, the partner and the
 * files, so the partner may be reset only after the job has been built from it.
 */
#include "gui/jobs/new_job/new_job_wizard.h"

#include "common/dialogs/my_windows.h"
#include "common/partners/partners.h"
#include "gui/jobs/new_job/cert_job_flow.h"
#include "gui/jobs/new_job/engdat_job_flow.h"
#include "gui/jobs/new_job/engpart_job_flow.h"
#include "gui/jobs/new_job/file_job_flow.h"
#include "gui/jobs/new_job/job_step_sequence.h"
#include "gui/jobs/new_job/package_build_flow.h"
#include "gui/jobs/new_job/pdx_job_flow.h"
#include "gui/widgets/qt_text.h"
#include "gui/widgets/wizard_buttons.h"
#include "partners/oftp_partner_read.h"
#include "platform/error.h"
#include "platform/format.h"

#include <QCloseEvent>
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
    // The base is private, so the conversion to JobWizardFrame has to happen here; inside
    // make_unique it would be inaccessible and would not compile.
    JobWizardFrame& frame = *this;
    // Flows are handed references to one another, so the order matters: sequence_ and build_ come
    // before their users, and contactData_ before certificates_.
    sequence_ = std::make_unique<JobStepSequence>(frame, context_);
    build_ = std::make_unique<PackageBuildFlow>(frame, *this);
    contents_.push_back(std::make_unique<FileJobFlow>(frame, context_, *sequence_));
    contactData_ = std::make_unique<PdxJobFlow>(frame, context_, *sequence_);
    certificates_ = std::make_unique<CertJobFlow>(frame, context_, *sequence_, *contactData_);
    contents_.push_back(std::make_unique<EngdatJobFlow>(frame, context_, *sequence_, *build_));
    contents_.push_back(std::make_unique<EngpartJobFlow>(frame, context_, *sequence_, *build_));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title_);
    layout->addWidget(stepDescription_);
    layout->addWidget(pages_, 1);
    layout->addLayout(WizardButtonRow(*back_, *next_, *cancel_));
    resize(720, 520);
    connect(next_, &QPushButton::clicked, this, [this] { NextClick(); });
    connect(back_, &QPushButton::clicked, this, [this] { BackClick(); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

// The pages go before the flows whose callbacks they hold.
NewJobWizard::~NewJobWizard() {
    // Left to the base class destructor, the pages would outlive the flows, which are members.
    // Deleting a child widget also takes it off its parent, so it is not deleted twice.
    delete pages_;
}

void NewJobWizard::Begin(TJobType kind) {
    context_.lastSelected.clear();
    context_.jobType = kind;
}

JobPtr NewJobWizard::Execute() {
    Begin(jtUndef);
    sequence_->ShowPartners();
    const int result = runModal(*this);
    JobPtr job;
    const JobTimeChoice time = sequence_->TimeChoice();
    // The kind started as jtUndef, which JobMadeOnAccept refuses until a step has set another. An
    // accepted one-off ENGDAT or ENGPART job gives null here too, as its build makes the job.
    if (result == QDialog::Accepted && JobMadeOnAccept(context_.jobType, time.standingJob) && context_.partner)
        job = CreateOdetJob(context_.partner->GetKeyCode(), context_.files.Take(), time);
    context_.partner.reset();
    return job;
}

JobPtr NewJobWizard::ExecuteSendTestFile(const std::string& partnerKeyCode) {
    Begin(jtSendTestFile);
    if (partnerKeyCode.empty())
        sequence_->ShowPartners();
    else if (!sequence_->StartAtTime(partnerKeyCode))
        return nullptr;
    const int result = runModal(*this);
    JobPtr job;
    // The test file is written only after the form is accepted, so cancelling leaves none in the
    // outgoing folder.
    if (result == QDialog::Accepted && context_.jobType == jtSendTestFile && context_.partner) {
        try {
            job = CreateTestFileJob(*context_.partner, sequence_->TimeChoice());
        } catch (const Exception& error) {
            MyWin().ShowError(error.what());
        }
    }
    context_.partner.reset();
    return job;
}

JobPtr NewJobWizard::ExecutePDXJob(const std::string& partnerKeyCode) {
    Begin(jtCertificate);
    context_.partner = Partners().CreatePartnerInstance(partnerKeyCode);
    // The cast of a null pointer is null, so a missing partner instance is refused here as well as
    // one of another class.
    if (!dynamic_cast<const TOFTPPartnerRead*>(context_.partner.get()) ||
        !CertJobRules::ExchangesCertificates(context_.partner.get()))
        return nullptr;
    certificates_->SetKind(CertJobType::cjtPDX);
    context_.partnerGiven = true;
    contactData_->Start();
    JobPtr job;
    if (runModal(*this) == QDialog::Accepted)
        job = contactData_->CreateJob();
    context_.partner.reset();
    return job;
}

JobPtr NewJobWizard::ExecuteCertJob() {
    Begin(jtCertificate);
    certificates_->Start();
    JobPtr job;
    // The kind is read after the form has closed, since the operator picks it in the form.
    if (runModal(*this) == QDialog::Accepted)
        job = certificates_->CertKind() == CertJobType::cjtPDX ? contactData_->CreateJob() : certificates_->CreateJob();
    context_.partner.reset();
    return job;
}

JobPtr NewJobWizard::ExecuteCertJob(const std::string& partnerKeyCode, CertJobType kind) {
    Begin(jtCertificate);
    if (kind != CertJobType::cjtDeliver && kind != CertJobType::cjtRequest)
        return nullptr;
    if (!certificates_->TakeGivenPartner(partnerKeyCode, kind))
        return nullptr;
    JobPtr job;
    if (kind == CertJobType::cjtRequest) {
        job = certificates_->CreateJob();
        if (job)
            MyWin().ShowMessage(Tr("Certificate request job created"));
    } else {
        certificates_->ShowCertificates(true);
        if (runModal(*this) == QDialog::Accepted)
            job = certificates_->CreateJob();
    }
    context_.partner.reset();
    return job;
}

bool NewJobWizard::ExecuteCertRevoke(std::vector<JobPtr>& jobs) {
    Begin(jtCertificate);
    certificates_->SetKind(CertJobType::cjtReplace);
    certificates_->ShowCertificates(true);
    // Cancelling also gives false and leaves jobs as it was passed.
    if (runModal(*this) != QDialog::Accepted)
        return false;
    return certificates_->CreateRevokeJobs(jobs);
}

// AddPage must have registered the step first: the entries start as null pointers, and at() checks
// just the index.
JobFlow& NewJobWizard::FlowOf(NewJobStep step) {
    return *flowOf_.at(static_cast<std::size_t>(step));
}

void NewJobWizard::NextClick() {
    FlowOf(step_).Next(step_);
}

void NewJobWizard::BackClick() {
    FlowOf(step_).Back(step_);
}

void NewJobWizard::AddPage(NewJobStep step, QWidget& page, JobFlow& flow) {
    pageIndex_.at(static_cast<std::size_t>(step)) = pages_->addWidget(&page);
    flowOf_.at(static_cast<std::size_t>(step)) = &flow;
}

void NewJobWizard::ShowStep(const StepFrame& frame) {
    step_ = frame.step;
    title_->setText(Q(frame.title));
    // An empty label takes no line; one with an empty text does.
    if (frame.description.empty())
        stepDescription_->clear();
    else
        stepDescription_->setText(Q(frame.description));
    next_->setText(Q(frame.next));
    next_->setEnabled(frame.nextEnabled);
    back_->setEnabled(frame.backEnabled);
    if (frame.nextDefault)
        next_->setDefault(*frame.nextDefault);
    // Stack positions follow the order of the AddPage calls, not the enum, hence the lookup.
    pages_->setCurrentIndex(pageIndex_.at(static_cast<std::size_t>(frame.step)));
}

void NewJobWizard::EnableNext(bool enabled) {
    next_->setEnabled(enabled);
}

void NewJobWizard::CaptionNext(const std::string& caption) {
    next_->setText(Q(caption));
}

bool NewJobWizard::BackEnabled() const {
    return back_->isEnabled();
}

// Disabling Cancel does not stop Escape or the window's close button; reject and closeEvent hold
// those back.
void NewJobWizard::LockForBuild() {
    cancel_->setEnabled(false);
}

void NewJobWizard::Finish() {
    accept();
}

void NewJobWizard::Fail(const std::string& message) {
    MyWin().ShowError(message);
    reject();
}

void NewJobWizard::reject() {
    // The package is on its way: the form can only be finished, and closing it once the end is known finishes it.
    if (build_->Processing())
        return;
    // On the last step Cancel, Escape and closing count as accepted, so the Execute function still
    // sees Accepted.
    if (step_ == finish)
        return accept();
    QDialog::reject();
}

void NewJobWizard::closeEvent(QCloseEvent* event) {
    if (build_->Processing()) {
        event->ignore();
        return;
    }
    // The base handler calls reject for a visible dialog, so the finish rule there covers the
    // close button too.
    QDialog::closeEvent(event);
}

} // namespace qx5
