#include "gui/print/label_print_dialog.h"

#include "gui/print/printer_frame.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/qt_text.h"
#include "gui/widgets/wizard_caption.h"
#include "platform/format.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qx5 {
namespace {

constexpr TVDA4902PrintFormat kFormats[] = {TVDA4902PrintFormat::pfA5, TVDA4902PrintFormat::pfA4_1,
                                            TVDA4902PrintFormat::pfA4_2};

/// The pictures of the tree's levels: transport, delivery note, load unit, single label, master or mixed label.
Ico PictureOf(int image) {
    constexpr Ico kPictures[] = {Ico::outgoing, Ico::edit, Ico::folders, Ico::print, Ico::copy};
    return kPictures[std::clamp(image, 0, 4)];
}

} // namespace

TFormVDA4902PrintDlg::TFormVDA4902PrintDlg(LabelChoice& tree, TVDA4902PrintFormat format, bool kltCaptions,
                                           QWidget* parent)
    : QDialog(parent), tree_(tree) {
    setWindowTitle(Q(TrEdi("Print VDA 4902")));
    resize(560, 620);
    auto* layout = new QVBoxLayout(this);
    auto* caption = new WizardCaption(Ico::print);
    caption->Describe(TrEdi("Transport label print settings"),
                      TrEdi("Select the transport labels you want to print and ajust printer settings if needed."));
    layout->addWidget(caption);

    auto* formatGroup = new QGroupBox(Q(TrEdi("Format")));
    auto* formatLayout = new QVBoxLayout(formatGroup);
    for (int i = 0; i < 3; ++i) {
        formats_[i] = new QRadioButton(Q(FormatCaption(kFormats[i], kltCaptions)));
        formats_[i]->setObjectName(QString("RadioButton%1").arg(i + 1));
        formats_[i]->setChecked(kFormats[i] == format);
        formatLayout->addWidget(formats_[i]);
    }
    layout->addWidget(formatGroup);

    printer_ = new TPrnFrameQX5;
    printer_->SetInfo({TPrnInfo::piStatus, TPrnInfo::piTyp, TPrnInfo::piOrt});
    printer_->OfferPdfFile([this]() -> std::optional<std::string> {
        const QString file =
            QFileDialog::getSaveFileName(this, Q(TrEdi("Print VDA 4902")), "VDA4902.pdf", Q(Tr("PDF files (*.pdf)")));
        if (file.isEmpty())
            return std::nullopt;
        return file.endsWith(".pdf", Qt::CaseInsensitive) ? file.toStdString() : (file + ".pdf").toStdString();
    });
    layout->addWidget(printer_);

    auto* labelGroup = new QGroupBox(Q(TrEdi("Labels")));
    auto* labelLayout = new QVBoxLayout(labelGroup);
    labels_ = new QTreeWidget;
    labels_->setObjectName("CheckTreeView1");
    labels_->setHeaderHidden(true);
    labelLayout->addWidget(labels_);
    layout->addWidget(labelGroup, 1);
    AddItems(labels_->invisibleRootItem(), tree_);
    labels_->expandAll();

    auto* buttons = new QDialogButtonBox;
    QPushButton* print = buttons->addButton(Q(TrEdi("Print")), QDialogButtonBox::AcceptRole);
    print->setDefault(true);
    buttons->addButton(Q(Tr("Cancel")), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (printer_->ConfirmTarget())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    printer_->Refresh();
}

void TFormVDA4902PrintDlg::AddItems(QTreeWidgetItem* parent, LabelChoice& node) {
    for (const auto& child : node.children) {
        auto* item = new QTreeWidgetItem(parent, {Q(child->text)});
        item->setIcon(0, Icon(PictureOf(child->image)));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
        QFont font = item->font(0);
        font.setBold(child->bold);
        item->setFont(0, font);
        items_.emplace_back(item, child.get());
        AddItems(item, *child);
        if (child->children.empty())
            item->setCheckState(0, child->checked ? Qt::Checked : Qt::Unchecked);
    }
}

TVDA4902PrintFormat TFormVDA4902PrintDlg::Format() const {
    if (formats_[0]->isChecked())
        return TVDA4902PrintFormat::pfA5;
    return formats_[1]->isChecked() ? TVDA4902PrintFormat::pfA4_1 : TVDA4902PrintFormat::pfA4_2;
}

void TFormVDA4902PrintDlg::ApplyChecks() {
    for (const auto& [item, node] : items_)
        node->checked = item->checkState(0) == Qt::Checked;
}

std::optional<TVDA4902PrintFormat> QtLabelPrintDialog::Execute(LabelChoice& tree, TVDA4902PrintFormat format,
                                                               bool kltCaptions) {
    TFormVDA4902PrintDlg dialog(tree, format, kltCaptions, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    dialog.ApplyChecks();
    return dialog.Format();
}

} // namespace qx5
