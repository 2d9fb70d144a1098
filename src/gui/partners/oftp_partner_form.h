#pragma once

#include "gui/partners/oftp_partner_values.h"
#include "gui/widgets/icons.h"
#include "security/certdb/cert_usage.h"

#include <QDialog>
#include <functional>
#include <map>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTreeWidget;

namespace qx5 {

class EngdatPartnerPage;
class TfrOdetteCodes;
class TfrSimpleCertList;

/// The program was started in manual mode, in which the partner screens keep their design sizes.
bool InManualMode();

/// The form in which an operator edits one OFTP partner, or a copy of one: a tree of pages and what they hold. The
/// partner manager fills it with `Load`, shows it, and after OK writes `Values` back. Only the OK sequence, which
/// checks the whole partner, closes it with OK.
class TfmAdressEdit final : public QDialog {
public:
    explicit TfmAdressEdit(QWidget* parent = nullptr);
    ~TfmAdressEdit() override;

    /// The key code of the partner edited, or copied from.
    std::string partnerKeyCode;
    /// The form edits a copy that is not saved yet.
    bool bIsCopy = false;
    /// The OK checks made or joined an SSID group: the whole partner list is to be read again.
    bool FRefreshList = false;

    /// Fills every page; the mode is the values'.
    void Load(const OftpPartnerValues& values);
    /// What the pages hold now.
    OftpPartnerValues Values() const;

    OftpMode Mode() const { return mode_; }
    void SwitchToTCPMode(bool isOftp2);
    void SwitchToISDNMode();
    /// For a copy that changes its connection type: the layout, and the address boxes as the new type needs them.
    void ChangeCopyMode(OftpMode mode);
    void SetName(const std::string& name);

    /// The checks of OK; closes the form when they pass.
    bool RunOkSequence();
    /// The partner's ENGDAT settings, where the form has an ENGDAT page; `SaveEngdat` stores them and sets the
    /// partner's version digit, under the record's key code.
    void LoadEngdat(const TOFTPPartnerEdit& record);
    void SaveEngdat(TOFTPPartnerEdit& record);
    /// Stores the certificate list under the key code of the record just saved: always for a copy, which takes the
    /// list of the partner it was copied from, else only when the operator changed it.
    void SaveCertificates(const std::string& keyCode);
    void SelectPage(const std::string& page);
    std::string CurrentPage() const;

    // What tests drive.
    QLineEdit& NameBox() { return *edtBeschreib_; }
    QLineEdit& HostBox() { return *aedNum1_; }
    QLineEdit& PortBox() { return *aedPort_; }
    QLineEdit& OutgoingBox() { return *edtOutgoingDir_; }
    QLineEdit& IncomingBox() { return *edtIncomingDir_; }
    QLineEdit& OwnPasswordBox() { return *edtPwSend_; }
    QCheckBox& FeatureBox(int index) { return *features_.at(static_cast<std::size_t>(index)); }
    QComboBox& ProtocolList() { return *cbxProtocol_; }
    QComboBox& GroupList() { return *cbxGroup_; }
    QCheckBox& NegotiableBox() { return *chbProtNegot_; }
    QCheckBox& ExtendedFileSettingsBox() { return *chbFileOptionsState_; }
    QCheckBox& SpecialFunctionsBox() { return *chbSpecialFuncsState_; }
    QCheckBox& SetCRLFBox() { return *chbSetCRLF_; }
    QRadioButton& FormatButton(TOdetFileFormat format) { return *formats_.at(format); }
    QPushButton& FileCounterButton() { return *btnFileCounter_; }
    QWidget& CancelButton() { return *closeButtons_.at(1); }
    QTreeWidget& FixNames() { return *lsvFixNames_; }
    QWidget& Page(const std::string& id) { return *pages_.at(id).widget; }
    TfrSimpleCertList& CertList() { return *frSimpleCertList1_; }
    /// Opens the fixed-name dialog for the selected row, or for a new one.
    void EditFixName(bool addNew);
    void DeleteFixName();
    void EditCounter(bool global);

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct PageEntry {
        QWidget* widget = nullptr;
        std::string caption;
        Ico image = Ico::none;
    };

    QWidget* BuildGeneral();
    QWidget* BuildNotes();
    QWidget* BuildFileSettings();
    QWidget* BuildSpecial();
    QWidget* BuildSecurity();
    QWidget* BuildEdi();
    QWidget* BuildFixNames();
    QWidget* BuildMandant();
    void AddPage(const std::string& id, Ico image, const char* node, const char* caption, QWidget* page);

    void SetFileOptionsState(bool on);
    void FormatClicked();
    void TimeStampClicked();
    void SetSpecialFuncsState(bool on);
    void FeatureClicked();
    void UpdateProtocolState();
    void EdiStateChanged();
    void ShowFirstLineChanged();
    bool CharsetConflictCheck();
    /// Adds a rule at its place among the partner's rules; none: after the others.
    void AddFixNameRow(const TFixNameLine& line, std::optional<int> place = std::nullopt);
    /// The rules in the partner's order, whatever the list is sorted by; none for an empty list.
    std::optional<TFixedFileNames> FixNamesToCommaText() const;
    void SortFixNames();
    void ChooseUserGroups();
    void HandTLSAddress();
    /// Whether the certificate list holds a partner certificate for the purpose.
    bool ListHasCertFor(TCertUsage usage) const;

