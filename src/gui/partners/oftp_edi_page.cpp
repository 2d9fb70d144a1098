#include "gui/partners/oftp_edi_page.h"

#include "edi/convert/prefilter.h"
#include "gui/partners/oftp_form_context.h"
#include "gui/partners/oftp_form_parts.h"
#include "platform/format.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qx5 {

OftpEdiPage::OftpEdiPage(OftpFormContext& context) {
    auto* group = new QGroupBox(Q(Tr("EDI received files filter")));
    chbEvaluateIncoming_ = new QCheckBox(Q(Tr("Enable EDI processing")));
    edtFileMask_ = new QLineEdit;
    auto* maskCaption = new QLabel(Q(Tr("File mask")));
    auto* maskHint = new QLabel(Q(Tr("(Use empty file mask to ignore all incoming files)")));
    auto* charsetGroup = new QGroupBox(Q(Tr("Character set")));
    ediCharset_ = new QButtonGroup(this);
    auto* charsetLayout = new QVBoxLayout(charsetGroup);
    int id = 0;
    for (const char* caption : {TrNoop("ASCII"), TrNoop("EBCDIC"), TrNoop("ASCII + VDA EBCDIC")}) {
        auto* button = new QRadioButton(Q(Tr(caption)));
        ediCharset_->addButton(button, id++);
        charsetLayout->addWidget(button);
    }
    auto* filterCaption = new QLabel(Q(Tr("Filter:")));
    cbxEDIPrefilter_ = new QComboBox;
    cbxEDIPrefilter_->addItem(Q(TFilterCollection::NoFilterCaption()));
    const TFilterCollection filters;
    for (const std::string& name : filters.FilterList())
        cbxEDIPrefilter_->addItem(Q(name));
    ediControls_ = {edtFileMask_, maskCaption, maskHint, charsetGroup, filterCaption, cbxEDIPrefilter_};
    auto* grid = new QGridLayout(group);
    grid->addWidget(chbEvaluateIncoming_, 0, 0, 1, 2);
    grid->addWidget(maskCaption, 1, 0);
    grid->addWidget(edtFileMask_, 1, 1);
    grid->addWidget(maskHint, 2, 1);
    grid->addWidget(charsetGroup, 3, 0, 1, 2);
    grid->addWidget(filterCaption, 4, 0);
    grid->addWidget(cbxEDIPrefilter_, 4, 1);
    const auto charsetClicked = [this] {
        if (charsetClicked_)
            charsetClicked_();
    };
    connect(chbEvaluateIncoming_, &QCheckBox::clicked, this, [this, charsetClicked] {
        ApplyActiveState();
        charsetClicked();
    });
    connect(ediCharset_, &QButtonGroup::idClicked, this, charsetClicked);
    context.CheckOnLeaving(*edtFileMask_, "edi", [this]() -> std::optional<std::string> {
        if (HasInvalidFileNameChars(S(*edtFileMask_)))
            return Tr("Invalid file name");
        return std::nullopt;
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addStretch();
}

void OftpEdiPage::Load(const OftpEdiValues& v) {
    chbEvaluateIncoming_->setChecked(v.ediActive);
    edtFileMask_->setText(Q(v.ediFileMask));
    ediCharset_->button(v.ediCharset)->setChecked(true);
    const int filter = v.ediFilter.empty() ? 0 : cbxEDIPrefilter_->findText(Q(v.ediFilter));
    cbxEDIPrefilter_->setCurrentIndex(std::max(filter, 0));
    ApplyActiveState();
}

OftpEdiValues OftpEdiPage::Values() const {
    return {.ediActive = chbEvaluateIncoming_->isChecked(),
            .ediFileMask = S(*edtFileMask_),
            .ediCharset = std::max(ediCharset_->checkedId(), 0),
            .ediFilter =
                cbxEDIPrefilter_->currentIndex() <= 0 ? std::string() : cbxEDIPrefilter_->currentText().toStdString()};
}

void OftpEdiPage::ChooseAscii() {
    ediCharset_->button(0)->setChecked(true);
}

void OftpEdiPage::ApplyActiveState() {
    for (QWidget* control : ediControls_)
        control->setEnabled(chbEvaluateIncoming_->isChecked());
}

QWidget* OftpEdiPage::Box(std::string_view id) const {
    return id == "ediFileMask" ? edtFileMask_ : nullptr;
}

} // namespace qx5
