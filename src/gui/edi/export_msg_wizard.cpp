#include "gui/edi/export_msg_wizard.h"

#include "common/dialogs/my_windows.h"
#include "common/partners/partners.h"
#include "edi/convert/prefilter.h"
#include "edi/messages/message_type_list.h"
#include "edi/model/definition_files.h"
#include "foundation/text.h"
#include "gui/edi/msg_snapshot.h"
#include "gui/edi_settings/structure_file_picker.h"
#include "gui/partner_widgets/partner_select.h"
#include "gui/widgets/qt_text.h"
#include "gui/widgets/wizard_buttons.h"
#include "gui/widgets/wizard_caption.h"
#include "platform/format.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace qx5 {
namespace {

enum Page { kProcess, kPartner, kFile };

} // namespace

TfmEDIExportMsgWizard::TfmEDIExportMsgWizard(QWidget* owner)
    : QDialog(owner), caption_(new WizardCaption(Ico::edi)), pages_(new QStackedWidget), chbConvert_(new QCheckBox),
      lblConvertCap_(new QLabel), edtConvFile_(new QLineEdit), convButton_(new QToolButton), lblMsgDetails_(new QLabel),
      partners_(new TfrPartnerSelect), edtFileName_(new QLineEdit), cbxUsePostFilter_(new QCheckBox),
      cbxPostFilter_(new QComboBox), chbDefaultXML_(new QCheckBox), back_(new QPushButton), next_(new QPushButton),
      cancel_(new QPushButton) {
    setWindowTitle(Q(TrEdi("Export EDI message")));
    pages_->addWidget(BuildProcessPage());
    pages_->addWidget(BuildPartnerPage());
    pages_->addWidget(BuildFilePage());
    back_->setText(Q(TrEdi("Back")));
    cancel_->setText(Q(TrEdi("Cancel")));
    connect(back_, &QPushButton::clicked, this, &TfmEDIExportMsgWizard::Back);
    connect(next_, &QPushButton::clicked, this, &TfmEDIExportMsgWizard::Next);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    LayOutWizard(*this, *caption_, *pages_, *back_, *next_, *cancel_);
    resize(584, 441);
}

TfmEDIExportMsgWizard::~TfmEDIExportMsgWizard() = default;

QWidget* TfmEDIExportMsgWizard::BuildProcessPage() {
    auto* page = new QWidget;
    auto* conversion = new QGroupBox(Q(TrEdi("Conversion")));
    chbConvert_->setObjectName("chbConvert");
    chbConvert_->setText(Q(TrEdi("Convert data")));
    lblConvertCap_->setText(Q(TrEdi("Conversion rule:")));
    lblConvertCap_->setEnabled(false);
    edtConvFile_->setObjectName("edtConvFile");
    edtConvFile_->setEnabled(false);
    convButton_->setText("...");
    convButton_->setEnabled(false);
    auto* grid = new QGridLayout(conversion);
    grid->addWidget(chbConvert_, 0, 0, 1, 3);
    grid->addWidget(lblConvertCap_, 1, 0);
    grid->addWidget(edtConvFile_, 1, 1);
    grid->addWidget(convButton_, 1, 2);
    connect(chbConvert_, &QCheckBox::toggled, this, &TfmEDIExportMsgWizard::ConvertToggled);
    connect(edtConvFile_, &QLineEdit::textChanged, this, [this] { ApplyProcessNextRule(); });
    connect(convButton_, &QToolButton::clicked, this, &TfmEDIExportMsgWizard::ChooseConversion);

    auto* details = new QGroupBox(Q(TrEdi("Message details")));
    lblMsgDetails_->setObjectName("lblMsgDetails");
    lblMsgDetails_->setTextFormat(Qt::PlainText);
    lblMsgDetails_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    (new QVBoxLayout(details))->addWidget(lblMsgDetails_);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(conversion);
    layout->addWidget(details, 1);
    return page;
}

QWidget* TfmEDIExportMsgWizard::BuildPartnerPage() {
    partners_->SetPartnerFeatures({TPartnerFeature::pfEDI});
    partners_->onPartnerSelected = [this] { PartnerSelected(); };
    partners_->onDblClickPartner = [this] {
        if (partners_->Selected() && partners_->GetSelectedEnabled())
            Next();
    };
    return partners_;
}

QWidget* TfmEDIExportMsgWizard::BuildFilePage() {
    auto* page = new QWidget;
    auto* file = new QGroupBox(Q(TrEdi("File name")));
    edtFileName_->setObjectName("edtFileName");
    auto* browse = new QToolButton;
    browse->setText("...");
    auto* fileRow = new QHBoxLayout(file);
    fileRow->addWidget(edtFileName_);
    fileRow->addWidget(browse);
    connect(browse, &QToolButton::clicked, this, &TfmEDIExportMsgWizard::ChooseFile);
    connect(edtFileName_, &QLineEdit::textChanged, this,
            [this] { next_->setEnabled(!Trim(edtFileName_->text().toStdString()).empty()); });

    auto* processing = new QGroupBox(Q(TrEdi("Processing")));
    cbxUsePostFilter_->setObjectName("cbxUsePostFilter");
    cbxUsePostFilter_->setText(Q(TrEdi("Use postfilter")));
    cbxPostFilter_->setObjectName("cbxPostFilter");
    chbDefaultXML_->setObjectName("chbDefaultXML");
    chbDefaultXML_->setText(Q(TrEdi("Convert to default XML format")));
    connect(cbxUsePostFilter_, &QCheckBox::toggled, cbxPostFilter_, &QWidget::setEnabled);
    auto* grid = new QGridLayout(processing);
    grid->addWidget(cbxUsePostFilter_, 0, 0);
    grid->addWidget(cbxPostFilter_, 0, 1);
    grid->addWidget(chbDefaultXML_, 1, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(file);
    layout->addWidget(processing);
    layout->addStretch();
    return page;
}

void TfmEDIExportMsgWizard::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (cbxPostFilter_->count() == 0) {
        cbxPostFilter_->addItem(Q("<" + TrEdi("no filter") + ">"));
        const TFilterCollection filters;
        for (const std::string& name : filters.FilterList())
            cbxPostFilter_->addItem(Q(name));
        cbxPostFilter_->setCurrentIndex(0);
        cbxPostFilter_->setEnabled(false);
        edtFileName_->setText(Q(std::string(Trim(fileName_))));
        ShowPage(kProcess);
    }
}

