/*
 * Edits the name fields of a subject and checks them before the wizard moves on. The widgets
 * themselves hold the values: Show fills them from a CertFields, and Read copies them out again
 * whenever the wizard needs them. Next validates such a copy but stores nothing in the shared
 * values. The country list is filled by the first Show, so until then the page has no country to
 * offer.
 */
#include "gui/certificates/cert_subject_page.h"

#include "common/dialogs/my_windows.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"
#include "security/certdb/countries.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace qx5 {

CertSubjectPage::CertSubjectPage(CertWizardHost& host)
    : CertWizardPage(host), commonName_(new QLineEdit), stateProvince_(new QLineEdit), locality_(new QLineEdit),
      organization_(new QLineEdit), email_(new QLineEdit), country_(new QComboBox), orgUnit_(new QLineEdit) {
    // Values of a name are at most 64 characters (RFC 5280, appendix A), the e-mail 255.
    for (QLineEdit* edit : {commonName_, stateProvince_, locality_, organization_, orgUnit_})
        edit->setMaxLength(64);
    email_->setMaxLength(255);
    auto* form = new QFormLayout(this);
    // TrNoop marks the captions for translation, and Tr translates them when the labels are made
    // below.
    const std::pair<const char*, QWidget*> rows[] = {
        {TrNoop("Common name"), commonName_},
        {TrNoop("State or province"), stateProvince_},
        {TrNoop("Location"), locality_},
        {TrNoop("Company"), organization_},
        {TrNoop("Email"), email_},
        {TrNoop("Country"), country_},
        {TrNoop("Department"), orgUnit_},
    };
    for (const auto& [caption, widget] : rows) {
        auto* label = new QLabel(Q(Tr(caption)));
        form->addRow(label, widget);
        // State and department are the two optional fields; the labels of the other five are kept
        // so that Enter can mark them.
        if (widget != stateProvince_ && widget != orgUnit_)
            mandatoryLabels_.push_back(label);
    }
}

PageButtons CertSubjectPage::Enter() {
    // The exchange lets the stars be added on the first visit only. Without it a second visit
    // would turn "Country*" into "Country**".
    if (!std::exchange(marked_, true))
        for (QLabel* label : mandatoryLabels_)
            label->setText(label->text() + "*");
    return {true, true};
}

// Sets just this page's members and leaves the others as they are, so that the alternative names
// can be read into the same object. With no country selected the index is -1 and the code becomes
// empty.
void CertSubjectPage::Read(CertFields& fields) const {
    fields.commonName = commonName_->text().toStdString();
    fields.stateProvince = stateProvince_->text().toStdString();
    fields.locality = locality_->text().toStdString();
    fields.organization = organization_->text().toStdString();
    fields.email = email_->text().toStdString();
    fields.countryCode =
        country_->currentIndex() >= 0 ? country_->currentData().toString().toStdString() : std::string();
    fields.orgUnit = orgUnit_->text().toStdString();
}

void CertSubjectPage::Show(const CertFields& fields) {
    // Loaded once and before the selection below, since a code can be found only among existing
    // entries.
    if (country_->count() == 0)
        for (const Country& entry : Countries())
            country_->addItem(Q(std::string(entry.name)), Q(std::string(entry.code)));
    commonName_->setText(Q(fields.commonName));
    stateProvince_->setText(Q(fields.stateProvince));
    locality_->setText(Q(fields.locality));
    organization_->setText(Q(fields.organization));
    email_->setText(Q(fields.email));
    orgUnit_->setText(Q(fields.orgUnit));
    // The search is case-sensitive, so "de" is looked up as "DE". An unknown or empty code gives
    // -1, which clears the selection; otherwise the box would keep the country chosen before.
    country_->setCurrentIndex(country_->findData(Q(fields.countryCode).toUpper()));
}

// On an error the message comes first and then the focus goes to the field at fault, so that the
// operator can type there at once. The wizard stays on this page until the fields pass.
void CertSubjectPage::Next() {
    CertFields fields;
    Read(fields);
    if (const std::optional<FieldError> error = ValidateFields(fields)) {
        MyWin().ShowError(error->message);
        using enum FieldError::Field;
        // The casts give the conditional a common type, as pointers to QLineEdit and QComboBox
        // have none. A field not named here ends at the e-mail.
        QWidget* field = error->field == CommonName     ? static_cast<QWidget*>(commonName_)
                         : error->field == Organization ? organization_
                         : error->field == Locality     ? locality_
                         : error->field == Country      ? static_cast<QWidget*>(country_)
                                                        : email_;
        field->setFocus();
        return;
    }
    Host().GoOn(WizardPage::tshSelectFields);
}

} // namespace qx5
