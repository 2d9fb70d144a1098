#pragma once

#include "gui/jobs/new_job_rules.h"
#include "oftp/security/cert_jobs.h"
#include "platform/archive/tar_writer.h"
#include "platform/xml/xml.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QTreeWidget>

namespace qx5 {

class TEngDatSetSending;
class TFrSelectEngpart;
class TfrEngdatEdit;
class TfrPartnerSelect;
class TOFTPPartnerRead;
struct TRunOnceData;
struct TSWMessageData;

/// "Create new job": the partner, the first connection attempt, an optional repetition, and the files of the
/// partner's outgoing folder with their virtual names. One instance serves one entry operation.
class NewJobWizard final : public QDialog {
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

    TfrPartnerSelect& PartnerSelect() { return *partnerSelect_; }
    QTimeEdit& StartTime() { return *startTime_; }
    QDateEdit& StartDate() { return *startDate_; }
    QCheckBox& StandingJob() { return *standing_; }
    QComboBox& Frequency() { return *frequency_; }
    QTimeEdit& Interval() { return *interval_; }
    QLabel& DateLabel() { return *dateLabel_; }
    QTreeWidget& Files() { return *files_; }
    QPushButton& NextButton() { return *next_; }
    QPushButton& BackButton() { return *back_; }
    QLabel& Title() { return *title_; }
    /// The certificate sets of the PDX step: now, then each future moment.
    std::vector<QRadioButton*> ValidFromChoices() const { return validFrom_; }
    QCheckBox& AlternativeReceiver() { return *alternativeReceiver_; }
    TfrPartnerSelect& ReceiverSelect() { return *receiverSelect_; }
    QAction& DescriptionAction() { return *description_; }
    CertJobType CertKind() const { return certJobType_; }
    /// The buttons of the job-kind page: deliver, request, contact data.
    std::vector<QPushButton*> CertKindButtons() const { return certKindButtons_; }
    /// Group rows per own Odette ID, with a checkable row per certificate.
    QTreeWidget& Certificates() { return *certificates_; }
    QTreeWidget& OldCertificates() { return *oldCertificates_; }

    /// The file step's commands, with the answers that their prompts would give.
    void AddFiles(const std::vector<Path>& chosen);
    void RemoveSelected();
    void RenameFile(QTreeWidgetItem& row, const std::string& typed);
    void SetDescription(QTreeWidgetItem& row, const std::string& text);
    void TarSelected(const std::string& typed);
    /// Writes the archive off the window's thread; false, with nothing left behind, when it was not written.
    bool WriteArchive(const Path& archive, const std::vector<TarSource>& members);

    // The ENGDAT and ENGPART steps, and the page that shows the package being built.
    TfrEngdatEdit& EngdatEdit() { return *engdatEdit_; }
    /// A row per file; row i stands for the file description with sequence number i + 2.
    QTreeWidget& EngdatFiles() { return *engdatFiles_; }
    TFrSelectEngpart& SelectEngpart() { return *selectEngpart_; }
    QPlainTextEdit& Messages() { return *memoMessages_; }
    QLabel& FileOfFiles() { return *lblFileOfFiles_; }
    QProgressBar& FileProgress() { return *pgbFiles_; }
    QProgressBar& GZipProgress() { return *pgbGZip_; }
    QAction& EditEfcAction() { return *engdatEditEfc_; }
    /// The job's ENGDAT document; null before the ENGDAT information step.
    const XmlDocument* XMLData() const { return XMLData_.get(); }
    /// "Edit EFC" for the one selected row.
    void EditEfc();
    /// Shows a frame with OK and Cancel; true for OK. A test may answer instead.
    std::function<bool(QWidget& frame)> queryEfc;
    /// While the package is being built, the form stays open.
    bool Processing() const { return processing_; }
    void reject() override;

private:
    void BuildPartnerPage();
    void BuildTimePage();
    void BuildFilesPage();
    void BuildPDXPages();
    void BuildCertPages();
    void InitCertJobType();
    void ChooseCertKind(CertJobType kind);
    void InitCertificates();
    void InitOldCertificates();
    void CertPartnerNext();
    void CertificatesNext();
    void OldCertificatesNext();
    /// Readies the partner step for certificate jobs: OFTP 2 partners that exchange certificates.
    void PrepareCertPartnerPicker();
    /// The partner's certificate exchange is on; else it says so.
    bool PartnerExchangesCertificates() const;
    JobPtr CreateCertJob();
    JobPtr CreateChosenPDXJob();
    void FillCertificateList(QTreeWidget& list);
    /// The ticked certificates of a list, in list order.
    std::vector<OwnCertChoice> Ticked(const QTreeWidget& list) const;
    std::optional<Certificate> ReplacedCertificate() const;
    /// The future moments from which own certificates of either of the partner's own Odette IDs take effect.
    void LoadUseFromDates();
    void InitValidFrom();
    void InitPDXReceiver();
    /// The own certificates in effect at the moment, each once with all its usages.
    std::string PDXCertificatesText(DateTime moment) const;
    void Show(NewJobStep step);
    void InitPartnerSelectionStep();
    void InitTimeSelectionStep(bool initValues);
    void InitFileSelectionStep(bool initValues);
    void FillFileList();
    void SetStandingJobCtrlsEnabled(bool value);
    void PartnerSelected();
    void UpdateFileActions();
    void UpdateNextCaption();
    NewJobRoute Route() const;
    JobTimeChoice TimeChoice() const;
    TFileLine* LineOf(const QTreeWidgetItem& row) const;
    void ShowLine(QTreeWidgetItem& row, TFileLine& line);
    void Fail(const std::string& message);
    void closeEvent(QCloseEvent* event) override;

