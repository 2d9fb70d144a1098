/*
 * Fills a tree with partner rows, optionally under group headers, and offers it as an embeddable
 * frame and inside a modal dialog. The host sets filters and check-box mode, then `InitFrame` sets
 * the sort order and `RefreshList` builds the rows. Ticks live in the row contents, while the
 * selection is copied to `selected_`, which the selection getters read. For single choice the
 * dialog ties its OK button to the frame's callbacks before the first fill.
 */
#include "gui/partner_widgets/partner_select.h"

#include "common/settings/settings.h"
#include "foundation/text.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <map>

namespace qx5 {
namespace {

/// A partner row owns its summary.
struct PartnerRow final : RowData {
    explicit PartnerRow(TPartnerInfo partner) : info(std::move(partner)) {}
    TPartnerInfo info;
};

// Collates by the user's locale and serves both levels: group headers under the root and partners
// under their header.
bool ByCaption(const TreeRow& a, const TreeRow& b) {
    return QString::localeAwareCompare(Q(a.Content().caption), Q(b.Content().caption)) < 0;
}

} // namespace

// `view_` is built on `model_`, so `model_` must stay declared before it in the class.
TfrPartnerSelect::TfrPartnerSelect(QWidget* parent)
    : QWidget(parent), caption_(new QLabel(Q(Tr("Partners")))), view_(new TreeListView(model_)),
      groupPartners_(new QAction(Q(Tr("Group partners")), this)) {
    caption_->setAutoFillBackground(true);
    caption_->setStyleSheet("QLabel { background: #d8e6f5; color: #1f3b5a; font-weight: bold; padding: 4px; }");
    model_.SetFirstHeader(Tr("Partner"));
    // Column 0 holds the caption; these two must keep the order of `texts` in `RefreshList`.
    model_.SetHeaders({Tr("Type"), Tr("Features")});
    view_->setRootIsDecorated(false);
    view_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    view_->header()->setSectionResizeMode(1, QHeaderView::Interactive);
    view_->header()->setSectionResizeMode(2, QHeaderView::Interactive);
    view_->header()->resizeSection(1, 100);
    view_->header()->resizeSection(2, 100);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    groupPartners_->setCheckable(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(caption_);
    layout->addWidget(view_, 1);

    connect(view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The tick is taken from the setting at each opening, since another list may have changed
        // it. `setChecked` does not emit `triggered`, so this does not flip the setting.
        groupPartners_->setChecked(Settings().Get(kGroupPartners));
        QMenu menu(this);
        menu.addAction(groupPartners_);
        // The position arrives in viewport coordinates, so it is the viewport that maps it, not
        // the view with its header.
        menu.exec(view_->viewport()->mapToGlobal(at));
    });
    // Flips the stored setting rather than reading the action's tick; the menu has just brought
    // both in line, so they agree afterwards.
    connect(groupPartners_, &QAction::triggered, this, [this] {
        Settings().Set(kGroupPartners, !Settings().Get(kGroupPartners));
        RefreshList();
    });
    // The selection model belongs to the view's present model. Giving the view another model would
    // replace it and lose this connection.
    connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { SelectionChanged(); });
    connect(view_, &QAbstractItemView::doubleClicked, this, [this] {
        if (onDblClickPartner)
            onDblClickPartner();
    });
}

TfrPartnerSelect::~TfrPartnerSelect() = default;

// The order on the root sorts the headers when grouped and the partners themselves when not.
void TfrPartnerSelect::InitFrame() {
    Settings().DefSetting(kGroupPartners);
    model_.SetOrder(model_.Root(), ByCaption);
    RefreshList();
}

