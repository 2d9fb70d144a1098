/*
 * Collects a key length and a signature type, and hands the checked length to the `generate`
 * callback. `Reset` notes the choice to start from, `Enter` fits the controls to the wizard's
 * values, and `Next` reads the length back through `Choice`. The order of the radio buttons
 * doubles as the index in `KeyChoice::offered`, with the custom length last.
 */
#include "gui/certificates/cert_key_page.h"

#include "common/dialogs/my_windows.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace qx5 {

CertKeyPage::CertKeyPage(CertWizardHost& host, std::function<void(int bits)> generate)
    : CertWizardPage(host), generate_(std::move(generate)), signatureGroup_(new QGroupBox(Q(Tr("Signature type")))),
      signatureTypes_(new QComboBox), customKeyLength_(new QLineEdit) {
    (new QVBoxLayout(signatureGroup_))->addWidget(signatureTypes_);
    auto* lengths = new QGroupBox(Q(Tr("Public key length (bits)")));
    auto* lengthLayout = new QVBoxLayout(lengths);
    auto* group = new QButtonGroup(this);
    // `Custom()` takes the last button and `KeyLength` counts from the first, so the custom
    // caption has to end this list, and the connection to `Custom()` below has to follow the loop.
    for (const char* caption : {"2048", "3072", "4096", TrNoop("Custom")}) {
        auto* radio = new QRadioButton(Q(Tr(caption)));
        group->addButton(radio);
        keyLengths_.push_back(radio);
        lengthLayout->addWidget(radio);
    }
    // Typing is limited to digits, and an empty field passes too. With five characters 99999 still
    // fits; the length is not judged before `Next`.
    customKeyLength_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), customKeyLength_));
    customKeyLength_->setMaxLength(5);
    customKeyLength_->setMaximumWidth(120);
    customKeyLength_->setToolTip(Q(Tr("Key length must be at least 1024 and has to be a multiple of 256.")));
    customKeyLength_->setEnabled(false);
    lengthLayout->addWidget(customKeyLength_);
    connect(&Custom(), &QRadioButton::toggled, customKeyLength_, &QLineEdit::setEnabled);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(signatureGroup_);
    layout->addWidget(lengths);
    layout->addStretch();
}

void CertKeyPage::Uncheck(QRadioButton& radio) {
    radio.setAutoExclusive(false);
    radio.setChecked(false);
    radio.setAutoExclusive(true);
}

void CertKeyPage::Reset(const std::optional<SourceData>& source) {
    for (QRadioButton* radio : keyLengths_)
        Uncheck(*radio);
    customKeyLength_->clear();
    // `Enter` applies this zero-based index when it next fills the list, so without a source the
    // second signature type is selected.
    signatureIndex_ = 1;
    signaturesFilled_ = false;
    if (!source)
        return;
    if (const std::optional<KeyChoice>& key = source->key) {
        if (key->offered) {
            keyLengths_[*key->offered]->setChecked(true);
        } else {
            Custom().setChecked(true);
            customKeyLength_->setText(Q(key->customText));
        }
    }
    if (source->signatureIndex)
        signatureIndex_ = *source->signatureIndex;
}

PageButtons CertKeyPage::Enter() {
    const bool request = Values().ForRequest();
    signatureGroup_->setVisible(!request);
    // Fills the list on the first entry after construction or `Reset`; a later return to the page
    // keeps the operator's selection.
    if (!std::exchange(signaturesFilled_, true)) {
        signatureTypes_->clear();
        for (const SignatureType& type : kSignatureTypes)
            signatureTypes_->addItem(Q(Tr(type.text)));
        signatureTypes_->setCurrentIndex(static_cast<int>(signatureIndex_));
    }
    Custom().setVisible(!request);
    customKeyLength_->setVisible(!request);
    if (request && Custom().isChecked())
        Uncheck(Custom());
    if (std::none_of(keyLengths_.begin(), keyLengths_.end(), [](QRadioButton* radio) { return radio->isChecked(); }))
        keyLengths_.front()->setChecked(true);
    customKeyLength_->setEnabled(Custom().isChecked());
    return {true, true};
}

KeyChoice CertKeyPage::Choice() const {
    KeyChoice choice;
    // Stops before the last button, the custom one: of four buttons the indexes 0 to 2 count, so
    // 3072 gives `offered` = 1, and a checked custom button leaves `offered` empty.
    for (std::size_t i = 0; i + 1 < keyLengths_.size(); ++i)
        if (keyLengths_[i]->isChecked())
            choice.offered = i;
    choice.custom = Custom().isChecked();
    choice.customText = customKeyLength_->text().toStdString();
    return choice;
}

HashAlgorithm CertKeyPage::Digest() const {
    // A list not yet filled has the current index -1, which the clamp turns into 0, the first
    // type.
    return kSignatureTypes[std::clamp(signatureTypes_->currentIndex(), 0, 3)].digest;
}

// On an invalid length the page stays and no key is started. Moving on after a valid one is left
// to the callback, as nothing here calls the host.
void CertKeyPage::Next() {
    const int bits = Choice().GetPublicKeyLength();
    if (const std::optional<FieldError> error = ValidateKeyLength(bits)) {
        MyWin().ShowError(error->message);
        return;
    }
    generate_(bits);
}

} // namespace qx5
