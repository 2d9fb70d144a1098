#include "gui/partners/partner_manager.h"

#include "common/dialogs/my_windows.h"
#include "common/oplog/sys_watch.h"
#include "common/partners/partners.h"
#include "foundation/text.h"
#include "gui/jobs/job_list_frame.h"
#include "gui/partner_edit/partner_edit_dialog.h"
#include "gui/partners/oftp_partner_form.h"
#include "gui/partners/partner_manager_rules.h"
#include "gui/widgets/qt_text.h"
#include "jobs/list/job_list.h"
#include "partners/oftp_partner_base.h"
#include "partners/oftp_partner_edit.h"
#include "partners/ssid_groups.h"
#include "platform/format.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qx5 {
namespace {

enum DetailPage { kNoPartner, kPartnerDetails, kGroupDetails };

/// The height of the details below the list, as the page first shows, in manual mode too: the list takes the rest.
constexpr int kDetailsHeight = 256;

/// What a disabled partner's texts are drawn in.
QColor DisabledTextColour() {
    return QApplication::palette().color(QPalette::Disabled, QPalette::Text);
}

/// A read-only grid or text in the colour of the page, not of an edit.
void PaintAsPage(QWidget& widget) {
    QPalette colours = widget.palette();
    colours.setColor(QPalette::Base, colours.color(QPalette::Window));
    widget.setPalette(colours);
}

} // namespace

TfrAdressManager::TfrAdressManager(QWidget* parent)
    : QWidget(parent), view_(new TreeListView(model_)), pnlDetailsCaption_(new QLabel(Q(Tr("Partner details")))),
      pctrlPartnerDetails_(new QStackedWidget), lblDirIncoming_(new QLabel("-")), lblDirOutgoing_(new QLabel("-")),
      strgrDetails_(new QTableWidget(0, 2)), memoNotes_(new QPlainTextEdit), lblFirstPartnerValue_(new QLabel),
      lblNumOfDisabeldPartnersValue_(new QLabel), lblSSIDsValue_(new QLabel), lblDifferentConTypesValue_(new QLabel),
      lblNumOfPartnersValue_(new QLabel), popupMenu1_(new QMenu(this)),
      sendMenu_(new QMenu(Q(Tr("Send contact data or certificate")), this)),
      actEdit_(new QAction(Icon(Ico::partner), Q(Tr("Edit partner")), this)),
      actRemove_(new QAction(Icon(Ico::remove), Q(Tr("Delete partner")), this)),
      actAdd_(new QAction(Icon(Ico::add), Q(Tr("Add partner")), this)),
      actCopy_(new QAction(Icon(Ico::copy), Q(Tr("Copy partner")), this)),
      actAddPartnerGroup_(new QAction(Icon(Ico::partners), Q(Tr("Add SSID group")), this)),
      actSendTestFileToSelected_(new QAction(Q(Tr("Send a test file to selected partner")), this)),
      actSendPDXToSelected_(new QAction(Q(Tr("Send PDX data to this partner (PDX)")), this)),
      actCertJob_(new QAction(Q(Tr("Send or request certificates")), this)),
      actCertDeliverToSelected_(new QAction(Q(Tr("Send own certificates to this partner (ACX)")), this)),
      actCertRequestFromSelected_(new QAction(Q(Tr("Request certificates from this partner (ACX)")), this)) {
    UseOwnDialogs();
    BuildList();
    BuildActions();
    BuildMenus();
    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(view_);
    splitter->addWidget(BuildDetails());
    splitter->setStretchFactor(0, 1);
    splitter->setSizes({360, kDetailsHeight});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
}

