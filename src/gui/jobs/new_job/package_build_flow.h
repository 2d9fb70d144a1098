#pragma once

#include "engdat/engdat_processing.h"
#include "gui/jobs/new_job/job_wizard_frame.h"
#include "gui/jobs/new_job/package_build_progress.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <functional>

namespace qx5 {

/// The last step of an ENGDAT or ENGPART job: the package is built, and the job made, while the page follows the run.
/// The form stays open until the run has ended.
class PackageBuildFlow final : public JobFlow {
public:
    /// Queues the run with the options; false when the filter engine does not take it. Throws `Exception` with the
    /// operator's message.
    using Queue = std::function<bool(EngdatJobOptions options)>;

    /// What a package that is refused or fails leaves behind.
    struct Failure {
        std::string contents; ///< the package's files, as the refusal names them
        /// Takes what was put into the outgoing folder for the package out again; a line for each file.
        std::function<std::vector<std::string>()> takeBack;
    };

    PackageBuildFlow(JobWizardFrame& frame, QWidget& window);

    /// Shows the page and starts the run, whose first try is `start`.
    void Start(DateTime start, const Queue& queue, Failure failure = {});
    bool Processing() const { return processing_; }
    void Next(NewJobStep shown) override;
    void Back(NewJobStep) override {}

    QPlainTextEdit& Messages() { return *messages_; }
    QLabel& FileOfFiles() { return *fileOfFiles_; }
    QProgressBar& FileProgress() { return *files_; }
    QProgressBar& GZipProgress() { return *compression_; }

private:
    void Take(const TSWMessageData& message);
    /// `refused`: the package was not built at all.
    void Finished(const TRunOnceData& result, bool refused = false);
    void ShowProgress();

    JobWizardFrame& frame_;
    QWidget& window_;
    PackageBuildProgress progress_;
    QLabel* fileProgress_;
    QProgressBar* files_;
    QLabel* fileOfFiles_;
    QProgressBar* compression_;
    QPlainTextEdit* messages_;
    Failure failure_;
    bool processing_ = false;
};

} // namespace qx5
