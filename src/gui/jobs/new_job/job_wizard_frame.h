#pragma once

#include "gui/jobs/new_job/new_job_rules.h"
#include "gui/jobs/new_job/outgoing_files.h"

#include "jobs/list/odet_job.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace qx5 {

/// The header of a step and the state of Next and Back while it is shown. A default left unset stays as the step
/// before left it.
struct StepFrame {
    NewJobStep step = NewJobStep::partner;
    std::string title;
    std::string description;
    std::string next; ///< the caption of Next
    bool nextEnabled = true;
    bool backEnabled = true;
    std::optional<bool> nextDefault;
};

/// What the steps of one entry share: the kind of job being built, its partner, and the files it sends.
struct NewJobContext {
    TJobType jobType = TJobType::jtUndef;
    std::unique_ptr<TPartnerDB> partner;
    std::string lastSelected;  ///< the partner whose steps keep their values
    bool partnerGiven = false; ///< the entry named the partner, so its step is not offered
    OutgoingFiles files;
};

/// What Next and Back do on the pages of one kind of job.
class JobFlow {
public:
    virtual ~JobFlow() = default;
    virtual void Next(NewJobStep shown) = 0;
    virtual void Back(NewJobStep shown) = 0;
};

/// A kind of job whose own steps follow the partner and the time: its files, or its ENGDAT or ENGPART data.
class JobContentFlow : public JobFlow {
public:
    /// Shows the first own step; `timeSetAfresh` when the time step took its initial values on its last show.
    virtual void Enter(bool timeSetAfresh) = 0;
    /// Another partner was chosen: the steps take their values afresh on their next show.
    virtual void Forget() = 0;
};

/// What a flow sees of the wizard's window: the pages, the step shown with its header and buttons, and the end.
class JobWizardFrame {
public:
    virtual ~JobWizardFrame() = default;
    /// Adds the page of `step`, whose Next and Back `flow` answers.
    virtual void AddPage(NewJobStep step, QWidget& page, JobFlow& flow) = 0;
    virtual void ShowStep(const StepFrame& frame) = 0;
    virtual NewJobStep Shown() const = 0;
    virtual void EnableNext(bool enabled) = 0;
    virtual void CaptionNext(const std::string& caption) = 0;
    virtual bool BackEnabled() const = 0;
    /// While a package is built, the form can only be finished.
    virtual void LockForBuild() = 0;
    virtual void Finish() = 0;
    /// Shows the message, then closes the form as cancelled.
    virtual void Fail(const std::string& message) = 0;
    /// The owner of the prompts and progress boxes that a step opens.
    virtual QWidget& Window() = 0;
};

/// The job that `make` builds for the context's partner: none without a partner, or when `make` fails, which the
/// operator is shown.
JobPtr MakePartnerJob(const NewJobContext& context, const std::function<JobPtr(const std::string& keyCode)>& make);

/// Asks for the name of the tar archive that the selected files go into; none when the operator cancels.
std::optional<std::string> AskTarName(JobWizardFrame& frame);

} // namespace qx5