// Ticks are not carried over: new rows start unticked, so a caller that needs them must call
// `SetChecked` afterwards. The final callback runs even if nothing was selected before, which lets
// a host set its initial state.
void TfrPartnerSelect::RefreshList() {
    model_.BeginUpdate();
    model_.RemoveChildren(model_.Root());
    // Cleared after the removal, so that nothing reported while the rows disappear stays behind as
    // the selection.
    selected_.reset();
    const bool grouped = Settings().Get(kGroupPartners);
    const std::vector<TMandant> ownIds = grouped ? MandantManager().GetItems() : std::vector<TMandant>();
    std::map<std::string, RowRef> headers;
    for (TPartnerInfo& partner : PickablePartners(partnerTypes_, partnerFeatures_)) {
        TreeRow* parent = &model_.Root();
        if (grouped) {
            const PartnerHeader header = PartnerHeaderOf(partner, ownIds);
            // A new key yields an empty reference, which makes the header on first use. Two
            // partners with the key "own:1" thus share one row, and no header is left without a
            // partner.
            RowRef& row = headers[header.key];
            if (!row) {
                row = model_.Add(
                    model_.Root(),
                    {.caption = header.caption, .span = RowContent::kColumns, .painter = RowPainter::header});
                model_.SetOrder(*row, ByCaption);
                model_.SetExpanded(*row, true);
            }
            parent = row.get();
        }
        RowContent content{.caption = partner.name,
                           .texts = {PartnerTypeToString(partner.typ), PartnerFeaturesToString(partner.features)},
                           .image = Ico::partner};
        // False shows an empty box; without a value the row has no box.
        if (checkBoxes_)
            content.checked = false;
        // Moves the partner away, so its header, name, type and features must have been read
        // before this.
        content.data = std::make_shared<PartnerRow>(std::move(partner));
        model_.Add(*parent, std::move(content));
    }
    model_.EndUpdate();
    view_->expandAll();
    if (onPartnerSelected)
        onPartnerSelected();
}

// Switching on keeps existing ticks and gives the other rows an empty box; switching off drops the
// ticks. Rows built later follow `checkBoxes_`.
void TfrPartnerSelect::SetCheckBoxes(bool on) {
    checkBoxes_ = on;
    ForEachPartnerRow([&](TreeRow& row) {
        model_.Update(row, [&](RowContent& content) {
            content.checked = on ? std::optional<bool>(content.checked.value_or(false)) : std::nullopt;
        });
    });
}

// Walks depth first in model order, so grouped and flat lists are handled alike. Headers carry no
// `PartnerRow` and are passed over, but their children are visited; visitors may therefore use the
// row's data without a null test. They must not add or remove rows during the walk.
void TfrPartnerSelect::ForEachPartnerRow(const std::function<void(TreeRow&)>& visit) const {
    const std::function<void(const TreeRow&)> walk = [&](const TreeRow& parent) {
        for (const RowRef& row : parent.Children()) {
            if (row->Data<PartnerRow>())
                visit(*row);
            walk(*row);
        }
    };
    walk(const_cast<TreeListModel&>(model_).Root());
}

// Works on the rows present now, so the list must be filled first. Key codes must match exactly,
// and unknown ones are ignored.
void TfrPartnerSelect::SetChecked(std::string_view keyCodes) {
    if (!checkBoxes_ || keyCodes.empty())
        return;
    const std::vector<std::string> wanted = ParseCommaText(std::string(keyCodes));
    ForEachPartnerRow([&](TreeRow& row) {
        const bool on = std::ranges::find(wanted, row.Data<PartnerRow>()->info.keyCode) != wanted.end();
        model_.Update(row, [&](RowContent& content) { content.checked = on; });
    });
}

std::string TfrPartnerSelect::GetCheckedKeyCodes() const {
    std::vector<std::string> keyCodes;
    ForEachPartnerRow([&](TreeRow& row) {
        if (row.Content().checked.value_or(false))
            keyCodes.push_back(row.Data<PartnerRow>()->info.keyCode);
    });
    return checkBoxes_ ? ToCommaText(keyCodes) : std::string();
}

std::string TfrPartnerSelect::GetCheckedNames() const {
    std::vector<std::string> names;
    ForEachPartnerRow([&](TreeRow& row) {
        if (row.Content().checked.value_or(false))
            names.push_back(row.Data<PartnerRow>()->info.name);
    });
    return checkBoxes_ ? ToCommaText(names) : std::string();
}

// An unknown key code leaves the selection as it is. A new current row reaches `selected_` through
// `SelectionChanged`, which also informs the host.
void TfrPartnerSelect::SetSelected(std::string_view keyCode) {
    TreeRow* found = nullptr;
    ForEachPartnerRow([&](TreeRow& row) {
        if (!found && row.Data<PartnerRow>()->info.keyCode == keyCode)
            found = &row;
    });
    if (found)
        view_->setCurrentIndex(model_.IndexOf(*found));
}

std::string TfrPartnerSelect::GetSelectedKeyCode() const {
    return selected_ ? selected_->keyCode : std::string();
}

std::string TfrPartnerSelect::GetSelectedName() const {
    return selected_ ? selected_->name : std::string();
}

bool TfrPartnerSelect::GetSelectedEnabled() const {
    return selected_ && selected_->enabled;
}

void TfrPartnerSelect::SetShowCaptionPanel(bool show) {
    caption_->setVisible(show);
}

