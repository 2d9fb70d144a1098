#pragma once

#include "gui/jobs/new_job/job_wizard_frame.h"
#include "oftp/security/cert_jobs.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace qx5 {

class CertJobFlow;
class JobStepSequence;
class PackageBuildFlow;
class PdxJobFlow;

/// "Create new job": a header, the page of the step shown, and Back, Next and Cancel. The window only lays out and
/// connects: what a step shows and where Next and Back lead is the flow of its kind of job. One instance serves one
/// entry operation.
class NewJobWizard final : public QDialog, private JobWizardFrame {
public:
    explicit NewJobWizard(QWidget* owner = nullptr);
    ~NewJobWizard() override;

    /// A new job, or null when the operator cancelled.
    JobPtr Execute();
    /// A job that sends a fresh test file; with a key code the partner step is skipped.
    JobPtr ExecuteSendTestFile(const std::string& partnerKeyCode = {});
    /// A job that sends our contact data (PDX file) for the partner: to it, or to another receiver.
    JobPtr ExecutePDXJob(const std::string& partnerKeyCode);
    /// "Send or request certificates": the kind of certificate job first, then its steps.
    JobPtr ExecuteCertJob();
    /// Sends own certificates to the partner (`cjtDeliver`), or requests its certificates (`cjtRequest`), which
    /// needs no form. Any other kind gives nothing.
    JobPtr ExecuteCertJob(const std::string& partnerKeyCode, CertJobType kind);
    /// Revoke and replace: the new certificate, perhaps the one it replaces, and a job for every partner that
    /// exchanges certificates for its Odette ID. False when no job was made, which has been reported.
    bool ExecuteCertRevoke(std::vector<JobPtr>& jobs);

    /// Shows the form modally; a test may drive it instead.
    std::function<int(NewJobWizard&)> runModal = [](NewJobWizard& wizard) { return wizard.exec(); };

    NewJobStep Step() const { return step_; }
    void NextClick();
    void BackClick();
    /// While the package is being built, the form stays open.
    void reject() override;

    QPushButton& NextButton() { return *next_; }
    QPushButton& BackButton() { return *back_; }
    QLabel& Title() { return *title_; }

    /// The flow that answers Next and Back on `step`, of the class that it is, as a test drives it.
    template <class F>
    F& Flow(NewJobStep step) {
        return dynamic_cast<F&>(FlowOf(step));
    }

private:
    void AddPage(NewJobStep step, QWidget& page, JobFlow& flow) override;
    void ShowStep(const StepFrame& frame) override;
    NewJobStep Shown() const override { return step_; }
    void EnableNext(bool enabled) override;
    void CaptionNext(const std::string& caption) override;
    bool BackEnabled() const override;
    void LockForBuild() override;
    void Finish() override;
    void Fail(const std::string& message) override;
    QWidget& Window() override { return *this; }

    JobFlow& FlowOf(NewJobStep step);
    void Begin(TJobType kind);
    void closeEvent(QCloseEvent* event) override;

    QLabel* title_;
    QLabel* stepDescription_;
    QStackedWidget* pages_;
    QPushButton* back_;
    QPushButton* next_;
    QPushButton* cancel_;
    std::array<int, static_cast<std::size_t>(NewJobStep::finish) + 1> pageIndex_{};
    /// The flow that answers Next and Back on each step, as it added the step's page.
    std::array<JobFlow*, static_cast<std::size_t>(NewJobStep::finish) + 1> flowOf_{};
    NewJobStep step_ = NewJobStep::partner;

    NewJobContext context_;
    std::unique_ptr<JobStepSequence> sequence_;
    std::unique_ptr<PackageBuildFlow> build_;
    std::unique_ptr<PdxJobFlow> contactData_;
    std::unique_ptr<CertJobFlow> certificates_;
    /// The kinds of job whose own steps follow the time step.
    std::vector<std::unique_ptr<JobContentFlow>> contents_;
};

} // namespace qx5