    /// Runs the box's check when the operator leaves it for another box of the form; a fault is shown and the
    /// operator is put back into the box.
    void CheckOnLeaving(QLineEdit& box, std::string page, std::function<std::optional<std::string>()> check);
    bool Fail(const std::string& message, const std::string& page, QWidget* box);
    /// What is wrong with the folder, if anything; an empty message when the operator declined a shared folder.
    /// With `create`, the folder is made when it is right.
    std::optional<std::string> OutgoingFault(bool create);
    std::optional<std::string> IncomingFault(bool create);
    bool CheckOutgoing();
    bool CheckIncoming();
    void CheckSSIDGroup();
    bool CheckGroupConflict();
    bool CheckTLSHost();
    bool CheckOFTPNeededCerts();

    OftpMode mode_ = OftpMode::tcp;
    bool bInitializing = true;
    bool ProtNegotiateOnOpen = true;
    bool FSetCRLF = false;
    bool FRemoveCRLF = false;
    bool confirming_ = false;            ///< a box's check is showing its message
    std::vector<QWidget*> closeButtons_; ///< OK and Cancel, exempt from the boxes' checks
    int fixSortKey_ = 0;
    std::vector<std::string> notesTail_; ///< the notes behind the first line, while the General page edits it

    QTreeWidget* tvOptions_;
    QLabel* cpnlPageCaption_;
    QLabel* cpnlPageImage_ = nullptr;
    QStackedWidget* pctOptions_;
    std::map<std::string, PageEntry> pages_;

    // General
    QCheckBox* chbPartnerEnabled_;
    QGroupBox* nameGroup_;
    QLineEdit* edtBeschreib_;
    QLabel* firstLineCaption_;
    QLineEdit* edtFirstNotesLine_;
    QLabel* numberCaption_;
    QLineEdit* aedNum1_;
    QLabel* portCaption_;
    QLineEdit* aedPort_;
    QLabel* incomingCaption_;
    QLineEdit* edtISDNNrInGoing_;
    QCheckBox* chxIsVIP_;
    QLineEdit* edtPwSend_;
    QLineEdit* edtPwReceive_;
    TfrOdetteCodes* frOdetteCodes1_;
    QComboBox* cbxGroup_;
    QLineEdit* edtIncomingDir_;
    QLineEdit* edtOutgoingDir_;

    // Notes
    QPlainTextEdit* memoNotes_;
    QCheckBox* chbShowFirstLineInList_;

    // File settings
    QCheckBox* chbFileOptionsState_;
    std::vector<QGroupBox*> fileGroups_;
    std::map<TOdetFileFormat, QRadioButton*> formats_;
    QSpinBox* spedtFixSize_;
    QSpinBox* spedtVarSize_;
    QLabel* fixSizeCaption_;
    QLabel* varSizeCaption_;
    QLineEdit* edtFixedNameReceive_;
    QCheckBox* chbUseFullWinCharset_;
    QCheckBox* chbE2AReceive_;
    QCheckBox* chbA2ESend_;
    QCheckBox* chbSetCRLF_;
    QCheckBox* chbRemoveLF_;
    QCheckBox* chbTimeStamp_;
    QCheckBox* chbTimeStampGroup_;
    QCheckBox* chbTimeStampFile_;
    QPushButton* btnFileCounter_;
    QPushButton* btnGlobalCounter_;
    bool lineFeedsForced_ = false;

    // Fixed file names
    QTreeWidget* lsvFixNames_;

    // Special functions
    QCheckBox* chbSpecialFuncsState_;
    std::vector<QGroupBox*> specialGroups_;
    QGroupBox* x25Group_;
    QGroupBox* isdnGroup_;
    QGroupBox* protocolGroup_;
    QLineEdit* edtX25Address_;
    QLineEdit* edtUserDataL1_;
    QLineEdit* edtUserDataL2_;
    QSpinBox* sedtOFTPCredits_;
    QSpinBox* sedtOFTPBufferSize_;
    QCheckBox* cbBlindEERP_;
    QCheckBox* chbV42bis_;
    QButtonGroup* ragrAccountType_;
    QCheckBox* cbPassiveConn_;
    QComboBox* cbxProtocol_;
    QCheckBox* chbProtNegot_;
    QLineEdit* sedtClientServerGroups_;

    // Security
    TfrSimpleCertList* frSimpleCertList1_;
    bool certListReady_ = false; ///< the list has been filled for this partner
    QGroupBox* tlsGroup_;
    QCheckBox* chbAutoCert_;
    QComboBox* cbxMaxTLSOutbound_;
    QCheckBox* chbNoDomain_;
    QCheckBox* chbDisablePFS_;
    /// Secure authentication, then outbound and inbound: encrypted, signed, compressed, signed EERPs.
    std::vector<QCheckBox*> features_;
    QComboBox* cbxCipherSuite_;

    // EDI
    QCheckBox* chbEvaluateIncoming_;
    QLineEdit* edtFileMask_;
    std::vector<QWidget*> ediControls_;
    QButtonGroup* ediCharset_;
    QComboBox* cbxEDIPrefilter_;

    EngdatPartnerPage* engdat_ = nullptr;

    // Own IDs
    QComboBox* cbOwnSSID_;
    QComboBox* cbOwnSFID_;
};

} // namespace qx5
