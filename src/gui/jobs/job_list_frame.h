#pragma once

#include "common/events/odette_interface.h"
#include "gui/jobs/job_edit_form.h"

#include <QAction>
#include <QMenu>
#include <QTreeWidget>
#include <functional>
#include <unordered_map>

namespace qx5 {

/// Where new jobs come from: the new-job wizard, once there is one. Each gives the job made, or null when the
/// operator cancelled; the job list frame inserts it. Its actions stay hidden while nothing stands here.
struct JobWizardEntries {
    std::function<JobPtr(QWidget* owner)> execute;
    std::function<JobPtr(QWidget* owner, const std::string& keyCode)> executeSendTestFile;
    /// A job that sends our contact data (PDX) for the partner.
    std::function<JobPtr(QWidget* owner, const std::string& keyCode)> executePDXJob;
    /// A certificate-exchange job whose kind and partner the operator chooses.
    std::function<JobPtr(QWidget* owner)> executeCertJob;
    /// A job that sends our certificates to the partner (ACX).
    std::function<JobPtr(QWidget* owner, const std::string& keyCode)> executeCertDeliver;
    /// A job that requests the partner's certificates (ACX).
    std::function<JobPtr(QWidget* owner, const std::string& keyCode)> executeCertRequest;
};
JobWizardEntries& JobWizards();

/// The page "Job list": single jobs with their files and standing jobs, kept current from the engine's job events,
/// with the actions that create, edit, send and delete jobs through the job list's edit protocol.
class JobListFrame final : public QWidget {
public:
    explicit JobListFrame(QWidget* parent = nullptr);
    ~JobListFrame() override;

    /// Sets the frame up, once: groups, column widths, and the registration for job events.
    void InitFrame();
    void Retranslate();
    void UpdateActions();
    int JobCount() const { return jobCount_; }
    std::function<void(JobListFrame&)> OnJobCountChange;
    /// Runs the edit form; a test may fill and close it instead.
    std::function<int(JobEditForm&)> runEditForm = [](JobEditForm& form) { return form.exec(); };

    void OnJobChanged(const TJobInfo& job, TJobListAction action);

    QTreeWidget& Tree() { return *tree_; }
    QTreeWidgetItem& SingleJobs() { return *singleJobs_; }
    QTreeWidgetItem& StandingJobs() { return *standingJobs_; }
    QTreeWidgetItem* FindTreeItem(TGPID id) const;
    QAction& NewJob() { return *newJob_; }
    QAction& SendTestFile() { return *sendTestFile_; }
    QAction& EditJob() { return *editJob_; }
    QAction& SendNow() { return *sendNow_; }
    QAction& RemoveJob() { return *removeJob_; }

    void NewJobExecute();
    void SendATestFileExecute();
    void EditJobExecute();
    void SendNowExecute();
    void RemoveJobExecute();

private:
    void Inserted(const TJobInfo& job);
    void Removed(const TJobInfo& job);
    void Changed(const TJobInfo& job);
    void UpdateELVItem(QTreeWidgetItem& item, const TJobInfo& job);
    void PaintState(QTreeWidgetItem& item) const;
    std::vector<QTreeWidgetItem*> SelectedJobRows() const;
    void InsertFromWizard(JobPtr job);
    void LoadColumnWidths();
    /// Shares of the width that the page really has, for the columns without a stored width; before the page is
    /// first shown it has none, and nothing changes.
    void ApplyDefaultWidths();
    void showEvent(QShowEvent* event) override;
    void SaveColumnWidths() const;
    void CountChanged();

    QTreeWidget* tree_;
    QTreeWidgetItem* singleJobs_;
    QTreeWidgetItem* standingJobs_;
    QMenu* popup_;
    QAction* newJob_;
    QAction* sendTestFile_;
    QAction* editJob_;
    QAction* sendNow_;
    QAction* removeJob_;
    int jobCount_ = 0;
    /// What each row shows, so that a new language can word the rows anew.
    std::unordered_map<TGPID, TJobInfo> shown_;
    bool initialized_ = false;
    bool shownOnce_ = false;
    /// The widths stored when the frame was set up, one for each column; empty before.
    std::vector<std::optional<int>> storedWidths_;
    ModuleRegistration regModule_;
};

} // namespace qx5
