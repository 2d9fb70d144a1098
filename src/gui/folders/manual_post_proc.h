#pragma once

#include "common/oplog/message_data.h"
#include "jobs/files/file_list.h"
#include "oftp/postproc/post_processing.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace qx5 {

/// Runs the post-processing again on received files that wait in the incoming folder's backup, or only decrypts
/// them into a folder for a look, and shows the run's log and progress.
class ManualPostProcDialog final : public QDialog {
public:
    ManualPostProcDialog(std::unique_ptr<TFileList> files, std::string partnerName, std::string keyCode, Path targetDir,
                         QWidget* parent = nullptr);
    ~ManualPostProcDialog() override;

    /// Checks the files' flags; false when none is left to process.
    bool CollectFileInformation();
    void Start();
    void TestDecrypt(const Path& folder);
    bool Running() const { return running_; }
    std::string Log() const;
    QPushButton& StartButton() { return *start_; }

    /// Shows the dialog for the files; true when it closed after a run that succeeded, or before any.
    static bool CreateAndShow(std::unique_ptr<TFileList> files, std::string partnerName, std::string keyCode,
                              Path targetDir, QWidget* parent);

private:
    void Add(const std::string& line);
    void Hook(const TSWMessageData& message);
    /// The file that the run is at, by the files bar.
    std::string CurrentFile() const;
    /// The bars of the run over the files, and of one file's steps.
    void ShowFileProgress(TSWMessageType type, int number);
    void ShowStepProgress(TSWMessageType type, const std::string& operation, const std::string& stepName, int number);
    void Finished(bool failed);
    PostProcRequest Request(TGPID job, const Path& targetDir);

    std::unique_ptr<TFileList> files_;
    const std::string partnerName_;
    const std::string keyCode_;
    const Path targetDir_;
    QPlainTextEdit* log_;
    QLabel* fileName_;
    QLabel* postProc_;
    QProgressBar* filesBar_;
    QProgressBar* stepsBar_;
    QProgressBar* stepBar_;
    QPushButton* start_;
    QPushButton* close_;
    QPushButton* test_;
    bool canceled_ = false;
    bool running_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>();
};

} // namespace qx5