void TfrAdressManager::UseOwnDialogs() {
    inputQuery = [this](const std::string& title, const std::string& prompt,
                        const std::string& value) -> std::optional<std::string> {
        bool ok = false;
        const QString text = QInputDialog::getText(this, Q(title), Q(prompt), QLineEdit::Normal, Q(value), &ok);
        return ok ? std::optional(text.toStdString()) : std::nullopt;
    };
    runPartnerForm = [](TfmAdressEdit& form) { return form.exec(); };
    askCopyType = [](TPartnerType current) -> std::optional<TPartnerType> {
        const std::optional<int> chosen =
            MyWin().QueryOptions({.title = Tr("Change connection type?"),
                                  .text = Tr("Do you want to use another connection type for the copy of the partner?"),
                                  .buttons = {TModalResult::mrCancel},
                                  .type = TMsgDlgType::mtConfirmation},
                                 PartnerManagerRules::CopyTypeOptions(current));
        return chosen ? std::optional(static_cast<TPartnerType>(*chosen)) : std::nullopt;
    };
}

void TfrAdressManager::BuildList() {
    model_.SetFirstHeader(Tr("Partner"));
    model_.SetHeaders({Tr("Type"), Tr("Features")});
    view_->setRootIsDecorated(false);
    view_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    view_->header()->resizeSection(1, 100);
    view_->header()->resizeSection(2, 100);
    view_->header()->setStretchLastSection(false);
    view_->header()->setSectionsClickable(true);
    view_->header()->setSortIndicatorShown(true);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    view_->viewport()->installEventFilter(this);
    connect(view_->header(), &QHeaderView::sectionClicked, this, [this](int column) { SortByColumn(column); });
    connect(view_, &QAbstractItemView::doubleClicked, this, [this] { Edit(false); });
    connect(view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const TreeRow* row = SelectedRow();
        const ManagedPartnerRow* partner = row ? row->Data<ManagedPartnerRow>() : nullptr;
        sendMenu_->setEnabled(partner && partner->info.features.contains(TPartnerFeature::pfAutoCert));
        popupMenu1_->exec(view_->viewport()->mapToGlobal(at));
    });
}

void TfrAdressManager::BuildActions() {
    actEdit_->setToolTip(Q(Tr("Edit the selected partner")));
    actRemove_->setToolTip(Q(Tr("Delete the selected partner")));
    actAdd_->setToolTip(Q(Tr("Add a new partner")));
    actCopy_->setToolTip(Q(Tr("Create a copy of the selected partner")));
    actAddPartnerGroup_->setToolTip(Q(Tr("Add SSID group")));
    actCertJob_->setToolTip(Q(Tr("Send or request certificates")));
    actAdd_->setVisible(static_cast<bool>(PartnerWizard().execute));
    actSendTestFileToSelected_->setVisible(static_cast<bool>(JobWizards().executeSendTestFile));
    // The general certificate job is reached from the job list; on this page it stays hidden.
    actCertJob_->setVisible(false);
    const std::pair<QAction*, std::function<void()>> commands[] = {
        {actAdd_, [this] { Add(); }},
        {actEdit_, [this] { Edit(false); }},
        {actCopy_, [this] { Edit(true); }},
        {actRemove_, [this] { Remove(); }},
        {actAddPartnerGroup_, [this] { AddPartnerGroup(); }},
        {actSendTestFileToSelected_, [this] { SendTestFile(); }},
        {actSendPDXToSelected_, [this] { SendPDX(); }},
        {actCertDeliverToSelected_, [this] { CertJob(JobWizards().executeCertDeliver); }},
        {actCertRequestFromSelected_, [this] { CertJob(JobWizards().executeCertRequest); }},
        {actCertJob_,
         [this] {
             if (!JobWizards().executeCertJob)
                 return;
             if (JobPtr job = JobWizards().executeCertJob(this))
                 JobList().InsertJob(std::move(job));
         }},
    };
    for (const auto& [action, command] : commands)
        connect(action, &QAction::triggered, this, command);
}

void TfrAdressManager::BuildMenus() {
    sendMenu_->addAction(actSendPDXToSelected_);
    sendMenu_->addAction(actCertDeliverToSelected_);
    sendMenu_->addAction(actCertRequestFromSelected_);
    popupMenu1_->addAction(actAdd_);
    popupMenu1_->addAction(actAddPartnerGroup_);
    popupMenu1_->addSeparator();
    popupMenu1_->addAction(actEdit_);
    popupMenu1_->addAction(actCopy_);
    popupMenu1_->addSeparator();
    popupMenu1_->addAction(actSendTestFileToSelected_);
    popupMenu1_->addMenu(sendMenu_);
    popupMenu1_->addSeparator();
    popupMenu1_->addAction(actRemove_);
}

