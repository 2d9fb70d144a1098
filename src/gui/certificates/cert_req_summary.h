#pragma once

#include "common/dialogs/dialog_back.h"
#include "common/settings/setting.h"
#include "platform/path.h"
#include "security/certdb/cert_reference.h"

#include <QDialog>
#include <QWidget>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;

namespace qx5 {

class TfrCertificatePreview;
class TfrUsages;

inline constexpr Setting<std::string> kCsrSaveFolder{"GUI|Paths|CSRSave", "%PERSONAL%", TSettingMode::smUser};
inline constexpr Setting<std::string> kCertSaveFolder{"GUI|Paths|CertSave", "%PERSONAL%", TSettingMode::smUser};
/// Where the operator sends a request to be signed.
inline constexpr Setting<std::string> kCertAuthorityPortal{"Odette|Security|RequestPortal", "https://www.odette.org/"};

/// The rows of a request's summary: subject, alternative names and key length; only those with a value.
std::vector<std::pair<std::string, std::string>> CertReqSummaryRows(const CertificateRequest& request);

/// The list of a request's subject, alternative names and key length.
class TfrCertReqSummary final : public QWidget {
public:
    explicit TfrCertReqSummary(QWidget* parent = nullptr);
    void DisplayCertReq(const CertificateRequest& request);
    QTreeWidget& List() { return *list_; }

private:
    QTreeWidget* list_;
};

/// What the operator chose in the summary dialog.
struct SummaryChoice {
    TCertUsageSet usages;
    DateTime useFrom; ///< for a certificate only
};

/// Summarises a request or a certificate of the system's lists, hands out its public part, and lets the operator
/// change the purposes and, for a certificate, the use-from time.
class TfmCertReqSummaryDlg final : public QDialog {
public:
    /// The dialog for a reference of a request or a certificate. `newReq`: the request was just made, so its PEM text
    /// goes to the clipboard at once.
    TfmCertReqSummaryDlg(const TCertReference& reference, TCertUsageSet allUsages, bool newReq,
                         QWidget* parent = nullptr);
    ~TfmCertReqSummaryDlg() override;

    /// Shows it modally; a choice only when it was closed with "Save".
    static std::optional<SummaryChoice> Execute(const TCertReference& reference, TCertUsageSet allUsages, bool newReq,
                                                QWidget* parent = nullptr);

    /// "Save": false, with the error shown, when the purposes need a tick and have none.
    bool TrySave();
    /// Closing otherwise: asks whether to save changes; none keeps the dialog open.
    std::optional<TModalResult> ConfirmClose();
    SummaryChoice Choice() const;

    /// Writes the request as PEM; the error is shown, and false returned, when that fails.
    bool SaveCertReqToFile(const Path& file);
    /// DER, or PEM when `pem` is set; without the private key.
    void SaveCertToFile(const Path& file, bool pem);

    QTabWidget& Tabs() { return *tabs_; }
    QPushButton& SaveButton() { return *save_; }
    QPlainTextEdit& Memo() { return *memo_; }
    TfrUsages& Usages() { return *usages_; }
    TfrCertificatePreview& Preview() { return *preview_; }
    bool OptionsVisible() const { return optionsVisible_; }

protected:
    void reject() override;
    void accept() override;

private:
    void SetCertReq(bool newReq);
    void SetCert();
    void CopyToClipboard();
    void AskAndSave();
    void OpenPortal();

    const TCertReference reference_;
    std::string fileName_;
    bool optionsVisible_ = false;

    QTabWidget* tabs_;
    QWidget* previewTab_;
    QWidget* summaryTab_;
    QWidget* dataTab_;
    QWidget* optionsTab_;
    TfrCertificatePreview* preview_;
    TfrCertReqSummary* summary_;
    TfrUsages* usages_;
    QWidget* linkArea_;
    QLabel* hint_;
    QPlainTextEdit* memo_;
    QToolButton* copyButton_;
    QToolButton* saveFileButton_;
    QPushButton* save_;
};

} // namespace qx5
