/*
 * Lists the auto-increment counters of a rule's mapping and writes back those that were edited.
 * SetAllIncrements runs the whole sequence: Load finds the fields and reads their values, the
 * dialog lets the operator change them through SetValue, and Store writes them after OK. Row
 * numbers tie the list to counters_, so both must keep the same order. The global lock is held
 * only while settings are read or written, not while the dialog is open.
 */
#include "gui/edi_settings/auto_increments_dialog.h"

#include "common/dialogs/my_windows.h"
#include "common/global_lock.h"
#include "common/settings/settings.h"
#include "edi/model/data_message.h"
#include "edi/model/definition_files.h"
#include "edi/model/node_source.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "gui/edi_settings/edifact_version_dialog.h"
#include "gui/widgets/ok_cancel_buttons.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QHeaderView>
#include <QInputDialog>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qx5 {
namespace {

/// The counter's path, as the conversion engine builds it from the conversion file's name.
std::string CounterPath(const TAutoRule& rule, std::string_view field) {
    // The partner is the rule's target for an import and its source otherwise. It is part of the
    // path, so the same mapping counts separately for each partner.
    const std::string partner =
        rule.GetRuleType() == TAutoRuleType::arEDIImport ? rule.targetKeyCode : rule.sourceKeyCode;
    return TSettingsManager::BuildPath({"Increments", Path(rule.convRule).filename().string(), partner, field}, true);
}

} // namespace

TDlg_SetAutoIncr::TDlg_SetAutoIncr(QWidget* parent) : QDialog(parent), list_(new QTreeWidget(this)) {
    setWindowTitle(Q(Tr("Auto increment values")));
    auto* layout = new QVBoxLayout(this);
    list_->setObjectName("LV_Increments");
    list_->setRootIsDecorated(false);
    list_->setHeaderLabels({Q(Tr("Field")), Q(Tr("Value"))});
    list_->header()->setStretchLastSection(false);
    list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    list_->header()->resizeSection(1, 100);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Editing in place is off: a new value has to pass through SetValue, which parses it and marks
    // the counter as edited.
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { DblClickList(); });
    layout->addWidget(list_);
    AddOkCancel(*this, *layout);
    resize(420, 320);
}

void TDlg_SetAutoIncr::SetAllIncrements(const TAutoRule& rule) {
    const TAutoRuleType type = rule.GetRuleType();
    if (type != TAutoRuleType::arEDIImport && type != TAutoRuleType::arEDIExport)
        return;
    // Load has already told the operator when there is nothing to edit, so a false result just
    // ends here.
    if (Load(rule) && exec() == QDialog::Accepted)
        Store();
}

bool TDlg_SetAutoIncr::Load(const TAutoRule& rule) {
    list_->clear();
    counters_.clear();
    // A mapping whose EDIFACT structure has no envelope of its own is read in the syntax version that the operator
    // names.
    const TDataMessage mapping = CreateDataMsg(DefinitionPath("$MSGS$\\" + rule.convRule),
                                               {.queryEDIFACTVersion = [this] { return QueryEDIFACTVersion(this); }});
    // The reference points into mapping, which therefore has to live until the fields are
    // collected; their names are copied out as strings.
    IDataModel& model = mapping.DataModel();
    std::vector<std::pair<std::string, std::string>> fields; // short and full name
    ForEachFieldBelow(model, model.GetRootNode(), [&](Node* field) {
        // Fields without a source are skipped, as are those filled in some other way.
        const TNodeSource* source = model.GetNodeSource(field);
        if (source && source->GetSourceType() == TNodeSourceType::nsAutoFillIncr)
            fields.emplace_back(ToUtf8(model.GetNodeShortName(field)), ToUtf8(model.GetFieldname(field)));
    });
    if (fields.empty()) {
        MyWin().ShowMessage(
            Format(Tr("Nothing to edit. Conversion \"%s\" contains no auto increments."), rule.convRule));
        return false;
    }
    {
        // The mapping was read before this point, possibly with a question to the operator, so
        // that the lock is not held during it.
        const std::lock_guard lock(SafeGlobalResources());
        for (const auto& [shortName, fullName] : fields) {
            const std::string path = CounterPath(rule, fullName);
            // The 64-bit zero is the default for a counter that has no stored value yet.
            counters_.push_back({path, Settings().GetGlobalDef(path, std::int64_t{0})});
        }
    }
    // Row i belongs to counters_[i]. SetValue depends on this, so the list must not be sorted.
    for (std::size_t i = 0; i < fields.size(); ++i)
        new QTreeWidgetItem(list_, {Q(fields[i].first), QString::number(counters_[i].value)});
    return true;
}

// An answer of " 12 " is trimmed and taken as 12, while an empty one leaves the row as it was. The
// sign of the row is tested before the cast, which would turn -1 into a huge index.
void TDlg_SetAutoIncr::SetValue(int row, std::string_view answer) {
    const std::optional<std::int64_t> value = TryStrToInt64(Trim(answer));
    if (!value || row < 0 || static_cast<std::size_t>(row) >= counters_.size())
        return;
    counters_[row].value = *value;
    counters_[row].edited = true;
    list_->topLevelItem(row)->setText(1, QString::number(*value));
}

void TDlg_SetAutoIncr::Store() {
    std::vector<SettingChange> changes;
    // With 40 read on opening and 43 reached by conversions since, an unedited row writes nothing
    // and 43 stands. An edited row overwrites whatever is stored.
    for (const Counter& counter : counters_)
        if (counter.edited)
            changes.push_back({counter.path, counter.value});
    const std::lock_guard lock(SafeGlobalResources());
    Settings().Write(std::move(changes));
}

void TDlg_SetAutoIncr::DblClickList() {
    QTreeWidgetItem* item = list_->currentItem();
    if (!item)
        return;
    bool ok = false;
    // The ok flag tells Cancel apart from an empty answer, since both can return an empty text.
    const QString answer = QInputDialog::getText(this, item->text(0), {}, QLineEdit::Normal, item->text(1), &ok);
    if (ok)
        SetValue(list_->indexOfTopLevelItem(item), answer.toStdString());
}

} // namespace qx5
