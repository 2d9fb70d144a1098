#pragma once

#include "edi/messages/labels/vda4902.h"

#include <QDialog>

class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qx5 {

class TPrnFrameQX5;

/// Where the operator picks the transport labels to print, their page format and the printer.
class TFormVDA4902PrintDlg final : public QDialog {
public:
    /// `kltCaptions` names the formats as for KLT labels.
    TFormVDA4902PrintDlg(LabelChoice& tree, TVDA4902PrintFormat format, bool kltCaptions, QWidget* parent = nullptr);

    TVDA4902PrintFormat Format() const;
    /// Takes the operator's checks into the tree.
    void ApplyChecks();

    QTreeWidget& Labels() { return *labels_; }
    TPrnFrameQX5& PrinterFrame() { return *printer_; }

private:
    void AddItems(QTreeWidgetItem* parent, LabelChoice& node);

    LabelChoice& tree_;
    QRadioButton* formats_[3];
    TPrnFrameQX5* printer_;
    QTreeWidget* labels_;
    std::vector<std::pair<QTreeWidgetItem*, LabelChoice*>> items_;
};

/// Shows `TFormVDA4902PrintDlg` modally for the transport label type.
class QtLabelPrintDialog final : public I4902PrintDialog {
public:
    std::optional<TVDA4902PrintFormat> Execute(LabelChoice& tree, TVDA4902PrintFormat format,
                                               bool kltCaptions) override;
};

} // namespace qx5
