#pragma once

#include "gui/partners/oftp_form_context.h"
#include "gui/partners/oftp_partner_values.h"
#include "gui/partners/oftp_protocol_rules.h"
#include "gui/widgets/icons.h"

#include <QDialog>
#include <map>

class QLabel;
class QStackedWidget;
class QTreeWidget;

namespace qx5 {

class EngdatPartnerPage;
class OftpEdiPage;
class OftpFilePage;
class OftpFixNamesPage;
class OftpGeneralPage;
class OftpNotesPage;
class OftpOwnIdsPage;
class OftpSecurityPage;
class OftpSpecialPage;
class TOFTPPartnerEdit;

/// The program was started in manual mode, in which the partner screens keep their design sizes.
bool InManualMode();

/// The form in which an operator edits one OFTP partner, or a copy of one: a tree of pages, each of which draws a
/// part of the partner's values. The form lays the pages out and carries what one page's boxes mean to another's.
/// The partner manager fills it with `Load`, shows it, and after OK writes `Values` back. Only the OK sequence,
/// which checks the whole partner, closes it with OK.
class TfmAdressEdit final : public QDialog {
public:
    explicit TfmAdressEdit(QWidget* parent = nullptr);
    ~TfmAdressEdit() override;

    /// The partner edited, or for a copy, the partner copied from. Set before `Load`.
    void SetPartner(std::string keyCode, bool isCopy = false);
    /// The OK checks made or joined an SSID group: the whole partner list is to be read again.
    bool RefreshList() const { return refreshList_; }

    /// Fills every page; the mode is the values'.
    void Load(const OftpPartnerValues& values);
    /// What the pages hold now.
    OftpPartnerValues Values() const;

    OftpMode Mode() const { return mode_; }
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

    QWidget& CancelButton() { return *closeButtons_.at(1); }
    QWidget& Page(const std::string& id) { return *pages_.at(id).widget; }
    /// A page, of the class that draws it, as a test drives it.
    template <class P>
    P& PageOf(const std::string& id) const {
        return dynamic_cast<P&>(*pages_.at(id).widget);
    }

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct PageEntry {
        QWidget* widget = nullptr;
        std::string caption;
        Ico image = Ico::none;
    };

    void BuildPages();
    void BuildLayout();
    void ConnectPages();
    void AddPage(const std::string& id, Ico image, const char* node, const char* caption, QWidget* page);
    void ShowMode(OftpMode mode);
    /// The General page shows the notes' first line while the list does.
    void ShowFirstLineChanged();
    /// An OFTP 2 feature was ticked or cleared: the protocol follows.
    void FeatureClicked();
    /// Asks how to settle a conflict between the EDI character set and the file settings, and settles it.
    void CharsetConflictCheck();
    bool Fail(const FormFault& fault);

    OftpFormContext context_;
    OftpMode mode_ = OftpMode::tcp;
    OftpProtocolRules protocolRules_;
    bool refreshList_ = false;
    std::vector<QWidget*> closeButtons_; ///< OK and Cancel, exempt from the boxes' checks

    QTreeWidget* tvOptions_;
    QLabel* cpnlPageCaption_;
    QLabel* cpnlPageImage_;
    QStackedWidget* pctOptions_;
    std::map<std::string, PageEntry> pages_;

    OftpGeneralPage* general_ = nullptr;
    OftpNotesPage* notes_ = nullptr;
    OftpFilePage* file_ = nullptr;
    OftpSpecialPage* special_ = nullptr;
    OftpSecurityPage* security_ = nullptr;
    OftpEdiPage* edi_ = nullptr;
    EngdatPartnerPage* engdat_ = nullptr;
    OftpFixNamesPage* fixNames_ = nullptr;
    OftpOwnIdsPage* ownIds_ = nullptr;
};

} // namespace qx5
