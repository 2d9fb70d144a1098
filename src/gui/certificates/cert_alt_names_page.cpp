/*
 * Builds and runs the wizard page for a certificate's alternative names and validity dates.
 * Prepare sets the dates once, Enter adapts the page to a certificate or a request each time it is
 * shown, and Read and Show move the three names between the input fields and a CertFields. Next
 * lets the wizard go on only when the names pass ValidateAltSubjects.
 */
#include "gui/certificates/cert_alt_names_page.h"

#include "common/dialogs/my_windows.h"
#include "common/settings/own_station_info.h"
#include "gui/widgets/date_picker.h"
#include "gui/widgets/hint_label.h"
#include "gui/widgets/qt_dates.h"
#include "gui/widgets/qt_text.h"
#include "platform/clock.h"
#include "platform/encoding.h"
#include "platform/format.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace qx5 {

namespace {

// Limits which characters can be typed and how many, not whether they make sense: "1..2" fits the
// address pattern. Each pattern here ends in "*", so an empty field is accepted as well. The edit
// owns its validator.
QLineEdit* Restricted(const char* pattern, int maxLength) {
    auto* edit = new QLineEdit;
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), edit));
    edit->setMaxLength(maxLength);
    return edit;
}

} // namespace

CertAltNamesPage::CertAltNamesPage(CertWizardHost& host)
    : CertWizardPage(host), hostName_(Restricted("[A-Za-z0-9.-]*", 253)), ipAddress_(Restricted("[0-9.]*", 15)),
      oftpId_(Restricted("[A-Za-z0-9\\-._~:/?#\\[\\]@!$&'()*+,;= ]*", 64)), validFrom_(new QDateEdit),
      validTo_(new QDateEdit) {
    SetUpDatePicker(*validFrom_);
    SetUpDatePicker(*validTo_);
    auto* form = new QFormLayout(this);
    form->addRow(Q(Tr("Host name")), hostName_);
    form->addRow(QString(),
                 HintLabel(Tr("This servers host name, as partners reach it, e.g. \"qx5.example.com\". Odette "
                              "Certificate Authority does NOT support wildcard certificates!")));
    form->addRow(Q(Tr("IP address")), ipAddress_);
    form->addRow(QString(), HintLabel(Tr("This servers internet IP address.")));
    form->addRow(Q(Tr("OFTP ID")), oftpId_);
    form->addRow(QString(),
                 HintLabel(Tr("Your Odette ID (SSID). Usage is recommended if you want to use the certificate "
                              "for OFTP2.")));
    auto* fromLabel = new QLabel(Q(Tr("Valid from")));
    auto* toLabel = new QLabel(Q(Tr("Valid until")));
    form->addRow(fromLabel, validFrom_);
    form->addRow(toLabel, validTo_);
    // Holds labels and date fields together, so that Enter can hide whole rows and Prepare can
    // find the labels among them.
    validityWidgets_ = {fromLabel, validFrom_, toLabel, validTo_};
}

void CertAltNamesPage::Prepare() {
    // A second run would overwrite dates the operator has changed and add another "*" to the
    // labels.
    if (std::exchange(prepared_, true))
        return;
    // Prepared on 10 March, the page offers 9 March to 9 March of the following year.
    const DateTime start = Now() - std::chrono::days(1);
    validFrom_->setDate(ToQDate(start));
    validTo_->setDate(ToQDate(start.PlusMonths(12)));
    for (QWidget* widget : validityWidgets_)
        if (auto* label = qobject_cast<QLabel*>(widget))
            label->setText(label->text() + "*");
}

PageButtons CertAltNamesPage::Enter() {
    // A request carries no validity, so the date rows show only for a certificate.
    for (QWidget* widget : validityWidgets_)
        widget->setVisible(!Values().ForRequest());
    // Only an empty field gets the station's own ID, so an ID typed in or set by Show stays. A
    // field the operator has cleared is filled again on the next visit.
    if (oftpId_->text().isEmpty())
        oftpId_->setText(Q(ToUtf8(TOwnStationInfo::GetOwnOdetteID())));
    return {true, true};
}

// Sets only the three names and leaves the other members of fields as they were; the dates have
// getters of their own.
void CertAltNamesPage::Read(CertFields& fields) const {
    fields.hostName = hostName_->text().toStdString();
    fields.ipAddress = ipAddress_->text().toStdString();
    fields.oftpId = oftpId_->text().toStdString();
}

void CertAltNamesPage::Show(const CertFields& fields) {
    hostName_->setText(Q(fields.hostName));
    ipAddress_->setText(Q(fields.ipAddress));
    oftpId_->setText(Q(fields.oftpId));
}

DateTime CertAltNamesPage::ValidFromDate() const {
    return FromQt(validFrom_->date());
}

DateTime CertAltNamesPage::ValidToDate() const {
    return FromQt(validTo_->date());
}

// The check runs on a fresh CertFields that holds just this page's names. On an error the message
// appears and the page stays.
void CertAltNamesPage::Next() {
    CertFields fields;
    Read(fields);
    if (const std::optional<FieldError> error = ValidateAltSubjects(fields)) {
        MyWin().ShowError(error->message);
        ipAddress_->setFocus();
        return;
    }
    Host().GoOn(WizardPage::tshAlternativeSubject);
}

} // namespace qx5
