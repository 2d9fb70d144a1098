#pragma once

#include "common/errors/error_types.h"
#include "gui/certificates/cert_wizard_rules.h"
#include "security/certdb/cert_request.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace qx5 {

class CertificateFetchListener;
class KeyGeneration;
class TFTPGetCertificate;
class TTLSGetCertificate;
class TfrCertReqSummary;
class TfrCertificatePreview;
class TfrUsages;

enum class WizardPage {
    tshSelectMethod,
    tshSelectFromStore,
    tshCreateFromText,
    tshGetDirect,
    tshCommonNameIssuer,
    tshCertPreview,
    tshUsages,
    tshNewDataOrFromExistingCert,
    tshSelectFields,
    tshAlternativeSubject,
    tshSelectAlgorithm,
    tshGenerateCert,
    tshCertReqSummary,
};

/// The one dialog through which certificates, requests and expected certificates enter the system's lists. The
/// caller sets the inputs, shows it, and on acceptance stores what it brought; the wizard itself stores only the
/// issuers of a fetched chain that lie on its verified path and that no store holds yet.
class TfmSelectCertWizard final : public QDialog {
public:
    explicit TfmSelectCertWizard(QWidget* parent = nullptr);
    ~TfmSelectCertWizard() override;

    // Inputs
    TSelectCertMode mode = TSelectCertMode::smoCAOnly;
    TSelectCertMethods selectMethods;
    TCertUsageSet usages; ///< offered on the usage page; empty: no usage page. Afterwards: those ticked
    std::string selMethTitle;
    std::string selMethDesc;
    std::string gdHost;
    std::uint32_t gdPort = 0;
    std::uint32_t gdFlags = 0; ///< 1: the FTP server speaks explicit TLS
    bool isFTP = false;
    std::string subject; ///< also an output of the identification page
    std::string issuer;
    TCertRefKeyUsageSet keyUsages;

    // Outputs
    TSelectCertMethod selectedMethod = TSelectCertMethod::scmFile;
    std::optional<Certificate> cert;
    std::optional<CertificateRequest> certReq;
    std::optional<TCertRequest> pickedRequest; ///< after scmOwnStoreCertReq: the database's entry
    bool replace = false;
    DateTime GetUseFrom() const;

    /// Picks the certificate file; the test's hook in place of the file dialog.
    std::function<std::optional<Path>(const std::string& filter)> chooseFile;
    /// How long key generation may take before it counts as failed.
    std::chrono::seconds keyGenerationLimit{600};

    WizardPage Page() const { return page_; }
    /// What a method button does.
    void ChooseMethod(TSelectCertMethod method);
    void Next();
    void Back();
    /// Reads a certificate file: with a password prompt where a private key is needed. False after an error box.
    bool LoadCertificateFile(const Path& file);
    /// The result of a certificate fetch, as the fetcher's thread hands it over.
    void FetchResult(bool isError, const CertificateList& chain, TErrorType type, int code);
    /// Takes back the wait cursor of a direct fetch, once.
    void EndFetchCursor();
    /// Whether a method button is offered.
    bool MethodVisible(TSelectCertMethod method) const;
    /// While a key is generated: whether it has finished, then shows the next page. The poll timer calls it.
    void PollGeneration();

    QPushButton& NextButton() { return *next_; }
    QPushButton& BackButton() { return *back_; }
    QLabel& Title() { return *title_; }
    QLabel& Description() { return *description_; }
    TfrCertificatePreview& Preview() { return *preview_; }
    TfrUsages& Usages() { return *usageFrame_; }
    QTreeWidget& StoreList() { return *storeList_; }
    QTreeWidget& DataSourceList() { return *dataSourceList_; }
    QPlainTextEdit& PemText() { return *pemText_; }
    QLabel& DirectStatus() { return *directStatus_; }
    QLineEdit& IdentSubject() { return *identSubject_; }
    QComboBox& IdentIssuer() { return *identIssuer_; }
    QRadioButton& NewData() { return *newData_; }
    QRadioButton& ExistingData() { return *existingData_; }
    CertFields Fields() const;
    void SetFields(const CertFields& fields);
    QDateEdit& ValidFrom() { return *validFrom_; }
    QDateEdit& ValidTo() { return *validTo_; }
    QRadioButton& KeyLength(int index) { return *keyLengths_[static_cast<std::size_t>(index)]; }
    QLineEdit& CustomKeyLength() { return *customKeyLength_; }
    QComboBox& SignatureTypes() { return *signatureTypes_; }
    /// 0 when no length is chosen or the custom text is no number.
    int GetPublicKeyLength() const;

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    // the pages of the shell
    QWidget* BuildMethodPage();
    QWidget* BuildStorePage();
    QWidget* BuildTextPage();
    QWidget* BuildDirectPage();
    QWidget* BuildIdentificationPage();
    QWidget* BuildPreviewPage();
    QWidget* BuildUsagePage();
    void Show(WizardPage page);
    void SetCaptionText(WizardPage page);
    void EnterMethodPage();
    void FillStoreList();
    void StoreListNext();
    void TextNext();
    void StartDirect();
    void EnterIdentification();
    void IdentificationNext();
    void EnterPreview();
    void PreviewNext();
    bool CheckImportChain();
    void EnterUsages();
    void UsagesNext();
    void ShowKeyUsages(bool open);
    void Finish();