QWidget* TfrAdressManager::BuildDetails() {
    auto* noPartner = fixedTexts_.Label(TrNoop("<No partner selected>"));
    noPartner->setAlignment(Qt::AlignCenter);
    pctrlPartnerDetails_->addWidget(noPartner);
    pctrlPartnerDetails_->addWidget(BuildPartnerDetails());
    pctrlPartnerDetails_->addWidget(BuildGroupDetails());
    QFont bold = pnlDetailsCaption_->font();
    bold.setBold(true);
    pnlDetailsCaption_->setFont(bold);
    pnlDetailsCaption_->setTextFormat(Qt::PlainText);
    pnlDetailsCaption_->setStyleSheet("QLabel { background: #d8e6f5; color: #1f3b5a; padding: 4px; }");
    auto* details = new QWidget;
    auto* layout = new QVBoxLayout(details);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pnlDetailsCaption_);
    layout->addWidget(pctrlPartnerDetails_, 1);
    return details;
}

QWidget* TfrAdressManager::BuildPartnerDetails() {
    auto* directories = fixedTexts_.Group(TrNoop("Directories"));
    auto* dirGrid = new QGridLayout(directories);
    dirGrid->addWidget(fixedTexts_.Label(TrNoop("Incoming")), 0, 0);
    dirGrid->addWidget(lblDirIncoming_, 0, 1);
    dirGrid->addWidget(fixedTexts_.Label(TrNoop("Outgoing")), 1, 0);
    dirGrid->addWidget(lblDirOutgoing_, 1, 1);
    dirGrid->setColumnStretch(1, 1);
    for (QLabel* label : {lblDirIncoming_, lblDirOutgoing_})
        label->setTextFormat(Qt::PlainText);
    auto* details = fixedTexts_.Group(TrNoop("Details"));
    BuildDetailsGrid();
    auto* detailsGroupLayout = new QVBoxLayout(details);
    detailsGroupLayout->addWidget(strgrDetails_);
    detailsGroupLayout->addStretch();
    auto* notes = fixedTexts_.Group(TrNoop("Notes"));
    memoNotes_->setReadOnly(true);
    memoNotes_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memoNotes_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    PaintAsPage(*memoNotes_);
    (new QVBoxLayout(notes))->addWidget(memoNotes_);
    auto* page = new QWidget;
    auto* layout = new QGridLayout(page);
    layout->addWidget(directories, 0, 0);
    layout->addWidget(details, 1, 0);
    layout->addWidget(notes, 0, 1, 2, 1);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(1, 1);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setVerticalSpacing(4);
    auto* scroll = new QScrollArea;
    scroll->setWidget(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    return scroll;
}

void TfrAdressManager::BuildDetailsGrid() {
    strgrDetails_->horizontalHeader()->hide();
    strgrDetails_->verticalHeader()->hide();
    strgrDetails_->setShowGrid(false);
    strgrDetails_->setFocusPolicy(Qt::NoFocus);
    strgrDetails_->setSelectionMode(QAbstractItemView::NoSelection);
    strgrDetails_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    strgrDetails_->horizontalHeader()->setStretchLastSection(true);
    strgrDetails_->horizontalHeader()->setMinimumSectionSize(100);
    // The grid is as high as its rows: the page scrolls, never the grid.
    strgrDetails_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strgrDetails_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strgrDetails_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    strgrDetails_->verticalHeader()->setDefaultSectionSize(strgrDetails_->fontMetrics().height() + 4);
    strgrDetails_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    strgrDetails_->setFrameShape(QFrame::NoFrame);
    PaintAsPage(*strgrDetails_);
}

QWidget* TfrAdressManager::BuildGroupDetails() {
    auto* summary = fixedTexts_.Group(TrNoop("Summary"));
    auto* grid = new QGridLayout(summary);
    const std::pair<const char*, QLabel*> rows[] = {
        {TrNoop("Main partner account:"), lblFirstPartnerValue_},
        {TrNoop("Number of disabled partners:"), lblNumOfDisabeldPartnersValue_},
        {TrNoop("Contains different SSIDs:"), lblSSIDsValue_},
        {TrNoop("Contains different connection types:"), lblDifferentConTypesValue_},
        {TrNoop("Number of partners:"), lblNumOfPartnersValue_}};
    int row = 0;
    for (const auto& [caption, value] : rows) {
        grid->addWidget(fixedTexts_.Label(caption), row, 0);
        grid->addWidget(value, row++, 1);
        value->setTextFormat(Qt::PlainText);
    }
    grid->setColumnStretch(1, 1);
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(summary);
    layout->addStretch();
    return page;
}

TfrAdressManager::~TfrAdressManager() = default;

std::vector<QAction*> TfrAdressManager::ToolActions() const {
    return {actEdit_, actRemove_, actAdd_, actCopy_, actAddPartnerGroup_, actCertJob_};
}

bool TfrAdressManager::IsDisabledHeader(const TreeRow& row) const {
    const RowRef header = disabledGroup_.lock();
    return header && header.get() == &row;
}

std::function<bool(const TreeRow&, const TreeRow&)> TfrAdressManager::ListOrder() const {
    return [this](const TreeRow& a, const TreeRow& b) {
        // The disabled header stands last whichever way the list is sorted.
        if (IsDisabledHeader(a) || IsDisabledHeader(b))
            return IsDisabledHeader(b) && !IsDisabledHeader(a);
        const int column = rules_.SortColumn();
        const auto text = [&](const TreeRow& row) {
            return column == 0 ? row.Content().caption : row.Content().texts[static_cast<std::size_t>(column - 1)];
        };
        return rules_.Before(text(a), text(b));
    };
}

void TfrAdressManager::InitFrame() {
    model_.SetOrder(model_.Root(), ListOrder());
    view_->header()->setSortIndicator(0, Qt::AscendingOrder);
    DoUpdateList();
    connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { SelectionChanged(); });
    hook_ = SysWatch().RegisterHookHandle("*", {TSWMessageType::smtEvent}, [this](const TSWMessageData& message) {
        if (message.msgText == "UpdatePartnerList")
            DoUpdateList();
    });
}

