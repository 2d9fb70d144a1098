#pragma once

#include "gui/certificates/cert_wizard_page.h"

#include <functional>
#include <vector>

class QComboBox;
class QLineEdit;
class QRadioButton;

namespace qx5 {

/// The key length of a new certificate or request, and a certificate's signature type. A request offers the listed
/// lengths only.
class CertKeyPage final : public CertWizardPage {
public:
    /// `generate` starts making a key of the length chosen.
    CertKeyPage(CertWizardHost& host, std::function<void(int bits)> generate);

    PageButtons Enter() override;
    void Next() override;
    /// Forgets the choice, and shows `source`'s where there is one.
    void Reset(const std::optional<SourceData>& source);
    KeyChoice Choice() const;
    HashAlgorithm Digest() const;
    QRadioButton& KeyLength(int index) { return *keyLengths_[static_cast<std::size_t>(index)]; }
    QLineEdit& CustomKeyLength() { return *customKeyLength_; }
    QComboBox& SignatureTypes() { return *signatureTypes_; }

private:
    QRadioButton& Custom() const { return *keyLengths_.back(); }
    void Uncheck(QRadioButton& radio);

    std::function<void(int bits)> generate_;
    bool signaturesFilled_ = false;
    std::size_t signatureIndex_ = 1;
    QWidget* signatureGroup_;
    QComboBox* signatureTypes_;
    std::vector<QRadioButton*> keyLengths_; ///< the offered lengths, then the custom one
    QLineEdit* customKeyLength_;
};

} // namespace qx5