    void BuildEngdatPages();
    void BuildFinishPage();
    void ChooseContentStep(NewJobStep step);
    void InitEngDatEdit(bool initValues);
    void InitEngDatFiles(bool initValues);
    void InitEngPartStep(bool initValues);
    void InitFinishPage();
    void EngdatFilesNext();
    void EngpartNext();
    /// The files of the partner's outgoing folder that no other job holds, without ENGDAT packages; empty when the
    /// folder is missing and cannot be made, which has been reported.
    void LoadEngdatFileList();
    void AppendEngdatRow(const Path& file);
    void AppendEngdatFiles(const std::vector<Path>& copied);
    void UpdateEngdatActions();
    void EngdatTarSelected(const std::string& typed);
    void SWHook(const TSWMessageData& message);
    void CreateEngdatFinished(const TRunOnceData& result);
    void SetAllStepsToInit();

    QLabel* title_;
    QLabel* stepDescription_;
    QStackedWidget* pages_;
    QPushButton* back_;
    QPushButton* next_;
    QPushButton* cancel_;
    TfrPartnerSelect* partnerSelect_ = nullptr;
    QTimeEdit* startTime_ = nullptr;
    QDateEdit* startDate_ = nullptr;
    QCheckBox* standing_ = nullptr;
    QLabel* frequencyLabel_ = nullptr;
    QComboBox* frequency_ = nullptr;
    QLabel* intervalLabel_ = nullptr;
    QTimeEdit* interval_ = nullptr;
    QLabel* dateLabel_ = nullptr;
    QTreeWidget* files_ = nullptr;
    QAction* addFiles_ = nullptr;
    QAction* remove_ = nullptr;
    QAction* rename_ = nullptr;
    QAction* description_ = nullptr;
    QAction* tar_ = nullptr;
    QWidget* validFromBox_ = nullptr;
    std::vector<QRadioButton*> validFrom_;
    std::vector<DateTime> useFromDates_;
    QCheckBox* fullStationInfo_ = nullptr;
    QCheckBox* alternativeReceiver_ = nullptr;
    TfrPartnerSelect* receiverSelect_ = nullptr;

    NewJobStep step_ = NewJobStep::partner;
    TJobType jobType_ = TJobType::jtUndef;
    std::unique_ptr<TPartnerDB> partner_;
    std::string lastSelected_;
    std::string listedFor_; ///< the partner whose folder the file list shows
    std::unique_ptr<TFileList> fileSelection_;
    Path outgoing_;
    bool initTime_ = true;
    bool timeWasInit_ = false;
    bool pickerReady_ = false;
    bool receiverReady_ = false;

    CertJobType certJobType_ = CertJobType::cjtDeliver;
    std::vector<QPushButton*> certKindButtons_;
    QTreeWidget* certificates_ = nullptr;
    QTreeWidget* oldCertificates_ = nullptr;
    std::vector<OwnCertChoice> listed_; ///< what the rows of both lists stand for, by their index in it
    bool initCerts_ = false;
    bool initOldCerts_ = false;
    bool oldCertSelected_ = false;
    bool preSelectedPartner_ = false;

    TfrEngdatEdit* engdatEdit_ = nullptr;
    std::shared_ptr<XmlDocument> XMLData_;
    std::unique_ptr<TEngDatSetSending> engdatSet_; ///< what the ENGDAT editor shows
    QTreeWidget* engdatFiles_ = nullptr;
    QAction* engdatAdd_ = nullptr;
    QAction* engdatEditEfc_ = nullptr;
    QAction* engdatTar_ = nullptr;
    TFrSelectEngpart* selectEngpart_ = nullptr;
    QLabel* fileProgress_ = nullptr;
    QLabel* lblFileOfFiles_ = nullptr;
    QProgressBar* pgbFiles_ = nullptr;
    QProgressBar* pgbGZip_ = nullptr;
    QPlainTextEdit* memoMessages_ = nullptr;
    bool initEngDat_ = true;
    bool initEngDatFiles_ = true;
    bool initEngPart_ = true;
    bool processing_ = false;
};

} // namespace qx5
