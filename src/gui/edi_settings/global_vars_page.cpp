#include "gui/edi_settings/global_vars_page.h"

#include "common/dialogs/my_windows.h"
#include "common/settings/settings.h"
#include "foundation/text.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QHeaderView>
#include <QInputDialog>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace qx5 {
namespace {

constexpr std::string_view kGlobalVars = "System|GlobalVars";

std::string PathOf(const std::string& name) {
    return std::string(kGlobalVars) + "|" + name;
}

} // namespace

TfrOptScript::TfrOptScript() : grid_(new QTableWidget(0, 2, this)) {
    auto* layout = new QVBoxLayout(this);
    grid_->setObjectName("StringGrid1");
    grid_->horizontalHeader()->hide();
    grid_->verticalHeader()->hide();
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    layout->addWidget(grid_);
    add_ = new QAction(Icon(Ico::add), Q(Tr("Add global variable")), this);
    delete_ = new QAction(Icon(Ico::remove), Q(Tr("Delete global variable")), this);
    connect(add_, &QAction::triggered, this, &TfrOptScript::AskForVariable);
    connect(delete_, &QAction::triggered, this, &TfrOptScript::DeleteCurrent);
    connect(grid_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (loading_ || item->column() != 1)
            return;
        const std::string name = grid_->item(item->row(), 0)->text().toStdString();
        edited_[UpperCase(name)] = name;
        Changed();
    });
}

void TfrOptScript::BeforeShow(QToolBar& toolBar) {
    AddToolSeparator(toolBar);
    AddToolButton(toolBar, *add_);
    AddToolButton(toolBar, *delete_);
}

void TfrOptScript::Loaded() {
    loading_ = true;
    edited_.clear();
    deleted_.clear();
    NamedValues values = Settings().GetValues(kGlobalVars);
    std::ranges::sort(values, [](const auto& a, const auto& b) { return CompareText(a.first, b.first) < 0; });
    grid_->setRowCount(0);
    for (const auto& [name, value] : values) {
        const int row = grid_->rowCount();
        grid_->insertRow(row);
        auto* nameItem = new QTableWidgetItem(Q(name));
        nameItem->setFlags(nameItem->flags() & ~Qt::ItemIsEditable);
        grid_->setItem(row, 0, nameItem);
        grid_->setItem(row, 1, new QTableWidgetItem(Q(value.AsString())));
    }
    loading_ = false;
}

void TfrOptScript::Saved() {
    std::vector<SettingChange> changes;
    for (const auto& [key, name] : edited_)
        if (const int row = RowOf(name); row >= 0)
            changes.push_back({PathOf(name), grid_->item(row, 1)->text().toStdString()});
    Settings().Write(std::move(changes));
    for (const std::string& name : deleted_)
        Settings().DeleteSetting(PathOf(name));
    edited_.clear();
    deleted_.clear();
}

int TfrOptScript::RowOf(const std::string& name) const {
    for (int row = 0; row < grid_->rowCount(); ++row)
        if (SameText(grid_->item(row, 0)->text().toStdString(), name))
            return row;
    return -1;
}

bool TfrOptScript::AddVariable(const std::string& typed, VariableType type) {
    const std::string name = Trim(typed);
    if (name.empty())
        return false;
    if (RowOf(name) >= 0) {
        MyWin().ShowError(Format(Tr("A variable named \"%s\" already exists!"), name));
        return false;
    }
    // The name is a key of the settings file, where these would end it.
    if (name.find_first_of("|=") != std::string::npos) {
        MyWin().ShowError(Tr("A variable name must not contain \"|\" or \"=\"."));
        return false;
    }
    loading_ = true;
    const int row = grid_->rowCount();
    grid_->insertRow(row);
    auto* nameItem = new QTableWidgetItem(Q(name));
    nameItem->setFlags(nameItem->flags() & ~Qt::ItemIsEditable);
    grid_->setItem(row, 0, nameItem);
    grid_->setItem(row, 1, new QTableWidgetItem(type == VariableType::text ? QString() : QString("0")));
    loading_ = false;
    edited_[UpperCase(name)] = name;
    std::erase_if(deleted_, [&](const std::string& gone) { return SameText(gone, name); });
    Changed();
    return true;
}

void TfrOptScript::DeleteCurrent() {
    const int row = grid_->currentRow();
    if (row < 0 || !grid_->item(row, 0))
        return;
    const std::string name = grid_->item(row, 0)->text().toStdString();
    if (name.empty() || !MyWin().Confirm(Format(Tr("Really delete variable \"%s\"?"), name)))
        return;
    grid_->removeRow(row);
    edited_.erase(UpperCase(name));
    deleted_.push_back(name);
    Changed();
}

void TfrOptScript::AskForVariable() {
    const std::optional<int> type =
        MyWin().QueryOptions({Tr("New global variable"),
                              Tr("Please select the type for the new global variable."),
                              {},
                              {TModalResult::mrCancel}},
                             {{Tr("Integer / Boolean"), {}, 0}, {Tr("Float"), {}, 1}, {Tr("String"), {}, 2}});
    if (!type)
        return;
    bool ok = false;
    const QString name = QInputDialog::getText(this, Q(Tr("Enter variable name")),
                                               Q(Tr("Enter a name for the new variable.")), QLineEdit::Normal, {}, &ok);
    if (ok)
        AddVariable(name.toStdString(), static_cast<VariableType>(*type));
}

namespace {

OptionSheet GlobalVarsSheet(std::string id, std::string parent) {
    return {.id = std::move(id),
            .parentId = std::move(parent),
            .caption = [] { return Tr("Script global variables"); },
            .treeCaption = [] { return Tr("Global variables"); },
            .createFrame = [] { return std::make_unique<TfrOptScript>(); }};
}

} // namespace

OptionSheet EdiGlobalVarsOptionSheet() {
    return GlobalVarsSheet("EDIGLOBVARS", "EDI");
}

OptionSheet EpsGlobalVarsOptionSheet() {
    return GlobalVarsSheet("EPSGLOBVARS", "EPS");
}

} // namespace qx5
