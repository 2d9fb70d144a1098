#pragma once

#include "gui/certificates/cert_wizard_page.h"

#include <functional>
#include <optional>

class QRadioButton;
class QTreeWidget;

namespace qx5 {

/// Whether a new certificate or request starts from new data or from one of the own store's certificates: the
/// self-signed ones for a certificate, the others for a request.
class CertDataSourcePage final : public CertWizardPage {
public:
    /// `takeOver` fills the next pages from the choice, before Next leads there.
    CertDataSourcePage(CertWizardHost& host, std::function<void()> takeOver);

    PageButtons Enter() override;
    void Next() override;
    /// The certificate to take the data from; none for new data.
    std::optional<Certificate> Source() const;
    /// Remembers the source taken, so that it is chosen again; gives whether it differs from the one before.
    bool Took(const Certificate& source);
    void ChooseNewData();
    QRadioButton& NewData() { return *newData_; }
    QRadioButton& ExistingData() { return *existingData_; }
    QTreeWidget& List() { return *list_; }

private:
    std::function<void()> takeOver_;
    std::optional<TCertReference> lastSource_;
    QRadioButton* newData_;
    QRadioButton* existingData_;
    QTreeWidget* list_;
};

} // namespace qx5
