#pragma once

#include "gui/jobs/new_job/job_wizard_frame.h"

#include <QAction>
#include <QTreeWidget>

namespace qx5 {

class JobStepSequence;

/// The files step of a job: the files of the partner's outgoing folder that it sends, with their virtual names, and
/// the commands that add, rename, describe, tar and remove them. What they do to the files is `OutgoingFiles`'.
class FileJobFlow final : public JobContentFlow {
public:
    FileJobFlow(JobWizardFrame& frame, NewJobContext& context, JobStepSequence& sequence);

    void Enter(bool timeSetAfresh) override;
    void Forget() override {}
    void Next(NewJobStep shown) override;
    void Back(NewJobStep shown) override;

    QTreeWidget& Files() { return *files_; }
    QAction& DescriptionAction() { return *description_; }

    /// The commands, with the answers that their prompts would give.
    void AddFiles(const std::vector<Path>& chosen);
    void RemoveSelected();
    void RenameFile(QTreeWidgetItem& row, const std::string& typed);
    void SetDescription(QTreeWidgetItem& row, const std::string& text);
    void TarSelected(const std::string& typed);

private:
    void BuildActions(QWidget& page, QLayout& layout);
    void FillFileList();
    void ShowLine(QTreeWidgetItem& row, TFileLine& line);
    TFileLine* LineOf(const QTreeWidgetItem& row) const;
    void UpdateFileActions();
    void AskDescription();
    bool OftpPartner() const;

    JobWizardFrame& frame_;
    NewJobContext& context_;
    JobStepSequence& sequence_;
    QTreeWidget* files_;
    QAction* addFiles_ = nullptr;
    QAction* remove_ = nullptr;
    QAction* rename_ = nullptr;
    QAction* description_ = nullptr;
    QAction* tar_ = nullptr;
};

} // namespace qx5
