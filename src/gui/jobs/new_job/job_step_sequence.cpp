/*
 * Leads a job through partner and time and then hands over to the flow registered for its content.
 * `NextStep` and `BackStep` choose the way from `Route`, which is computed anew from the job type,
 * the partner and the standing job box at each call. Picking a different partner makes the time
 * page and the content flows start afresh, while moving back and forth with the same partner keeps
 * their values. Certificate jobs leave this path right after the partner step.
 */
#include "gui/jobs/new_job/job_step_sequence.h"

#include "common/partners/partners.h"
#include "gui/jobs/new_job/job_time_page.h"
#include "gui/partner_widgets/partner_select.h"
#include "platform/clock.h"
#include "platform/format.h"

namespace qx5 {
namespace {

using enum NewJobStep;
using enum TJobType;

} // namespace

JobStepSequence::JobStepSequence(JobWizardFrame& frame, NewJobContext& context)
    : frame_(frame), context_(context), picker_(new TfrPartnerSelect), time_(new JobTimePage) {
    picker_->onPartnerSelected = [this] { PartnerSelected(); };
    picker_->onDblClickPartner = [this] {
        if (picker_->GetSelectedEnabled()) {
            PartnerSelected();
            Next(partner);
        }
    };
    // `Reset` also triggers this before the time page is shown; the caption of Next then still
    // belongs to another step.
    time_->onChanged = [this] {
        if (frame_.Shown() == time)
            UpdateNextCaption();
    };
    frame_.AddPage(partner, *picker_, *this);
    frame_.AddPage(time, *time_, *this);
}

void JobStepSequence::AddContent(NewJobStep firstStep, JobContentFlow& flow) {
    contents_[firstStep] = &flow;
}

// Must be called before a certificate job reaches the partner step, since `certificates_` is used
// there without a null test.
void JobStepSequence::HandPartnerStepTo(PartnerStepNeighbours& certificates) {
    certificates_ = &certificates;
}

// The first of the two Offer methods to run decides which partners the picker holds; later calls
// to either do nothing.
void JobStepSequence::OfferAllPartners() {
    if (std::exchange(pickerReady_, true))
        return;
    picker_->SetPartnerTypes({TPartnerType::ptOFTP_ISDN, TPartnerType::ptOFTP_TCP, TPartnerType::ptOFTP2,
                              TPartnerType::ptSFTP, TPartnerType::ptAS2, TPartnerType::ptFTP});
    picker_->InitFrame();
}

void JobStepSequence::OfferCertificatePartners() {
    if (std::exchange(pickerReady_, true))
        return;
    picker_->SetPartnerTypes({TPartnerType::ptOFTP2});
    picker_->SetPartnerFeatures({TPartnerFeature::pfAutoCert});
    picker_->InitFrame();
}

void JobStepSequence::ShowPartners() {
    const bool certificate = context_.jobType == jtCertificate;
    std::string description = Tr("Select the partner you want to connect to.");
    if (certificate) {
        description = certificates_->PartnerDescription();
        OfferCertificatePartners();
    }
    // Does nothing after `OfferCertificatePartners`, which has already set `pickerReady_`. In the
    // opposite order, certificate jobs would be offered every partner type.
    OfferAllPartners();
    frame_.ShowStep({.step = partner,
                     .title = Tr("Select partner"),
                     .description = description,
                     .next = Tr("Next"),
                     .nextEnabled = picker_->GetSelectedEnabled() && !picker_->GetSelectedKeyCode().empty(),
                     .backEnabled = certificate,
                     .nextDefault = true});
}

bool JobStepSequence::StartAtTime(const std::string& keyCode) {
    OfferAllPartners();
    picker_->SetSelected(keyCode);
    // Reading the key back shows whether the picker accepted it; an empty key means the partner is
    // not on offer.
    const std::string shown = picker_->GetSelectedKeyCode();
    if (shown.empty())
        return false;
    context_.partner = Partners().CreatePartnerInstance(shown);
    if (!context_.partner)
        return false;
    context_.lastSelected = shown;
    ShowTime(true);
    return true;
}

void JobStepSequence::PartnerSelected() {
    const std::string keyCode = picker_->GetSelectedKeyCode();
    // Compared with the last confirmed partner, not the last one clicked. With A confirmed,
    // clicking B and then A again still starts afresh, as the click on B has already called
    // `Forget`.
    if (keyCode != context_.lastSelected)
        Forget();
    frame_.EnableNext(!keyCode.empty() && picker_->GetSelectedEnabled());
}

void JobStepSequence::Forget() {
    initTime_ = true;
    for (const auto& [step, flow] : contents_)
        flow->Forget();
}

void JobStepSequence::Next(NewJobStep shown) {
    if (shown == partner)
        return PartnerNext();
    if (shown == time)
        return TimeNext();
}

void JobStepSequence::PartnerNext() {
    const std::string keyCode = picker_->GetSelectedKeyCode();
    if (keyCode.empty())
        return;
    context_.partner = Partners().CreatePartnerInstance(keyCode);
    if (!context_.partner)
        return;
    if (keyCode != context_.lastSelected)
        Forget();
    context_.lastSelected = keyCode;
    if (context_.jobType == jtCertificate)
        return certificates_->PartnerChosen();
    // A test file job keeps its type. For other jobs the type follows the partner's features and
    // is set before `Route` reads it.
    if (context_.jobType != jtSendTestFile)
        context_.jobType = ContentKindFor(context_.partner->GetPartnerFeatures());
    switch (const NewJobStep next = NextStep(partner, Route())) {
    case time: return ShowTime(initTime_);
    case finish: return frame_.Finish();
    default: return ShowContent(next);
    }
}

void JobStepSequence::TimeNext() {
    const NewJobStep next = NextStep(time, Route());
    if (next == finish)
        return frame_.Finish();
    ShowContent(next);
}

// Tells the flow whether the time page was reset when last shown. On the first pass this is true
// and the file list is loaded; after going back to the time step it is false and the list can
// stay. `at` throws if no flow was added for the step.
void JobStepSequence::ShowContent(NewJobStep step) {
    contents_.at(step)->Enter(timeWasInit_);
}

// Backing out of the partner step is possible for certificate jobs only. From later steps the way
// leads to the partner or else to the time page.
void JobStepSequence::Back(NewJobStep shown) {
    if (shown == partner) {
        if (context_.jobType == jtCertificate)
            certificates_->BeforePartner();
        return;
    }
    const auto target = BackStep(shown, Route());
    if (!target)
        return;
    if (*target == partner)
        return ShowPartners();
    ShowTime(initTime_);
}

void JobStepSequence::ShowTime(bool initValues) {
    timeWasInit_ = initValues;
    if (initValues) {
        time_->Reset(FreshTimeChoice(Now()));
        initTime_ = false;
    }
    // Must come before `Route` is read below: hiding the standing job controls also clears the
    // box, and that can change the caption of Next.
    time_->OfferStanding(OffersStandingJob(context_.jobType, context_.partner.get()));
    frame_.ShowStep({.step = time,
                     .title = Tr("Select time"),
                     .description = TimeStepDescription(context_.jobType),
                     .next = TimeStepFinishes(Route()) ? Tr("Finish") : Tr("Next"),
                     .nextDefault = true});
}

void JobStepSequence::UpdateNextCaption() {
    frame_.CaptionNext(TimeStepFinishes(Route()) ? Tr("Finish") : Tr("Next"));
}

// Without a partner the route assumes a connection that is not passive and a partner that can
// receive files.
NewJobRoute JobStepSequence::Route() const {
    return {.jobType = context_.jobType,
            .passive = context_.partner && context_.partner->GetPassiveConn(),
            .canSendFiles = !context_.partner || context_.partner->GetCanSendFiles(),
            .standingJob = time_->StandingJob().isChecked()};
}

JobTimeChoice JobStepSequence::TimeChoice() const {
    return time_->Choice();
}

} // namespace qx5