void TfrAdressManager::Retranslate() {
    model_.SetFirstHeader(Tr("Partner"));
    model_.SetHeaders({Tr("Type"), Tr("Features")});
    const std::pair<QAction*, const char*> captions[] = {
        {actAdd_, TrNoop("Add partner")},
        {actCopy_, TrNoop("Copy partner")},
        {actAddPartnerGroup_, TrNoop("Add SSID group")},
        {actCertJob_, TrNoop("Send or request certificates")},
        {actSendPDXToSelected_, TrNoop("Send PDX data to this partner (PDX)")},
        {actSendTestFileToSelected_, TrNoop("Send a test file to selected partner")},
        {actCertRequestFromSelected_, TrNoop("Request certificates from this partner (ACX)")},
        {actCertDeliverToSelected_, TrNoop("Send own certificates to this partner (ACX)")}};
    for (const auto& [action, caption] : captions)
        action->setText(Q(Tr(caption)));
    sendMenu_->setTitle(Q(Tr("Send contact data or certificate")));
    fixedTexts_.Retranslate();
    UpdateDisabledGroupCaption(false);
    UpdateDetails(); // the captions that follow the selection
}

TreeRow* TfrAdressManager::FindGroup(std::string_view groupKey) const {
    for (const RowRef& row : const_cast<TreeListModel&>(model_).Root().Children())
        if (const ManagedGroupRow* group = row->Data<ManagedGroupRow>(); group && group->key == groupKey)
            return row.get();
    return nullptr;
}

TreeRow* TfrAdressManager::FindPartner(std::string_view keyCode) const {
    const std::function<TreeRow*(const TreeRow&)> walk = [&](const TreeRow& parent) -> TreeRow* {
        for (const RowRef& row : parent.Children()) {
            if (const ManagedPartnerRow* partner = row->Data<ManagedPartnerRow>();
                partner && partner->info.keyCode == keyCode)
                return row.get();
            if (TreeRow* found = walk(*row))
                return found;
        }
        return nullptr;
    };
    return walk(const_cast<TreeListModel&>(model_).Root());
}

