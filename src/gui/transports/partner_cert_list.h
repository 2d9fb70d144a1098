#pragma once

#include "platform/pki/certificate.h"
#include "security/certdb/cert_item.h"

#include <QWidget>
#include <functional>

class QTreeWidget;
class QTreeWidgetItem;

namespace qx5 {

/// The certificates of one partner's item ("as2", "ftps") with their purposes, taken straight from the certificate
/// database. Certificates come from files; edits stay here until `Save`.
class PartnerCertList final : public QWidget {
public:
    PartnerCertList(TCertItemIdentifier id, QWidget* parent = nullptr);

    /// An empty list for a new partner.
    void InitNew();
    void Load(const std::string& keyCode);
    /// Stores the added certificates and the item under the key code.
    void Save(const std::string& keyCode);
    bool Modified() const { return modified_; }
    std::function<void()> onChange;

    /// Adds a certificate with every purpose of the item; false when the list has it already.
    bool AddCertificate(const Certificate& certificate);
    void AddFromFile();
    void RemoveSelected();

    /// What the checks of the pages ask, in this order.
    bool Empty() const { return rows_.empty(); }
    bool HasUsage(TCertUsage usage) const;
    bool HasValid(TCertUsage usage) const;
    /// Whether the list holds the certificate for the purpose, stored or added.
    bool Contains(const Certificate& certificate, TCertUsage usage) const;

private:
    struct Row {
        TCertReference reference;
        std::optional<Certificate> added; ///< not yet in the partner store
        bool valid = false;
    };

    void Fill();
    void UsageToggled(QTreeWidgetItem* item, int column);
    void Changed();

    TCertItemIdentifier id_;
    std::vector<TCertUsage> usages_;
    std::vector<Row> rows_;
    QTreeWidget* tree_;
    bool modified_ = false;
    bool filling_ = false;
};

} // namespace qx5
