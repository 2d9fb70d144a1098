#pragma once

#include "gui/partner_wizard/partner_wizard_steps.h"
#include "platform/files.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace qx5 {

class TfrCertificatePreview;
class TfrOdetteCodes;
class WizardCaption;

/// Adds partners the way the partner list's "Add partner" does: the wizard, then the records it asks for, or the
/// partner edit dialog for the types that the wizard only chooses. Gives the new partners' key codes; empty when
/// the operator cancelled. Errors are shown.
std::vector<std::string> AddPartnerWithWizard(QWidget* owner = nullptr);

/// "Create new partner": the kind of partner, then name, address, Odette IDs, passwords and folders, or the stations
/// of a partner's setup document. The window lays out the pages and hands what the operator typed to its
/// `PartnerWizardSteps`, which decides the way.
class TfmNewAddressWizard final : public QDialog {
public:
    using Page = PartnerWizardPage;

    explicit TfmNewAddressWizard(QWidget* owner = nullptr);
    ~TfmNewAddressWizard() override;

    /// True after OK; the result is then valid.
    bool Execute();
    /// Shows the form modally; a test may drive it instead.
    std::function<int(TfmNewAddressWizard&)> runModal = [](TfmNewAddressWizard& wizard) { return wizard.exec(); };
    /// Asks for the setup document; a test answers for the operator.
    std::function<std::optional<Path>(QWidget&)> choosePDXFile;

    NewPartnerResult Result() const;
    int GetStationCount() const { return static_cast<int>(steps_.Stations().size()); }
    const TStationInfo& GetSelStation(int index) const { return steps_.Stations().at(index); }

    Page CurrentPage() const { return steps_.Current(); }
    void NextClick();
    void BackClick();
    /// One of the method page's buttons, by its caption's position: import, OFTP2, TCP, ISDN, EPS, SFTP, AS2, FTP.
    void ChooseMethod(int button);
    /// The import with a chosen file; false when it was refused.
    bool ImportFile(const Path& file);

    QPushButton& NextButton() { return *next_; }
    QPushButton& BackButton() { return *back_; }
    QPushButton& MethodButton(int index) { return *methodButtons_.at(index); }
    QLabel& Title();
    QCheckBox& ImportAll() { return *chbImportFullPDX_; }
    QTreeWidget& Stations() { return *elvStations_; }
    QLineEdit& NameBox() { return *edtBeschreib_; }
    QLineEdit& NumberBox() { return *edtNumber_; }
    QLineEdit& HostBox() { return *edtHost_; }
    QCheckBox& Passive() { return *chbPassivePartner_; }
    TfrOdetteCodes& OdetteCodes() { return *frOdetteCodes1_; }
    QLineEdit& OwnPassword() { return *edtPwSend_; }
    QLineEdit& PartnerPassword() { return *edtPwReceive_; }
    QLineEdit& IncomingDir() { return *edtIncomingDir_; }
    QLabel& Summary(Page page);

private:
    QWidget* BuildMethodPage();
    QWidget* BuildStationPage();
    QWidget* BuildCertificatePage();
    QWidget* BuildNamePage();
    QWidget* BuildNumberPage();
    QWidget* BuildHostPage();
    QWidget* BuildOdettePage();
    QWidget* BuildPasswordPage();
    QWidget* BuildDirectoryPage();
    QLabel* AddSummary(Page page);
    /// What the boxes hold, as typed.
    NewPartnerResult Typed() const;
    void Show(Page page);
    // What each page takes on as it is shown.
    void ShowStationPage();
    void ShowCertificatePage();
    void ShowNamePage();
    void ShowHostPage();
    void ShowOdettePage();
    void ShowPasswordPage();
    void ShowDirectoryPage();
    void FillStations();
    void StationsChosen();
    void FillSummary();
    void TakeStationDefaults(const StationDefaults& defaults);
    QWidget* BoxOf(PartnerWizardBox box);

    PartnerWizardSteps steps_;
    bool filling_ = false;

    WizardCaption* caption_;
    QStackedWidget* pages_;
    QPushButton* back_;
    QPushButton* next_;
    QPushButton* cancel_;
    std::vector<QPushButton*> methodButtons_;
    QCheckBox* chbImportFullPDX_ = nullptr;
    QTreeWidget* elvStations_ = nullptr;
    TfrCertificatePreview* certPreview_ = nullptr;
    QLabel* nameCaption_ = nullptr;
    QLineEdit* edtBeschreib_ = nullptr;
    QLineEdit* edtNumber_ = nullptr;
    QLineEdit* edtHost_ = nullptr;
    QCheckBox* chbPassivePartner_ = nullptr;
    TfrOdetteCodes* frOdetteCodes1_ = nullptr;
    QLineEdit* edtPwSend_ = nullptr;
    QLineEdit* edtPwReceive_ = nullptr;
    QLineEdit* edtIncomingDir_ = nullptr;
    QLineEdit* edtOutgoingDir_ = nullptr;
    std::map<Page, QLabel*> summaries_;
};

} // namespace qx5