void TfrAdressManager::DoUpdateList() {
    const std::string selected = SelectedKey();
    model_.BeginUpdate();
    model_.SetSortingBlocked(true);
    model_.RemoveChildren(model_.Root());
    disabledGroup_.reset();
    hiddenGroups_.clear();
    const std::vector<std::string> keys = Partners().GetGroupKeys();
    for (const std::string& key : keys) {
        RowRef group = model_.Add(model_.Root(), {.caption = Partners().KeyCodeToName(key),
                                                  .image = Ico::partners,
                                                  .data = std::make_shared<ManagedGroupRow>(key)});
        model_.SetOrder(*group, ListOrder());
        model_.SetExpanded(*group, true);
    }
    filling_ = true;
    Partners().ForEachPartnerRecord([&](const TPartnerDB& record) {
        RowRef row = model_.Add(model_.Root(), {.caption = record.GetName()});
        UpdateItem(*row, record, false);
    });
    filling_ = false;
    UpdateDisabledGroupCaption(false);
    for (const std::string& key : keys)
        HideInactiveGroups(key);
    model_.SetSortingBlocked(false);
    model_.SortAll();
    model_.EndUpdate();
    view_->expandAll();
    ApplyHidden();
    if (!selected.empty())
        SelectKey(selected);
    UpdateDetails();
}

void TfrAdressManager::UpdateItem(TreeRow& row, const TPartnerDB& partner, bool select) {
    const TPartnerInfo info = partner.GetPartnerInfo();
    model_.Update(row, [&](RowContent& content) {
        content.caption = PartnerManagerRules::Caption(partner);
        content.texts = {PartnerTypeToString(info.typ), PartnerFeaturesToString(info.features)};
        content.image = Ico::partner;
        content.data = std::make_shared<ManagedPartnerRow>(info);
        content.text = {};
        content.foreground = info.enabled ? std::nullopt : std::optional(DisabledTextColour());
    });
    TreeRow* target = &model_.Root();
    if (!info.enabled) {
        RowRef header = disabledGroup_.lock();
        if (!header) {
            header =
                model_.Add(model_.Root(), {.caption = {}, .span = RowContent::kColumns, .painter = RowPainter::header});
            disabledGroup_ = header;
            model_.SetOrder(*header, ListOrder());
            model_.SetExpanded(*header, true);
        }
        target = header.get();
    } else if (!info.group.empty()) {
        if (TreeRow* group = FindGroup(info.group))
            target = group;
    }
    if (row.Parent() != target)
        model_.Move(row, *target);
    if (filling_)
        return; // the list is sorted and its groups hidden once it is full
    UpdateDisabledGroupCaption(true);
    HideInactiveGroups(info.group);
    if (select) {
        if (target != &model_.Root())
            view_->Expand(*target);
        ApplyHidden();
        Select(row);
    }
}

void TfrAdressManager::UpdateDisabledGroupCaption(bool sort) {
    const RowRef header = disabledGroup_.lock();
    if (!header)
        return;
    if (header->Children().empty()) {
        model_.Remove(*header);
        return;
    }
    model_.Update(*header, [&](RowContent& content) {
        content.caption = Format(Tr("Disabled partners (%d)"), static_cast<int>(header->Children().size()));
    });
    if (sort)
        model_.Sort(model_.Root());
}

void TfrAdressManager::HideInactiveGroups(std::string_view groupKey) {
    if (groupKey.empty())
        return;
    if (PartnerManagerRules::HidesGroup(groupKey))
        hiddenGroups_.insert(std::string(groupKey));
    else
        hiddenGroups_.erase(std::string(groupKey));
    ApplyHidden();
}

void TfrAdressManager::ApplyHidden() {
    for (const RowRef& row : model_.Root().Children())
        if (const ManagedGroupRow* group = row->Data<ManagedGroupRow>())
            view_->setRowHidden(row->Index(), QModelIndex(), hiddenGroups_.contains(group->key));
}

