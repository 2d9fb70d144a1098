#include "gui/partner_edit/partner_edit_dialog.h"

#include "common/settings/settings.h"
#include "gui/options/page_helpers.h"
#include "gui/widgets/icons.h"
#include "platform/format.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace qx5 {
namespace {

constexpr auto kUserMode = TSettingMode::smUser;
constexpr std::string_view kTop = "GUI|Window|PartnerTop";
constexpr std::string_view kLeft = "GUI|Window|PartnerLeft";
constexpr std::string_view kWidth = "GUI|Window|PartnerWidth";
constexpr std::string_view kHeight = "GUI|Window|PartnerHeight";
constexpr std::string_view kTreeWidth = "GUI|Window|PartnerTreeWidth";
constexpr int kDefaultWidth = 800, kDefaultHeight = 600, kDefaultTreeWidth = 200;
constexpr int kMarginTop = 3, kMarginSide = 8;
constexpr int kMarkerRole = Qt::UserRole + 1;

QRect Desktop() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

int UserInt(std::string_view path, int fallback) {
    return Settings().GetUserDef(path, fallback);
}

/// A message above the page, in the colours of its kind.
QWidget* ProblemPanel(const EditProblem& problem, bool isError) {
    auto* panel = new QFrame;
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, isError ? QColor(0xf8, 0xd7, 0xd7) : QColor(0xfc, 0xf0, 0xc8));
    palette.setColor(QPalette::WindowText, isError ? QColor(0x80, 0x10, 0x10) : QColor(0x60, 0x48, 0x00));
    panel->setPalette(palette);
    panel->setMinimumHeight(30);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(6, 4, 6, 4);
    auto* icon = new QLabel;
    icon->setPixmap(Icon(isError ? Ico::error : Ico::warning).pixmap(16, 16));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* text = new QLabel(Q(problem.text));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(text, 1);
    return panel;
}

} // namespace