// Keeps a copy of the partner, not a pointer into the row, so the getters do not depend on the
// row's lifetime. A group header counts as no selection.
void TfrPartnerSelect::SelectionChanged() {
    const TreeRow* row = model_.RowAt(view_->currentIndex());
    const PartnerRow* partner = row ? row->Data<PartnerRow>() : nullptr;
    selected_ = partner ? std::optional(partner->info) : std::nullopt;
    if (onPartnerSelected)
        onPartnerSelected();
}

TDlgSelectPartner::TDlgSelectPartner(QWidget* parent)
    : QDialog(parent), caption_(new QLabel(Q(Tr("Select partner")))),
      description_(new QLabel(Q(Tr("Select a partner")))), frame_(new TfrPartnerSelect),
      ok_(new QPushButton(Q(Tr("OK")))) {
    setWindowTitle(Q(Tr("Select partner")));
    auto* heading = new QWidget;
    heading->setAutoFillBackground(true);
    heading->setStyleSheet("background: white;");
    QFont bold = caption_->font();
    bold.setBold(true);
    caption_->setFont(bold);
    // Callers supply these texts; plain format keeps something like "<b>" from being read as
    // markup.
    caption_->setTextFormat(Qt::PlainText);
    description_->setTextFormat(Qt::PlainText);
    description_->setWordWrap(true);
    auto* icon = new QLabel;
    icon->setPixmap(Icon(Ico::partners).pixmap(32, 32));
    auto* texts = new QVBoxLayout;
    texts->addWidget(caption_);
    texts->addWidget(description_);
    auto* headingLayout = new QHBoxLayout(heading);
    headingLayout->addLayout(texts, 1);
    headingLayout->addWidget(icon, 0, Qt::AlignTop);

    auto* cancel = new QPushButton(Q(Tr("Cancel")));
    ok_->setDefault(true);
    // Stays disabled until `Prepare` enables it for check boxes or a selection allows it.
    ok_->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(heading);
    layout->addWidget(frame_, 1);
    auto* foot = new QWidget;
    foot->setLayout(buttons);
    layout->addWidget(foot);
    frame_->SetShowCaptionPanel(false);
    resize(584, 441);

    connect(ok_, &QPushButton::clicked, this, [this] {
        if (frame_->GetCheckBoxes() || frame_->Selected())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TDlgSelectPartner::SetCaption(const std::string& caption) {
    caption_->setText(Q(caption));
}

void TDlgSelectPartner::SetDescription(const std::string& description) {
    description_->setText(Q(description));
}

// With no selection or a group header the key code is empty, so neither OK nor a double click can
// close the dialog with an empty result.
bool TDlgSelectPartner::CanChoose() const {
    return !frame_->GetSelectedKeyCode().empty() && frame_->GetSelectedEnabled();
}

// Runs once; later calls return at once, so filters, check-box mode and initial ticks must be set
// before the first one.
void TDlgSelectPartner::Prepare() {
    if (prepared_)
        return;
    prepared_ = true;
    if (frame_->GetCheckBoxes()) {
        // With check boxes OK is available from the start, so confirming with nothing ticked is
        // possible.
        ok_->setEnabled(true);
        frame_->InitFrame();
        // Must follow `InitFrame`, as there are no rows to tick before it.
        frame_->SetChecked(initialChecked_);
        return;
    }
    // Both callbacks are set before `InitFrame`, whose fill already reports a selection change.
    // They replace any the caller had put on the frame.
    frame_->onPartnerSelected = [this] { ok_->setEnabled(CanChoose()); };
    frame_->onDblClickPartner = [this] {
        if (CanChoose())
            accept();
    };
    frame_->InitFrame();
}

int TDlgSelectPartner::exec() {
    Prepare();
    return QDialog::exec();
}

// Filters go in before `exec`, which fills the list. The key code is read after closing, while the
// dialog and its frame still exist.
std::optional<std::string> TDlgSelectPartner::ExecuteKeyCode(const std::string& caption, const std::string& description,
                                                             const TPartnerTypes& types,
                                                             const TPartnerFeatures& features) {
    TDlgSelectPartner dialog;
    dialog.SetFeatures(features);
    dialog.SetTypes(types);
    dialog.SetCaption(caption);
    dialog.SetDescription(description);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.SelectedKeyCode();
}

// Sets no types, so the filter stays empty and admits all of them.
std::optional<std::string> TDlgSelectPartner::ExecuteName(const std::string& caption, const std::string& description,
                                                          const TPartnerFeatures& features) {
    TDlgSelectPartner dialog;
    dialog.SetFeatures(features);
    dialog.SetCaption(caption);
    dialog.SetDescription(description);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.SelectedName();
}

} // namespace qx5
