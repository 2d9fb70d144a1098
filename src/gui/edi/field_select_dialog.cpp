#include "gui/edi/field_select_dialog.h"

#include "edi/model/data_message.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qx5 {
namespace {

constexpr int kFieldRole = Qt::UserRole + 1;

/// Groups, segments and composites only structure the tree; they are drawn greyed, as the rows that cannot be chosen.
QTreeWidgetItem* StructureRow(QTreeWidgetItem* parent, QTreeWidget* tree, const std::string& text) {
    auto* row = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    row->setText(0, Q(text));
    row->setIcon(0, Icon(Ico::structureGroup));
    row->setForeground(0, tree->palette().brush(QPalette::Disabled, QPalette::Text));
    return row;
}

std::optional<TFieldName> FieldOf(const QTreeWidgetItem* row) {
    if (!row || !row->data(0, kFieldRole).isValid())
        return std::nullopt;
    return TFieldName{.FieldName = row->data(0, kFieldRole).toString().toStdString(),
                      .LongName = row->text(0).toStdString()};
}

} // namespace

TEDIFieldSelectDlg::TEDIFieldSelectDlg(TDataMessage& dataMsg, QWidget* owner)
    : QDialog(owner), model_(dataMsg.DataModel()), tree_(new QTreeWidget),
      buttons_(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel)) {
    setWindowTitle(Q(TrEdi("Select field from message")));
    tree_->setObjectName("elvDataMessage");
    tree_->setHeaderHidden(true);
    tree_->setColumnCount(1);
    tree_->setUniformRowHeights(true);
    tree_->setStyleSheet("QTreeView::item { min-height: 20px; }");
    tree_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    if (Node* root = model_.GetRootNode())
        for (Node* child : model_.EnumChildNodes(root))
            AddNode(nullptr, child);

    QPushButton* ok = buttons_->button(QDialogButtonBox::Ok);
    ok->setEnabled(false);
    connect(tree_, &QTreeWidget::currentItemChanged, this,
            [ok](QTreeWidgetItem* current) { ok->setEnabled(FieldOf(current).has_value()); });
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] { ChooseCurrent(); });
    connect(buttons_, &QDialogButtonBox::accepted, this, [this] { ChooseCurrent(); });
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tree_);
    layout->addWidget(buttons_);
    resize(484, 441);
}

std::optional<TFieldName> TEDIFieldSelectDlg::Execute(QWidget* owner, TDataMessage& dataMsg) {
    TEDIFieldSelectDlg dialog(dataMsg, owner);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Chosen();
}

void TEDIFieldSelectDlg::AddNode(QTreeWidgetItem* parent, Node* node) {
    QTreeWidgetItem* row = StructureRow(parent, tree_, ToUtf8(model_.GetNodeShortName(node)));
    AddFields(row, node);
    for (Node* child : model_.EnumChildNodes(node))
        AddNode(row, child);
    row->setExpanded(true);
}

void TEDIFieldSelectDlg::AddFields(QTreeWidgetItem* parent, Node* node) {
    for (Node* field : model_.EnumFields(node)) {
        const std::string longName = ToUtf8(model_.GetNodeLongName(field));
        if (!model_.GetNodeIsField(field)) { // a composite
            QTreeWidgetItem* composite = StructureRow(parent, tree_, longName);
            AddFields(composite, field);
            composite->setExpanded(true);
            continue;
        }
        auto* row = new QTreeWidgetItem(parent);
        row->setText(0, Q(longName));
        row->setIcon(0, Icon(Ico::structureField));
        row->setData(0, kFieldRole, Q(ToUtf8(model_.GetFieldname(field))));
    }
}

void TEDIFieldSelectDlg::ChooseCurrent() {
    const std::optional<TFieldName> field = FieldOf(tree_->currentItem());
    if (!field)
        return;
    chosen_ = *field;
    accept();
}

} // namespace qx5