TfmPartnerEditDlg::TfmPartnerEditDlg(TPartnerType type, bool isNew, QWidget* parent) : QDialog(parent), isNew_(isNew) {
    if (const TSharedDataClass* shared = PartnerEditPages().GetRegisteredSharedDataClass(type))
        sharedData_ = shared->create();
    setMinimumSize(600, 400);
    resize(784, 561);
    setSizeGripEnabled(true);

    auto* layout = new QVBoxLayout(this);
    splitter_ = new QSplitter(Qt::Horizontal);
    pageList_ = new QListWidget;
    pageList_->setIconSize(QSize(16, 16));
    pageList_->setUniformItemSizes(true);
    splitter_->addWidget(pageList_);
    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    problems_ = new QWidget;
    problemLayout_ = new QVBoxLayout(problems_);
    problemLayout_->setContentsMargins(kMarginSide, kMarginTop, kMarginSide, 0);
    problemLayout_->setSpacing(kMarginTop);
    problems_->hide();
    rightLayout->addWidget(problems_);
    stack_ = new QStackedWidget;
    rightLayout->addWidget(stack_, 1);
    splitter_->addWidget(right);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({kDefaultTreeWidth, 784 - kDefaultTreeWidth});
    layout->addWidget(splitter_, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    ok_ = new QPushButton(Q(Tr("OK")));
    ok_->setDefault(true);
    cancel_ = new QPushButton(Q(Tr("Cancel")));
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);

    connect(pageList_, &QListWidget::currentRowChanged, this, [this](int row) { PageChanged(row); });
    connect(ok_, &QPushButton::clicked, this, [this] { OkClicked(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
}

TfmPartnerEditDlg::~TfmPartnerEditDlg() = default;

int TfmPartnerEditDlg::ExecuteEdit(TPartnerDB& partner) {
    const TRegisteredPages* pages = PartnerEditPages().GetRegisteredPages(partner.GetPartnerType());
    if (!pages)
        return 0;
    return ExecuteEdit(partner, pages->PageClasses());
}

int TfmPartnerEditDlg::ExecuteEdit(TPartnerDB& partner, const std::vector<TPartnerEditPageClass>& pages) {
    TfmPartnerEditDlg dialog(partner.GetPartnerType(), false, QApplication::activeWindow());
    dialog.setWindowTitle(Q(Format(Tr("Edit partner \"%s\""), partner.GetName())));
    dialog.AddPages(pages);
    dialog.LoadFromDB(partner);
    const int result = dialog.exec() == QDialog::Accepted ? 1 : 2;
    if (result == 1)
        dialog.SaveToDB(partner);
    return result;
}

std::unique_ptr<TfmPartnerEditDlg> TfmPartnerEditDlg::ExecuteNew(TPartnerType type) {
    const TRegisteredPages* pages = PartnerEditPages().GetRegisteredPages(type);
    if (!pages)
        return nullptr;
    return ExecuteNew(type, pages->PageClasses());
}

std::unique_ptr<TfmPartnerEditDlg> TfmPartnerEditDlg::ExecuteNew(TPartnerType type,
                                                                 const std::vector<TPartnerEditPageClass>& pages) {
    auto dialog = std::make_unique<TfmPartnerEditDlg>(type, true, QApplication::activeWindow());
    dialog->setWindowTitle(Q(Format(Tr("Create new %s partner"), PartnerTypeToString(type))));
    dialog->AddPages(pages);
    if (dialog->exec() != QDialog::Accepted)
        return nullptr;
    return dialog;
}

void TfmPartnerEditDlg::AddPages(const std::vector<TPartnerEditPageClass>& pages) {
    for (const TPartnerEditPageClass& pageClass : pages) {
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        auto* holder = new QWidget;
        auto* holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(kMarginSide, kMarginTop, kMarginSide, kMarginSide);
        TfrPartnerEditPage* page = pageClass.create(holder);
        page->parentDialog = this;
        page->firstView = true;
        holderLayout->addWidget(page);
        holderLayout->addStretch();
        scroll->setWidget(holder);
        stack_->addWidget(scroll);
        page->InitPage(isNew_);
        page->UpdateSharedData();
        pages_.push_back(page);
        auto* item = new QListWidgetItem(Icon(Ico::partner), Q(page->TreeTitle()));
        item->setData(kMarkerRole, false);
        pageList_->addItem(item);
    }
}

void TfmPartnerEditDlg::LoadFromDB(TPartnerDB& partner) {
    for (TfrPartnerEditPage* page : pages_) {
        page->LoadFromDB(partner);
        page->UpdateSharedData();
    }
    loaded_ = true;
}

void TfmPartnerEditDlg::SaveToDB(TPartnerDB& partner) {
    for (TfrPartnerEditPage* page : pages_)
        page->SaveToDB(partner);
}

void TfmPartnerEditDlg::NotifyChanges(TfrPartnerEditPage& sender, std::unique_ptr<TPartnerChange> change) {
    if (!loaded_)
        return;
    for (TfrPartnerEditPage* page : pages_)
        if (page != &sender)
            page->OnChangeNotification(sender, *change);
}

bool TfmPartnerEditDlg::HasMarker(int page) const {
    const QListWidgetItem* item = pageList_->item(page);
    return item && item->data(kMarkerRole).toBool();
}

void TfmPartnerEditDlg::SetMarker(int page, bool on) {
    QListWidgetItem* item = pageList_->item(page);
    item->setData(kMarkerRole, on);
    item->setIcon(Icon(on ? Ico::warning : Ico::partner));
}

std::vector<std::string> TfmPartnerEditDlg::ShownMessages() const {
    std::vector<std::string> texts;
    for (const QWidget* panel : problemPanels_)
        for (const QLabel* label : panel->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                texts.push_back(label->text().toStdString());
    return texts;
}

TfrPartnerEditPage* TfmPartnerEditDlg::SelectedPage() const {
    return selected_ >= 0 ? pages_[selected_] : nullptr;
}

void TfmPartnerEditDlg::SelectPage(int page) {
    pageList_->setCurrentRow(page);
}

void TfmPartnerEditDlg::PageChanged(int row) {
    if (row < 0 || row >= static_cast<int>(pages_.size()))
        return;
    if (selected_ >= 0 && selected_ != row) {
        // Leaving a page marks it when it has problems; the change is never refused.
        TfrPartnerEditPage& left = *pages_[selected_];
        EditProblems problems;
        left.ValidateInput(problems, problems);
        SetMarker(selected_, !problems.empty());
        left.UpdateSharedData();
        pages_[row]->BeforeShow();
    }
    selected_ = row;
    TfrPartnerEditPage& page = *pages_[row];
    EditProblems errors, warnings;
    // A new partner's page shows no messages on its first visit: the operator has not typed anything yet.
    if (!isNew_ || !page.firstView) {
        page.ValidateInput(errors, warnings);
        page.UpdateSharedData();
    }
    ShowProblems(errors, warnings);
    stack_->setCurrentIndex(row);
    page.firstView = false;
}

void TfmPartnerEditDlg::ShowProblems(const EditProblems& errors, const EditProblems& warnings) {
    problems_->setUpdatesEnabled(false);
    for (QWidget* panel : problemPanels_)
        delete panel;
    problemPanels_.clear();
    for (const EditProblem& error : errors)
        problemPanels_.push_back(ProblemPanel(error, true));
    for (const EditProblem& warning : warnings)
        problemPanels_.push_back(ProblemPanel(warning, false));
    for (QWidget* panel : problemPanels_)
        problemLayout_->addWidget(panel);
    problems_->setVisible(!problemPanels_.empty());
    problems_->setUpdatesEnabled(true);
    problems_->update();
}

void TfmPartnerEditDlg::OkClicked() {
    for (TfrPartnerEditPage* page : pages_) {
        page->firstView = false;
        page->UpdateSharedData();
    }
    std::optional<int> firstFailing;
    QWidget* focus = nullptr;
    for (std::size_t index = 0; index < pages_.size(); ++index) {
        EditProblems errors, warnings;
        pages_[index]->ValidateInput(errors, warnings);
        SetMarker(static_cast<int>(index), !errors.empty() || !warnings.empty());
        if (!errors.empty() && !firstFailing) {
            firstFailing = static_cast<int>(index);
            const auto withControl =
                std::find_if(errors.begin(), errors.end(), [](const EditProblem& e) { return e.control != nullptr; });
            if (withControl != errors.end())
                focus = withControl->control;
        }
    }
    if (!firstFailing) {
        sharedData_.reset();
        accept();
        return;
    }
    if (selected_ == *firstFailing)
        PageChanged(*firstFailing);
    else
        SelectPage(*firstFailing);
    if (focus)
        focus->setFocus(Qt::OtherFocusReason);
}

void TfmPartnerEditDlg::showEvent(QShowEvent* event) {
    if (!initialized_) {
        initialized_ = true;
        ApplyGeometry();
    }
    if (pageList_->currentRow() < 0 && !pages_.empty())
        SelectPage(0);
    QDialog::showEvent(event);
}

void TfmPartnerEditDlg::done(int result) {
    if (result != QDialog::Accepted)
        sharedData_.reset();
    StoreGeometry();
    QDialog::done(result);
}

void TfmPartnerEditDlg::ApplyGeometry() {
    if (PartnerEditPages().manualMode) {
        splitter_->setSizes({kDefaultTreeWidth, width() - kDefaultTreeWidth});
        return;
    }
    const QRect desktop = Desktop();
    const int width = UserInt(kWidth, kDefaultWidth);
    const int height = UserInt(kHeight, kDefaultHeight);
    const int top = UserInt(kTop, (desktop.height() - kDefaultHeight) / 2);
    const int left = UserInt(kLeft, (desktop.width() - kDefaultWidth) / 2);
    resize(width, height);
    move(std::max(0, std::min(left, desktop.width() - width)), std::max(0, std::min(top, desktop.height() - height)));
    const int tree = UserInt(kTreeWidth, kDefaultTreeWidth);
    splitter_->setSizes({tree, std::max(0, width - tree)});
}

void TfmPartnerEditDlg::StoreGeometry() {
    if (PartnerEditPages().manualMode || !initialized_)
        return;
    Settings().Write({{std::string(kTop), pos().y(), kUserMode},
                      {std::string(kLeft), pos().x(), kUserMode},
                      {std::string(kWidth), width(), kUserMode},
                      {std::string(kHeight), height(), kUserMode},
                      {std::string(kTreeWidth), splitter_->sizes().value(0), kUserMode}});
}

} // namespace qx5