void TfrAdressManager::SortByColumn(int column) {
    rules_.SortBy(column);
    view_->header()->setSortIndicator(column, rules_.Descending() ? Qt::DescendingOrder : Qt::AscendingOrder);
    const std::string selected = SelectedKey();
    model_.SortAll();
    ApplyHidden();
    if (!selected.empty())
        SelectKey(selected);
}

TreeRow* TfrAdressManager::SelectedRow() const {
    return model_.RowAt(view_->currentIndex());
}

void TfrAdressManager::Select(const TreeRow& row) {
    view_->setCurrentIndex(model_.IndexOf(row));
    view_->scrollTo(model_.IndexOf(row));
}

void TfrAdressManager::SelectKey(const std::string& key) {
    if (TreeRow* row = FindPartner(key))
        Select(*row);
    else if (TreeRow* group = FindGroup(key))
        Select(*group);
}

std::string TfrAdressManager::SelectedKey() const {
    const TreeRow* row = SelectedRow();
    if (!row)
        return {};
    if (const ManagedPartnerRow* partner = row->Data<ManagedPartnerRow>())
        return partner->info.keyCode;
    if (const ManagedGroupRow* group = row->Data<ManagedGroupRow>())
        return group->key;
    return {};
}

bool TfrAdressManager::SelectedIsGroup() const {
    const TreeRow* row = SelectedRow();
    return row && row->Data<ManagedGroupRow>();
}

void TfrAdressManager::SelectionChanged() {
    UpdateDetails();
}

void TfrAdressManager::UpdateDetails() {
    const TreeRow* row = SelectedRow();
    const ManagedPartnerRow* partner = row ? row->Data<ManagedPartnerRow>() : nullptr;
    const ManagedGroupRow* group = row ? row->Data<ManagedGroupRow>() : nullptr;
    const PartnerActionStates states = PartnerManagerRules::ActionStates(partner ? &partner->info : nullptr, group);
    actCopy_->setEnabled(states.copyEnabled);
    actAdd_->setVisible(static_cast<bool>(PartnerWizard().execute));
    actSendTestFileToSelected_->setVisible(static_cast<bool>(JobWizards().executeSendTestFile));
    actSendTestFileToSelected_->setEnabled(states.sendTestEnabled);
    const std::pair<QAction*, bool> sends[] = {
        {actSendPDXToSelected_, static_cast<bool>(JobWizards().executePDXJob)},
        {actCertDeliverToSelected_, static_cast<bool>(JobWizards().executeCertDeliver)},
        {actCertRequestFromSelected_, static_cast<bool>(JobWizards().executeCertRequest)}};
    bool anySend = false;
    for (const auto& [action, available] : sends) {
        action->setVisible(available);
        action->setEnabled(states.sendsEnabled);
        anySend = anySend || available;
    }
    sendMenu_->menuAction()->setVisible(anySend);
    actEdit_->setEnabled(states.editEnabled);
    actRemove_->setEnabled(states.removeEnabled);
    actEdit_->setText(Q(states.editCaption));
    actRemove_->setText(Q(states.removeCaption));
    actRemove_->setToolTip(Q(states.removeHint));
    if (partner) {
        ShowPartnerDetails(partner->info);
        return;
    }
    if (group) {
        ShowGroupDetails(group->key);
        return;
    }
    pctrlPartnerDetails_->setCurrentIndex(kNoPartner);
    pnlDetailsCaption_->setText(Q(Tr("Partner details")));
    memoNotes_->clear();
    lblDirIncoming_->setText("-");
    lblDirOutgoing_->setText("-");
    strgrDetails_->setRowCount(0);
}

