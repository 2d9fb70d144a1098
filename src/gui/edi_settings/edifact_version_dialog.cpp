#include "gui/edi_settings/edifact_version_dialog.h"

#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qx5 {

TF_QueryEDIFACTVersion::TF_QueryEDIFACTVersion(QWidget* parent) : QDialog(parent), versions_(new QComboBox(this)) {
    setWindowTitle(Q(TrEdi("EDIFACT-Syntax: Version")));
    auto* layout = new QVBoxLayout(this);
    auto* info = new QLabel(Q(TrEdi("Select the EDIFACT syntax version (Application Level Syntax Rules, ISO 9735) "
                                    "to be used for this message type.")),
                            this);
    info->setObjectName("Lb_QueryInfo");
    info->setWordWrap(true);
    layout->addWidget(info);
    // The versions without a functional group: a structure read here carries no UNG.
    versions_->setObjectName("CBox_Versions");
    versions_->addItems({"2", "3", "4"});
    versions_->setCurrentIndex(1);
    auto* row = new QFormLayout;
    row->addRow(Q(TrEdi("Available versions:")), versions_);
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setText(Q(Tr("OK")));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    resize(420, 150);
}

std::string TF_QueryEDIFACTVersion::Version() const {
    return "S" + versions_->currentText().toStdString();
}

std::string QueryEDIFACTVersion(QWidget* parent) {
    TF_QueryEDIFACTVersion dialog(parent);
    dialog.exec();
    return dialog.Version();
}

} // namespace qx5