int TfmEDIExportMsgWizard::Step() const {
    return pages_->currentIndex();
}

bool TfmEDIExportMsgWizard::DefaultXML() const {
    return chbDefaultXML_->isChecked();
}

void TfmEDIExportMsgWizard::ShowPage(int page) {
    pages_->setCurrentIndex(page);
    back_->setEnabled(page != kProcess);
    next_->setText(Q(page == kFile ? TrEdi("Finish") : TrEdi("Next")));
    switch (page) {
    case kProcess:
        caption_->Describe(TrEdi("EDI export"),
                           TrEdi("Choose if you want to convert the message. If not, the messge is saved directly."));
        lblMsgDetails_->setText(
            Q(Format(TrEdi("Message type: %s\r\nPartner: %s\r\n\r\n%s"), MsgTypList().TypeToShownName(msgType_),
                     qx5::Partners().KeyCodeToName(partnerKeyCode_), msgDetails_)));
        ApplyProcessNextRule();
        return;
    case kPartner:
        caption_->Describe(TrEdi("Select partner"), TrEdi("Select a partner for the conversion."));
        if (!std::exchange(partnerListInit_, true))
            partners_->InitFrame();
        partners_->SetSelected(partnerKeyCode_);
        next_->setEnabled(partners_->Selected() != nullptr);
        return;
    case kFile:
        caption_->Describe(TrEdi("Select file name"), TrEdi("Select a file name for the exported message."));
        edtFileName_->setText(Q(fileName_));
        next_->setEnabled(!Trim(fileName_).empty());
        return;
    }
}

void TfmEDIExportMsgWizard::ApplyProcessNextRule() {
    next_->setEnabled(!chbConvert_->isChecked() || !Trim(edtConvFile_->text().toStdString()).empty());
}

void TfmEDIExportMsgWizard::ConvertToggled(bool on) {
    if (Step() != kProcess)
        return;
    lblConvertCap_->setEnabled(on);
    edtConvFile_->setEnabled(on);
    convButton_->setEnabled(on);
    if (!on)
        convFile_.clear();
    else if (const std::string name(Trim(edtConvFile_->text().toStdString())); !name.empty())
        convFile_ = StructurePath(name); // the edit shows the bare name; the rule is kept with its folder
    ApplyProcessNextRule();
}

void TfmEDIExportMsgWizard::UseConversion(const Path& file) {
    edtConvFile_->setText(Q(file.filename().native()));
    convFile_ = file;
    ApplyProcessNextRule();
    next_->setFocus();
}

void TfmEDIExportMsgWizard::ChooseConversion() {
    if (Step() != kProcess)
        return;
    TF_New picker(this);
    if (picker.ShowModal({TFileType::aftConv}, {}, msgType_) == QDialog::Accepted)
        UseConversion(picker.FileName());
}

void TfmEDIExportMsgWizard::ChooseFile() {
    if (Step() != kFile)
        return;
    const QString chosen = QFileDialog::getSaveFileName(this, {}, edtFileName_->text());
    if (chosen.isEmpty())
        return;
    edtFileName_->setText(chosen);
    fileName_ = chosen.toStdString();
}

void TfmEDIExportMsgWizard::PartnerSelected() {
    if (Step() == kPartner)
        next_->setEnabled(partners_->Selected() != nullptr && partners_->GetSelectedEnabled());
}

void TfmEDIExportMsgWizard::Next() {
    switch (Step()) {
    case kProcess:
        if (chbConvert_->isChecked() && convFile_.empty())
            convFile_ = StructurePath(std::string(Trim(edtConvFile_->text().toStdString())));
        ShowPage(chbConvert_->isChecked() ? kPartner : kFile);
        return;
    case kPartner:
        if (!partners_->Selected() || !partners_->GetSelectedEnabled())
            return;
        partnerKeyCode_ = partners_->GetSelectedKeyCode();
        ShowPage(kFile);
        return;
    case kFile: {
        const std::string name(Trim(edtFileName_->text().toStdString()));
        const Path path(name);
        if (!path.is_absolute() || !path.has_filename()) {
            MyWin().ShowError(TrEdi("Please enter a full path and file name for the exported data."));
            edtFileName_->setFocus();
            return;
        }
        fileName_ = name;
        filter_ = cbxUsePostFilter_->isChecked() && cbxPostFilter_->currentIndex() > 0
                      ? cbxPostFilter_->currentText().toStdString()
                      : std::string();
        accept();
        return;
    }
    }
}

void TfmEDIExportMsgWizard::Back() {
    if (Step() == kFile)
        ShowPage(chbConvert_->isChecked() ? kPartner : kProcess);
    else if (Step() == kPartner)
        ShowPage(kProcess);
}

} // namespace qx5