    // the pages that create a certificate or request
    QWidget* BuildDataSourcePage();
    QWidget* BuildFieldsPage();
    QWidget* BuildAlternativePage();
    QWidget* BuildAlgorithmPage();
    QWidget* BuildGeneratePage();
    QWidget* BuildRequestSummaryPage();
    bool Creating() const;
    bool ForRequest() const { return selectedMethod == TSelectCertMethod::scmCertificateReq; }
    void EnterDataSource();
    void FillCertDataInComponents();
    void EnterFields();
    void FieldsNext();
    void EnterAlternative();
    void AlternativeNext();
    void EnterAlgorithm();
    void AlgorithmNext();
    void GenerationDone();
    void EnterRequestSummary();
    void CancelGeneration();

    WizardPage page_ = WizardPage::tshSelectMethod;
    bool prepared_ = false;
    bool methodsFilled_ = false;
    bool identificationFilled_ = false;
    bool fieldsFilled_ = false;
    bool algorithmsFilled_ = false;
    bool usagesInit_ = false;
    std::optional<TCertReference> lastDataSource_;
    int signatureIndex_ = 1;
    CertificateList fetchedChain_;
    /// Hands a fetch's outcome from the fetcher's thread to the main loop; it outlives both fetchers.
    std::unique_ptr<CertificateFetchListener> fetchRelay_;
    // One of the two runs while the direct-connection page waits: a plain TLS server, or an FTP server that is
    // asked for TLS first (explicit FTPS).
    std::unique_ptr<TTLSGetCertificate> fetcher_;
    bool fetchCursor_ = false; ///< a direct fetch set the wait cursor
    std::unique_ptr<TFTPGetCertificate> ftpFetcher_;
    std::unique_ptr<KeyGeneration> generation_;
    std::vector<std::string> issuerSubjects_;

    QStackedWidget* pages_;
    std::map<WizardPage, QWidget*> pageWidgets_;
    QLabel* title_;
    QLabel* description_;
    QPushButton* back_;
    QPushButton* next_;
    QPushButton* cancel_;
    QPushButton* showKeyUsages_;
    std::map<TSelectCertMethod, QPushButton*> methodButtons_;

    QTreeWidget* storeList_;
    QPlainTextEdit* pemText_;
    QLabel* directStatus_;
    QLineEdit* identSubject_;
    QComboBox* identIssuer_;
    QLabel* identIssuerLines_;
    QLabel* keyUsageLabel_;
    std::vector<QCheckBox*> keyUsageBoxes_;
    bool keyUsagesOpen_ = false;
    TfrCertificatePreview* preview_;
    TfrUsages* usageFrame_;

    QRadioButton* newData_;
    QRadioButton* existingData_;
    QTreeWidget* dataSourceList_;
    QLineEdit* commonName_;
    QLineEdit* stateProvince_;
    QLineEdit* locality_;
    QLineEdit* organization_;
    QLineEdit* email_;
    QComboBox* country_;
    QLineEdit* orgUnit_;
    std::vector<QLabel*> mandatoryLabels_;
    QLineEdit* hostName_;
    QLineEdit* ipAddress_;
    QLineEdit* oftpId_;
    QDateEdit* validFrom_;
    QDateEdit* validTo_;
    std::vector<QWidget*> validityWidgets_;
    QWidget* signatureGroup_;
    QComboBox* signatureTypes_;
    std::vector<QRadioButton*> keyLengths_;
    QLineEdit* customKeyLength_;
    QProgressBar* progress_;
    QTimer* pollTimer_;
    TfrCertReqSummary* requestSummary_;
};

} // namespace qx5