void TfrAdressManager::ShowPartnerDetails(const TPartnerInfo& info) {
    const std::unique_ptr<TPartnerDB> record = Partners().CreatePartnerInstance(info.keyCode);
    if (!record)
        return;
    pctrlPartnerDetails_->setCurrentIndex(kPartnerDetails);
    pnlDetailsCaption_->setText(Q(Format(Tr("Partner details: %s"), record->GetName())));
    memoNotes_->setPlainText(Q(JoinStrings(record->GetNotes(), std::string_view("\n"))));
    lblDirIncoming_->setText(Q(record->GetDirIncoming()));
    lblDirOutgoing_->setText(Q(record->GetDirOutgoing()));
    const std::vector<PartnerDetail> details = record->GetPartnerDisplayDetails();
    strgrDetails_->setRowCount(static_cast<int>(details.size()));
    for (std::size_t i = 0; i < details.size(); ++i) {
        strgrDetails_->setItem(static_cast<int>(i), 0, new QTableWidgetItem(Q(details[i].label)));
        strgrDetails_->setItem(static_cast<int>(i), 1, new QTableWidgetItem(Q(details[i].value)));
    }
    strgrDetails_->resizeColumnToContents(0);
    strgrDetails_->horizontalHeader()->resizeSection(
        0, std::max(100, strgrDetails_->horizontalHeader()->sectionSize(0) + 10));
    const int rows = strgrDetails_->verticalHeader()->defaultSectionSize() * strgrDetails_->rowCount();
    strgrDetails_->setFixedHeight(rows + 2 * strgrDetails_->frameWidth());
}

void TfrAdressManager::ShowGroupDetails(const std::string& groupKey) {
    pctrlPartnerDetails_->setCurrentIndex(kGroupDetails);
    pnlDetailsCaption_->setText(Q(Format(Tr("SSID group details: %s"), Partners().KeyCodeToName(groupKey))));
    lblNumOfPartnersValue_->setText(QString::number(Partners().CountPartnerInGroup(groupKey)));
    lblNumOfDisabeldPartnersValue_->setText(QString::number(Partners().CountPartnerInGroup(groupKey, true)));
    const GroupVariety variety = CheckGroupSSIDConType(groupKey);
    const auto show = [](QLabel& label, int count) {
        label.setText(count > 1 ? QString::number(count) : Q(Tr("None")));
        label.setStyleSheet(count > 1 ? "color: red;" : "");
    };
    show(*lblSSIDsValue_, variety.ssids);
    show(*lblDifferentConTypesValue_, variety.partnerTypes);
    const std::string first = FindFirstPartnerOfGroup(groupKey);
    lblFirstPartnerValue_->setText(Q(first.empty() ? "-" : first));
}

bool TfrAdressManager::eventFilter(QObject* watched, QEvent* event) {
    if (watched != view_->viewport())
        return QWidget::eventFilter(watched, event);
    const auto* mouse = dynamic_cast<QMouseEvent*>(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const TreeRow* row = model_.RowAt(view_->indexAt(mouse->position().toPoint()));
        const ManagedPartnerRow* partner = row ? row->Data<ManagedPartnerRow>() : nullptr;
        DraggedItem = mouse->button() == Qt::LeftButton && partner ? partner->info.keyCode : std::string();
        dragStart_ = mouse->position().toPoint();
        dragging_ = false;
        break;
    }
    case QEvent::MouseMove:
        if (!DraggedItem.empty() && (mouse->position().toPoint() - dragStart_).manhattanLength() >= 5) {
            dragging_ = true;
            const TreeRow* row = model_.RowAt(view_->indexAt(mouse->position().toPoint()));
            view_->viewport()->setCursor(row && DropTarget(DraggedItem, *row) ? Qt::DragMoveCursor
                                                                              : Qt::ForbiddenCursor);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease: {
        const std::string dragged = std::exchange(DraggedItem, {});
        view_->viewport()->unsetCursor();
        if (!std::exchange(dragging_, false))
            break;
        const TreeRow* row = model_.RowAt(view_->indexAt(mouse->position().toPoint()));
        if (const std::optional<std::string> group = row ? DropTarget(dragged, *row) : std::nullopt)
            DropOnGroup(dragged, *group);
        return true;
    }
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrAdressManager::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        Edit(false);
    else if (event->key() == Qt::Key_Delete)
        Remove();
    else
        QWidget::keyPressEvent(event);
}

} // namespace qx5
