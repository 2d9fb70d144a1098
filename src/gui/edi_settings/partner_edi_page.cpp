/*
 * Fills a form with one partner's EDI settings and writes them back to the partner record. Loading
 * keeps a copy of what was read, and saving compares the widgets with that copy, so a load has to
 * come first if an unchanged partner is to be recognised. The checkbox at the top decides whether
 * the widgets below it can be edited; their values stay and are saved even while they are
 * disabled. The registration function at the end offers the page to three partner types.
 */
#include "gui/edi_settings/partner_edi_page.h"

#include "edi/convert/prefilter.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace qx5 {
namespace {

QLabel* Bold(const std::string& text, QWidget* parent) {
    auto* label = new QLabel(Q(text), parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

TfrPartner_EDI::TfrPartner_EDI(QWidget* parent) : TfrPartnerEditPage(parent) {
    auto* grid = new QGridLayout(this);
    grid->addWidget(Bold(Tr("EDI processing"), this), 0, 0, 1, 2);
    chbEvaluateIncoming_ = new QCheckBox(Q(Tr("EDI processing enabled")), this);
    grid->addWidget(chbEvaluateIncoming_, 1, 0, 1, 2);
    QLabel* charset = Bold(Tr("Character set of received files"), this);
    grid->addWidget(charset, 2, 0, 1, 2);
    rbtnEDIASCII_ = new QRadioButton(Q(Tr("ASCII")), this);
    rbtnEDIEBCDIC_ = new QRadioButton(Q(Tr("EBCDIC")), this);
    rbtnEDIVDAEBCDIC_ = new QRadioButton(Q(Tr("ASCII + VDA EBCDIC")), this);
    grid->addWidget(rbtnEDIASCII_, 3, 0, 1, 2);
    grid->addWidget(rbtnEDIEBCDIC_, 4, 0, 1, 2);
    grid->addWidget(rbtnEDIVDAEBCDIC_, 5, 0, 1, 2);
    QLabel* filterHead = Bold(Tr("Filter received files"), this);
    grid->addWidget(filterHead, 6, 0, 1, 2);
    auto* maskLabel = new QLabel(Q(Tr("File mask")), this);
    edtFileMask_ = new QLineEdit(this);
    grid->addWidget(maskLabel, 7, 0);
    grid->addWidget(edtFileMask_, 7, 1);
    auto* note = new QLabel(Q(Tr("(Use empty file mask to ignore all incoming files)")), this);
    QFont italic = note->font();
    italic.setItalic(true);
    note->setFont(italic);
    grid->addWidget(note, 8, 1);
    auto* filterLabel = new QLabel(Q(Tr("Apply filter script")), this);
    cbxEDIPrefilter_ = new QComboBox(this);
    grid->addWidget(filterLabel, 9, 0);
    grid->addWidget(cbxEDIPrefilter_, 9, 1);
    grid->setRowStretch(10, 1);
    // Everything that follows the checkbox, labels included. A widget added to the form has to be
    // listed here too, or it stays enabled when EDI processing is off.
    dependants_ = {charset,   rbtnEDIASCII_, rbtnEDIEBCDIC_, rbtnEDIVDAEBCDIC_, filterHead,
                   maskLabel, edtFileMask_,  note,           filterLabel,       cbxEDIPrefilter_};
    connect(chbEvaluateIncoming_, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
    // Radio buttons with the same parent exclude each other, so from here on exactly one character
    // set is chosen.
    rbtnEDIASCII_->setChecked(true);
}

// An existing partner is left to LoadFromDB. For a new one loaded_ stays empty, and an empty
// optional differs from any settings, so the first save writes even untouched defaults.
void TfrPartner_EDI::InitPage(bool isNewPartner) {
    if (!isNewPartner)
        return;
    edtFileMask_->setText("*");
    rbtnEDIASCII_->setChecked(true);
    FillFilters({});
    UpdateEnabled();
}

void TfrPartner_EDI::LoadFromDB(TPartnerDB& partner) {
    const TPartnerEDISettings settings = partner.GetEDISettings();
    loaded_ = settings;
    chbEvaluateIncoming_->setChecked(settings.ediActive);
    // Needed besides the signal: setChecked emits toggled only on a change, so an inactive partner
    // on a fresh page would otherwise leave the other widgets enabled.
    UpdateEnabled();
    edtFileMask_->setText(Q(settings.fileMask));
    (settings.ebcdic == EDICharset::Ebcdic               ? rbtnEDIEBCDIC_
     : settings.ebcdic == EDICharset::AsciiWithVdaEbcdic ? rbtnEDIVDAEBCDIC_
                                                         : rbtnEDIASCII_)
        ->setChecked(true);
    FillFilters(settings.filter);
}

void TfrPartner_EDI::SaveToDB(TPartnerDB& partner) {
    // Entry 0 of the filter list is the caption for no filter and is stored as an empty name,
    // never as its translated text.
    const TPartnerEDISettings settings{
        .ediActive = chbEvaluateIncoming_->isChecked(),
        .fileMask = edtFileMask_->text().toStdString(),
        .filter = cbxEDIPrefilter_->currentIndex() > 0 ? cbxEDIPrefilter_->currentText().toStdString() : std::string(),
        .ebcdic = rbtnEDIEBCDIC_->isChecked()      ? EDICharset::Ebcdic
                  : rbtnEDIVDAEBCDIC_->isChecked() ? EDICharset::AsciiWithVdaEbcdic
                                                   : EDICharset::Ascii};
    // An unchanged partner keeps its record as it was.
    if (settings != loaded_)
        partner.SetEDISettings(settings);
}

std::string TfrPartner_EDI::TreeTitle() const {
    return Tr("EDI");
}

/// A stored filter that no longer exists shows as no filter.
void TfrPartner_EDI::FillFilters(const std::string& selected) {
    cbxEDIPrefilter_->clear();
    cbxEDIPrefilter_->addItem(Q(TFilterCollection::NoFilterCaption()));
    const TFilterCollection filters;
    for (const std::string& name : filters.FilterList())
        cbxEDIPrefilter_->addItem(Q(name));
    // findText gives -1 for an unknown name and the maximum turns that into 0, the entry for no
    // filter. The first real filter is entry 1.
    cbxEDIPrefilter_->setCurrentIndex(selected.empty() ? 0 : std::max(0, cbxEDIPrefilter_->findText(Q(selected))));
}

void TfrPartner_EDI::UpdateEnabled() {
    for (QWidget* widget : dependants_)
        widget->setEnabled(chbEvaluateIncoming_->isChecked());
}

void RegisterPartnerEdiPages(TPartnerEditPages& pages) {
    const auto page = TPartnerEditPageClass::Of<TfrPartner_EDI>("TfrPartner_EDI");
    pages.RegisterEditPage(TPartnerType::ptSFTP, page, 3);
    pages.RegisterEditPage(TPartnerType::ptFTP, page, 4);
    pages.RegisterEditPage(TPartnerType::ptAS2, page, 4);
}

} // namespace qx5
