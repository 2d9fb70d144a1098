#pragma once

#include "gui/jobs/new_job/engdat_package_files.h"
#include "gui/jobs/new_job/job_wizard_frame.h"

#include <QAction>
#include <QTreeWidget>
#include <functional>

namespace qx5 {

class JobStepSequence;
class PackageBuildFlow;
class TEngDatSetSending;
class TfrEngdatEdit;

/// The ENGDAT job: the package's ENGDAT information, then its files with a file description (EFC) each, then the
/// build of the package, which makes the job.
class EngdatJobFlow final : public JobContentFlow {
public:
    EngdatJobFlow(JobWizardFrame& frame, NewJobContext& context, JobStepSequence& sequence, PackageBuildFlow& build);
    ~EngdatJobFlow() override;

    void Enter(bool timeSetAfresh) override;
    void Forget() override;
    void Next(NewJobStep shown) override;
    void Back(NewJobStep shown) override;

    TfrEngdatEdit& EngdatEdit() { return *edit_; }
    /// A row per file, in the order of `EngdatPackageFiles`.
    QTreeWidget& EngdatFiles() { return *files_; }
    QAction& EditEfcAction() { return *editEfc_; }
    /// The job's ENGDAT document; null before the ENGDAT information step.
    const XmlDocument* XMLData() const { return package_.Document().get(); }

    /// The commands, with the answers that their prompts would give.
    void AddFiles(const std::vector<Path>& chosen);
    void TarSelected(const std::string& typed);
    /// "Edit EFC" for the one selected row.
    void EditEfc();
    /// Shows a frame with OK and Cancel; true for OK. A test may answer instead.
    std::function<bool(QWidget& frame)> queryEfc;

private:
    void BuildFilesPage();
    void ShowInfo(bool initValues);
    void ShowFiles(bool initValues);
    void AppendRow(const Path& file);
    void UpdateActions();
    void FilesNext();

    JobWizardFrame& frame_;
    NewJobContext& context_;
    JobStepSequence& sequence_;
    PackageBuildFlow& build_;
    EngdatPackageFiles package_;
    std::unique_ptr<TEngDatSetSending> shown_; ///< what the ENGDAT editor shows
    TfrEngdatEdit* edit_;
    QTreeWidget* files_;
    QAction* add_ = nullptr;
    QAction* editEfc_ = nullptr;
    QAction* tar_ = nullptr;
    bool initInfo_ = true;
    bool initFiles_ = true;
};

} // namespace qx5
