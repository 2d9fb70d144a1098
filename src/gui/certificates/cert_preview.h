#pragma once

#include "security/certdb/cert_reference.h"
#include "security/validation/certificate_validity.h"

#include <QWidget>
#include <optional>

class QLabel;
class QMenu;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

namespace qx5 {

/// Shows one certificate in full: status, validity and names above, every field and extension below, and optionally
/// a tree of a chain whose entries show each certificate in turn. It only reads.
class TfrCertificatePreview final : public QWidget {
public:
    explicit TfrCertificatePreview(QWidget* parent = nullptr);

    /// Fetches the referenced certificate with its key; false when the database no longer has it.
    bool DisplayCert(const TCertReference& reference);
    bool DisplayCert(const Certificate& certificate);
    /// A received chain, the end-entity certificate first: shown as one path from the root down, the last selected.
    void AddCertChain(const CertificateList& chain);
    /// A loose set, sorted into a tree by issuer, with what the database knows of their issuers.
    void AddCerList(const CertificateList& certificates);
    void EnableListOfCertificates(bool visible);
    void SetIconVisible(bool visible);
    /// The status line also tells whether the private key is there.
    void SetIsOwnCert(bool own) { isOwnCert_ = own; }

    /// The first store that holds it: own, partners', user's issuers, default issuers, trust lists.
    static TCertDBStore IsInStore(const Certificate& certificate);

    const std::optional<Certificate>& Cert() const { return cert_; }
    const TCertificateValidity& Validity() const { return validity_; }
    /// Puts `reason` above the validity line, in bold red: how the wizard refuses a certificate.
    void Refuse(const std::string& reason);

    QLabel& StatusLabel() { return *status_; }
    QLabel& ValidLabel() { return *valid_; }
    QTreeWidget& Properties() { return *properties_; }
    QTreeWidget& Chain() { return *chain_; }
    /// The context menu of the property list as it is about to open for the current row.
    void PrepareMenu();
    QMenu& Menu() { return *menu_; }

private:
    void DisplayCertificateInfo(const Certificate& certificate);
    void AddChainEntry(QTreeWidgetItem* parent, const Certificate& certificate);
    void ShowValidationProtocol();
    void OpenLink(const std::string& link);

    std::optional<Certificate> cert_;
    TCertificateValidity validity_;
    bool isOwnCert_ = false;
    CertificateList chainStore_;

    QLabel* icon_;
    QLabel* status_;
    QLabel* valid_;
    QLabel* issuedTo_;
    QLabel* issuedBy_;
    QLabel* validFrom_;
    QLabel* validTo_;
    QTreeWidget* properties_;
    QTreeWidget* chain_;
    QSplitter* splitter_;
    QMenu* menu_;
    QAction* copy_;
};

} // namespace qx5
