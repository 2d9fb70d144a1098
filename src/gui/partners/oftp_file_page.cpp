#include "gui/partners/oftp_file_page.h"

#include "common/dialogs/my_windows.h"
#include "gui/partners/oftp_form_context.h"
#include "gui/partners/oftp_form_parts.h"
#include "oftp/files/file_name_patterns.h"
#include "platform/format.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace qx5 {

OftpFilePage::OftpFilePage(OftpFormContext& context)
    : context_(context), chbFileOptionsState_(new QCheckBox(Q(Tr("Enable extended file settings")))) {
    groups_ = {BuildFormats(), BuildNames(), BuildMiscellaneous()};
    connect(chbFileOptionsState_, &QCheckBox::clicked, this, [this](bool on) {
        if (const std::optional<std::string> warning = OftpFileRules::EnablingWarning(on, context_.Opening()))
            MyWin().ShowWarning(*warning);
        ApplyExtendedState();
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(chbFileOptionsState_);
    for (QGroupBox* group : groups_)
        layout->addWidget(group);
    layout->addStretch();
}

QGroupBox* OftpFilePage::BuildFormats() {
    auto* group = new QGroupBox(Q(Tr("File type, sending")));
    auto* grid = new QGridLayout(group);
    const std::pair<TOdetFileFormat, const char*> formats[] = {
        {TOdetFileFormat::offUnstructured, TrNoop("Binary files (U)")},
        {TOdetFileFormat::offText, TrNoop("Text files (T)")},
        {TOdetFileFormat::offFixed, TrNoop("Sets of data (F)")},
        {TOdetFileFormat::offVariable, TrNoop("Variable sets (V)")}};
    spedtFixSize_ = SpinBox(1, 99999);
    spedtVarSize_ = SpinBox(1, 99999);
    spedtFixSize_->setValue(128);
    spedtVarSize_->setValue(44);
    fixSizeCaption_ = new QLabel(Q(Tr("Set size:")));
    varSizeCaption_ = new QLabel(Q(Tr("Max. set size:")));
    int row = 0;
    for (const auto& [format, caption] : formats) {
        auto* button = new QRadioButton(Q(Tr(caption)));
        formats_[format] = button;
        grid->addWidget(button, row, 0);
        connect(button, &QRadioButton::clicked, this, [this] { FormatClicked(); });
        if (format == TOdetFileFormat::offFixed) {
            grid->addWidget(fixSizeCaption_, row, 1);
            grid->addWidget(spedtFixSize_, row, 2);
        }
        if (format == TOdetFileFormat::offVariable) {
            grid->addWidget(varSizeCaption_, row, 1);
            grid->addWidget(spedtVarSize_, row, 2);
        }
        ++row;
    }
    return group;
}

QGroupBox* OftpFilePage::BuildNames() {
    auto* group = new QGroupBox(Q(Tr("File names")));
    auto* grid = new QGridLayout(group);
    edtFixedNameReceive_ = new QLineEdit;
    edtFixedNameReceive_->setToolTip(
        Q(Tr("Available placeholders:\r\n# - File counter\r\n$ - Global file counter\r\n* - Received file "
             "name\r\n%d - Current time and date\r\n%o - SFID destination\r\n%p - SFID originator")));
    chbUseFullWinCharset_ = new QCheckBox(Q(Tr("Use full Windows character set for file names")));
    btnFileCounter_ = new QPushButton(Q(Tr("Edit file counter")));
    btnGlobalCounter_ = new QPushButton(Q(Tr("Edit global file counter")));
    grid->addWidget(new QLabel(Q(Tr("Template (receive)"))), 0, 0);
    grid->addWidget(edtFixedNameReceive_, 0, 1, 1, 2);
    grid->addWidget(chbUseFullWinCharset_, 1, 0, 1, 3);
    auto* counters = new QHBoxLayout;
    counters->addStretch();
    counters->addWidget(btnFileCounter_);
    counters->addWidget(btnGlobalCounter_);
    grid->addLayout(counters, 2, 0, 1, 3);
    connect(btnFileCounter_, &QPushButton::clicked, this, [this] { EditCounter(false); });
    connect(btnGlobalCounter_, &QPushButton::clicked, this, [this] { EditCounter(true); });
    context_.CheckOnLeaving(*edtFixedNameReceive_, "file", [this]() -> std::optional<std::string> {
        if (HasInvalidFileNameChars(edtFixedNameReceive_->text().toStdString()))
            return Tr("Invalid file name");
        return std::nullopt;
    });
    return group;
}

QGroupBox* OftpFilePage::BuildMiscellaneous() {
    auto* group = new QGroupBox(Q(Tr("Miscellaneous")));
    auto* misc = new QVBoxLayout(group);
    chbE2AReceive_ = new QCheckBox(Q(Tr("Convert received files from EBCDIC to ASCII")));
    chbA2ESend_ = new QCheckBox(Q(Tr("Convert files to send from ASCII to EBCDIC")));
    chbSetCRLF_ = new QCheckBox(Q(Tr("Separate received records with line feeds")));
    chbRemoveLF_ = new QCheckBox(Q(Tr("Remove line feeds prior to sending")));
    chbTimeStamp_ = new QCheckBox(Q(Tr("Use sending time as time stamp for files")));
    chbTimeStampGroup_ = new QCheckBox(Q(Tr("Sending time unique within the group")));
    chbTimeStampFile_ = new QCheckBox(Q(Tr("Separate counters for each file name")));
    for (QCheckBox* box : {chbE2AReceive_, chbA2ESend_, chbSetCRLF_, chbRemoveLF_, chbTimeStamp_})
        misc->addWidget(box);
    for (QCheckBox* box : {chbTimeStampGroup_, chbTimeStampFile_}) {
        auto* indented = new QHBoxLayout;
        indented->addSpacing(20);
        indented->addWidget(box);
        misc->addLayout(indented);
    }
    connect(chbTimeStamp_, &QCheckBox::clicked, this, [this] { TimeStampClicked(); });
    connect(chbSetCRLF_, &QCheckBox::clicked, this, [this](bool on) { rules_.SetCRLFClicked(on); });
    connect(chbRemoveLF_, &QCheckBox::clicked, this, [this](bool on) { rules_.RemoveCRLFClicked(on); });
    for (QCheckBox* box : {chbE2AReceive_, chbSetCRLF_})
        connect(box, &QCheckBox::clicked, this, [this] {
            if (conversionClicked_)
                conversionClicked_();
        });
    return group;
}

void OftpFilePage::Load(const OftpFileValues& v) {
    chbFileOptionsState_->setChecked(v.extendedFileSettings);
    formats_.at(v.fileFormat)->setChecked(true);
    spedtFixSize_->setValue(v.fixSize);
    spedtVarSize_->setValue(v.varSize);
    edtFixedNameReceive_->setText(Q(v.receiveTemplate));
    chbUseFullWinCharset_->setChecked(v.fullCharset);
    chbE2AReceive_->setChecked(v.ebcdicReceive);
    chbA2ESend_->setChecked(v.ebcdicSend);
    rules_.Load(v.setCRLF, v.removeCRLF);
    chbTimeStamp_->setChecked(v.timeStamp);
    chbTimeStampGroup_->setChecked(v.timeStampGroup);
    chbTimeStampFile_->setChecked(v.timeStampFile);
    ApplyExtendedState();
}

OftpFileValues OftpFilePage::Values() const {
    OftpFileValues v;
    v.extendedFileSettings = chbFileOptionsState_->isChecked();
    v.fileFormat = ChosenFormat();
    v.fixSize = spedtFixSize_->value();
    v.varSize = spedtVarSize_->value();
    v.receiveTemplate = S(*edtFixedNameReceive_);
    v.fullCharset = chbUseFullWinCharset_->isChecked();
    v.ebcdicReceive = chbE2AReceive_->isChecked();
    v.ebcdicSend = chbA2ESend_->isChecked();
    v.setCRLF = rules_.SetCRLF();
    v.removeCRLF = rules_.RemoveCRLF();
    v.timeStamp = chbTimeStamp_->isChecked();
    v.timeStampGroup = chbTimeStampGroup_->isChecked();
    v.timeStampFile = chbTimeStampFile_->isChecked();
    return v;
}

TOdetFileFormat OftpFilePage::ChosenFormat() const {
    for (const auto& [format, button] : formats_)
        if (button->isChecked())
            return format;
    return TOdetFileFormat::offUnstructured;
}

void OftpFilePage::ApplyExtendedState() {
    const bool on = chbFileOptionsState_->isChecked();
    for (QGroupBox* group : groups_)
        group->setEnabled(on); // disabled groups show their captions greyed, as their controls are
    TimeStampClicked();
    FormatClicked();
    btnFileCounter_->setEnabled(OftpFileRules::FileCounterEnabled(on, context_.Partner().isCopy));
}

void OftpFilePage::TimeStampClicked() {
    const bool on =
        OftpFileRules::TimeStampDetailsEnabled(chbFileOptionsState_->isChecked(), chbTimeStamp_->isChecked());
    chbTimeStampGroup_->setEnabled(on);
    chbTimeStampFile_->setEnabled(on);
}

void OftpFilePage::FormatClicked() {
    const std::optional<OftpFormatBoxes> boxes = rules_.FormatChosen(chbFileOptionsState_->isChecked(), ChosenFormat());
    if (!boxes) {
        chbSetCRLF_->setEnabled(false);
        chbRemoveLF_->setEnabled(false);
        return;
    }
    fixSizeCaption_->setEnabled(boxes->fixSizeEnabled);
    spedtFixSize_->setEnabled(boxes->fixSizeEnabled);
    varSizeCaption_->setEnabled(boxes->varSizeEnabled);
    spedtVarSize_->setEnabled(boxes->varSizeEnabled);
    chbSetCRLF_->setEnabled(boxes->lineFeedsEnabled);
    chbRemoveLF_->setEnabled(boxes->lineFeedsEnabled);
    chbSetCRLF_->setChecked(boxes->setCRLF);
    chbRemoveLF_->setChecked(boxes->removeCRLF);
}

bool OftpFilePage::ConvertsReceivedFiles() const {
    return chbE2AReceive_->isChecked() || chbSetCRLF_->isChecked();
}

void OftpFilePage::DropConversion() {
    chbE2AReceive_->setChecked(false);
    chbSetCRLF_->setChecked(false);
    rules_.DropSetCRLF();
}

void OftpFilePage::EditCounter(bool global) {
    const OftpEditedPartner& partner = context_.Partner();
    if (!global && partner.isCopy)
        return;
    const std::string path = global ? std::string(kGlobalReceiveCounterPath) : ReceiveCounterPath(partner.keyCode);
    // The counters' lock is not held while the operator answers: every reception that names a file by a counter
    // would wait for the answer.
    bool ok = false;
    const QString text = QInputDialog::getText(this, Q(Tr(global ? "Edit global file counter" : "Edit file counter")),
                                               Q(Tr(global ? "Enter a new value for the global file counter ($):"
                                                           : "Enter a new value for the partners file counter (#):")),
                                               QLineEdit::Normal, QString::number(NextCounterValue(path)), &ok);
    if (ok && !SetNextCounterValue(path, text.toStdString()))
        MyWin().ShowError(Format(Tr("\"%s\" is not a valid counter value"), text.toStdString()));
}

QWidget* OftpFilePage::Box(std::string_view id) const {
    return id == "receiveTemplate" ? edtFixedNameReceive_ : nullptr;
}

} // namespace qx5
