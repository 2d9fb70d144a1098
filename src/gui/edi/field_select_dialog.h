#pragma once

#include <QDialog>
#include <optional>
#include <string>

class QDialogButtonBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace qx5 {

class IDataModel;
struct Node;
class TDataMessage;

/// The field that a row of the dialog stands for.
struct TFieldName {
    std::string FieldName; ///< as the data model names it
    std::string LongName;

    bool operator==(const TFieldName&) const = default;
};

/// "Select field from message": the structure of a message as a tree of groups and fields, of which only a field can
/// be chosen, for example to filter the message lists by what that field holds.
class TEDIFieldSelectDlg final : public QDialog {
public:
    /// The caller keeps the message.
    explicit TEDIFieldSelectDlg(TDataMessage& dataMsg, QWidget* owner = nullptr);

    /// Shows the dialog modally; the chosen field, or none after Cancel.
    static std::optional<TFieldName> Execute(QWidget* owner, TDataMessage& dataMsg);

    /// The field after OK.
    const TFieldName& Chosen() const { return chosen_; }
    QTreeWidget& Tree() { return *tree_; }

private:
    void AddNode(QTreeWidgetItem* parent, Node* node);
    void AddFields(QTreeWidgetItem* parent, Node* node);
    void ChooseCurrent();

    IDataModel& model_;
    QTreeWidget* tree_;
    QDialogButtonBox* buttons_;
    TFieldName chosen_;
};

} // namespace qx5
