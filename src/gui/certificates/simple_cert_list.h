#pragma once

#include "gui/certificates/cert_wizard_rules.h"
#include "platform/pki/certificate.h"
#include "security/certdb/cert_item.h"
#include "security/certdb/cert_usage.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qx5 {

class TfmSelectCertWizard;

enum class TSimpleCertListMode {
    sclmSimple,
    sclmOFTP2Own,
    sclmOFTPPartnerTLS,
    sclmOFTPPartner,
    sclmAS2Partner,
    sclmAS2Own,
    sclmFTPSPartner,
};

bool IsOwnMode(TSimpleCertListMode mode);

/// The methods that the import wizard offers for a list of `mode`.
TSelectCertMethods WizardMethods(TSimpleCertListMode mode);
/// What the import wizard accepts for a list of `mode`: an own certificate serves only with its private key, a
/// partner's is public.
TSelectCertMode WizardMode(TSimpleCertListMode mode);

/// The widths of the four columns of a list `width` pixels wide.
std::array<int, 4> CertListColumnWidths(int width);

/// Shows and edits the certificate references of one own item per own Odette ID, or of one partner's item. Edits stay
/// in the frame's copies until the hosting page calls `Save`.
class TfrSimpleCertList final : public QWidget {
public:
    explicit TfrSimpleCertList(QWidget* parent = nullptr);
    ~TfrSimpleCertList() override;

    void InitFrame(TSimpleCertListMode mode, const TCertItemIdentifier& identifier);
    void InitFrame(TSimpleCertListMode mode, const std::vector<TCertItemIdentifier>& identifiers);
    /// Partner modes only: throws otherwise.
    void InitFrame(TSimpleCertListMode mode, const std::string& keyCode);

    void UpdateList();
    void Save();
    /// Partner modes: the key code under which `Save` stores the list from now on, such as that of a copy just made.
    void SetKeyCode(const std::string& keyCode) { keyCode_ = keyCode; }

    /// The working item that the selection belongs to; null when there is none.
    TCertItem* GetSelectedCertItem();
    std::optional<TCertReference> GetSelectedCertRef() const;
    bool HasCertFor(TCertUsage usage) const;
    bool CheckCertsExistAndValid(TCertUsage usage, bool valid) const;
    int CountCerts() const;
    /// The stored certificates that the list names for `usage`, such as those a partner's server may present.
    CertificateList CertificatesFor(TCertUsage usage) const;
    TCertUsage TheUsage() const;
    int UsageCount() const;
    bool Modified() const { return modified_; }

    /// Takes over what the wizard brought into the selected item; false when there was nothing to add.
    bool AddFromWizard(const TfmSelectCertWizard& wizard);
    /// Removes the selected reference; the certificate stays in its store.
    void DeleteSelected();

    // Set by the hosting page
    std::string addCertWizTitle;
    std::string addCertWizDescription;
    std::string gdHost;
    std::uint32_t gdPort = 0;
    std::uint32_t gdFlags = 0;
    bool useMandant = false;
    std::function<void()> onChange;
    std::function<void()> onSelectionChanged;

    QTreeWidget& List() { return *list_; }
    QToolButton& AddButton() { return *add_; }
    QToolButton& EditButton() { return *edit_; }
    QToolButton& SaveButton() { return *save_; }
    QToolButton& DeleteButton() { return *delete_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    /// The list's viewport gets its width after the frame's resize, and only once it is shown: the columns follow it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Init(TSimpleCertListMode mode, std::vector<TCertItemIdentifier> identifiers);
    TCertItem BuildItem(int mandantIdx) const;
    int MandantIndexAt(int position) const;
    /// The item's references that the lists' purposes use now.
    std::vector<TCertReference> ReferencesInUse(const TCertItem& item) const;
    void AddReferenceRows(QTreeWidgetItem* parent, std::size_t itemIndex);
    void AddReferenceRow(QTreeWidgetItem& parent, std::size_t itemIndex, std::size_t refIndex, bool inUse);
    void UpdateButtons();
    void Changed();
    void AddClicked();
    void EditClicked();
    void ExportClicked();
    /// The item position and reference position of a row; none for a client or detail row.
    std::optional<std::pair<std::size_t, std::size_t>> RefOf(const QTreeWidgetItem* row) const;

    TSimpleCertListMode mode_ = TSimpleCertListMode::sclmSimple;
    std::vector<TCertItemIdentifier> identifiers_;
    TCertUsageSet allUsages_;
    std::vector<TCertItem> items_;
    std::vector<int> mandantIdx_; ///< the stored index of each working item's client
    std::string keyCode_;
    bool modified_ = false;

    QTreeWidget* list_;
    QToolButton* add_;
    QToolButton* edit_;
    QToolButton* save_;
    QToolButton* delete_;
};

} // namespace qx5
