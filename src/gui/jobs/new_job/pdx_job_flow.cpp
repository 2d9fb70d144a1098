/*
 * Leads through the certificate page and the optional receiver page of a contact-data job. `Start`
 * reads the future moments of the context's partner, `ShowValidFrom` builds one radio button for
 * the present and one for each moment, and `Next` either finishes or goes on to the receiver.
 * `Values` gathers the state of the widgets for `PdxJobRules`, which supplies the texts and makes
 * the job. `validFrom_` and `useFromDates_` must be filled together, since button i stands for
 * moment i - 1.
 */
#include "gui/jobs/new_job/pdx_job_flow.h"

#include "common/dialogs/my_windows.h"
#include "foundation/dates.h"
#include "gui/jobs/new_job/job_step_sequence.h"
#include "gui/partner_widgets/partner_select.h"
#include "gui/widgets/qt_text.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/format.h"

#include <QLabel>
#include <QVBoxLayout>

namespace qx5 {
namespace {

using enum NewJobStep;

} // namespace

PdxJobFlow::PdxJobFlow(JobWizardFrame& frame, NewJobContext& context, JobStepSequence& sequence)
    : frame_(frame), context_(context), sequence_(sequence), validFromBox_(new QWidget),
      fullStationInfo_(new QCheckBox(Q(Tr("Include full station information")))),
      alternativeReceiver_(new QCheckBox(Q(Tr("Select alternative receiver")))), receiverSelect_(new TfrPartnerSelect) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    // Installs the layout on the box, which owns it; `AddChoice` reaches it later through
    // `layout()`.
    new QVBoxLayout(validFromBox_);
    fullStationInfo_->setChecked(true);
    layout->addWidget(validFromBox_);
    layout->addStretch();
    layout->addWidget(fullStationInfo_);
    layout->addWidget(alternativeReceiver_);
    frame_.AddPage(pdxValidFrom, *page, *this);
    // Ticking the box puts another page after this one, so the caption of the button changes with
    // it.
    QObject::connect(alternativeReceiver_, &QCheckBox::toggled, page,
                     [this] { frame_.CaptionNext(PdxJobRules::NextCaption(Values())); });

    receiverSelect_->SetPartnerTypes({TPartnerType::ptOFTP_TCP, TPartnerType::ptOFTP2});
    receiverSelect_->SetPartnerFeatures({TPartnerFeature::pfAutoCert});
    receiverSelect_->onPartnerSelected = [this] { frame_.EnableNext(!receiverSelect_->GetSelectedKeyCode().empty()); };
    frame_.AddPage(pdxReceiver, *receiverSelect_, *this);
}

void PdxJobFlow::Start() {
    useFromDates_ = context_.partner ? PdxJobRules::FutureMoments(*context_.partner) : std::vector<DateTime>{};
    ShowValidFrom();
}

PdxJobValues PdxJobFlow::Values() const {
    PdxJobValues values{.useFromDates = useFromDates_,
                        .fullStationInfo = fullStationInfo_->isChecked(),
                        .alternativeReceiver = alternativeReceiver_->isChecked(),
                        .receiver = receiverSelect_->GetSelectedKeyCode()};
    // Button 0 is the present, so its index can be used as `chosen` directly; with no button
    // checked the default 0 remains.
    for (std::size_t i = 0; i < validFrom_.size(); ++i)
        if (validFrom_[i]->isChecked())
            values.chosen = i;
    return values;
}

void PdxJobFlow::AddChoice(const std::string& caption, DateTime moment) {
    // The common parent makes the radio buttons exclude one another, so they all have to be
    // created in `validFromBox_`.
    auto* choice = new QRadioButton(Q(caption), validFromBox_);
    QFont bold = choice->font();
    bold.setBold(true);
    choice->setFont(bold);
    validFromBox_->layout()->addWidget(choice);
    validFrom_.push_back(choice);
    const std::string text = context_.partner ? PdxJobRules::CertificatesText(*context_.partner, moment) : "";
    auto* certificates = new QLabel(Q(text), validFromBox_);
    certificates->setTextFormat(Qt::PlainText);
    certificates->setIndent(24);
    validFromBox_->layout()->addWidget(certificates);
}

void PdxJobFlow::ShowValidFrom() {
    // The buttons are rebuilt on each visit. Deleting a widget also takes it out of its layout,
    // and `validFrom_` has to be emptied before new buttons are added, or it would keep dangling
    // pointers.
    qDeleteAll(validFrom_);
    validFrom_.clear();
    qDeleteAll(validFromBox_->findChildren<QLabel*>(Qt::FindDirectChildrenOnly));
    // `Now()` only selects the certificates listed under the button; the job itself gets the zero
    // moment for this choice.
    AddChoice(Tr("Currently used certificates"), Now());
    for (const DateTime moment : useFromDates_)
        AddChoice(Format(Tr("Certificates to be used from %s"), DateTimeToStr(moment)), moment);
    // Checked before `Values()` is read. A return from the receiver page therefore starts with the
    // current certificates again.
    validFrom_.front()->setChecked(true);
    const PdxJobValues values = Values();
    frame_.ShowStep({.step = pdxValidFrom,
                     .title = Tr("Select certificates"),
                     .description = PdxJobRules::Description(values),
                     .next = PdxJobRules::NextCaption(values),
                     .backEnabled = !context_.partnerGiven});
}

void PdxJobFlow::ShowReceiver() {
    // The picker is initialised on the first visit only; `std::exchange` gives the old flag and
    // sets it in one step.
    if (!std::exchange(receiverReady_, true))
        receiverSelect_->InitFrame();
    if (context_.partner)
        receiverSelect_->SetSelected(context_.partner->GetKeyCode());
    // The selection is made before this call, because `nextEnabled` is read from it.
    frame_.ShowStep({.step = pdxReceiver,
                     .title = Tr("Select receiver"),
                     .description = Tr("Select to which partner you want to send the PDX."),
                     .next = Tr("Finish"),
                     .nextEnabled = !receiverSelect_->GetSelectedKeyCode().empty()});
}

void PdxJobFlow::Next(NewJobStep shown) {
    if (shown == pdxValidFrom) {
        if (alternativeReceiver_->isChecked())
            return ShowReceiver();
        return frame_.Finish();
    }
    if (!receiverSelect_->GetSelectedKeyCode().empty())
        frame_.Finish();
}

void PdxJobFlow::Back(NewJobStep shown) {
    if (shown == pdxReceiver)
        return ShowValidFrom();
    // Back is disabled when the partner was given from outside, and then there is no partner page
    // to return to.
    if (frame_.BackEnabled())
        sequence_.ShowPartners();
}

JobPtr PdxJobFlow::CreateJob() {
    // The values are read when the function is called, so the pages and their widgets must still
    // exist at that time.
    return MakePartnerJob(context_,
                          [this](const std::string& keyCode) { return PdxJobRules::CreateJob(keyCode, Values()); });
}

} // namespace qx5
