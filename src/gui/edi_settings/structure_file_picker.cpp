#include "gui/edi_settings/structure_file_picker.h"

#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "common/settings/settings.h"
#include "edi/model/data_message.h"
#include "edi/model/definition_files.h"
#include "foundation/dates.h"
#include "foundation/text.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/ok_cancel_buttons.h"
#include "gui/widgets/qt_text.h"
#include "platform/folder_listing.h"
#include "platform/format.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace qx5 {
namespace {

constexpr int kPathRole = Qt::UserRole + 1;

bool IsFlatFile(const TMsgInfos& infos) {
    return SameText(infos.classID, kClassFlatFile);
}

/// The picture of a message class; compared without regard to case.
Ico ClassIcon(std::string_view classID) {
    struct ClassPicture {
        std::string_view classID;
        Ico icon;
    };
    static constexpr ClassPicture kPictures[] = {
        {kClassVda, Ico::msgVda},    {kClassEdifact, Ico::msgEdifact}, {kClassFlatFile, Ico::msgFlatFile},
        {kClassAscX12, Ico::msgX12}, {kClassXml, Ico::msgXml},
    };
    for (const ClassPicture& picture : kPictures)
        if (SameText(picture.classID, classID))
            return picture.icon;
    return Ico::edi;
}

/// A source ID of three parts also fits a converter from its first two: "orders|96a|x" takes "orders|96a|".
bool FitsSourceByPrefix(std::string_view sourceId, std::string_view extSourceType) {
    const std::string lower = LowerCase(sourceId);
    const auto parts = SplitStrings(lower, '|');
    if (parts.size() != 3)
        return false;
    return parts[0] + "|" + parts[1] + "|" == LowerCase(extSourceType);
}

void AddStandardMessages(TFileTypes kinds, const Path& folder, std::vector<StructureFileEntry>& entries) {
    for (const FileInfo& file : ListFolder(folder, "*.msg")) {
        if (IsInternalFile(file.name))
            continue;
        try {
            const Path path = folder / file.name;
            TMsgInfos infos = ReadMsgInfos(path);
            if (infos.classID.empty())
                continue;
            if (kinds.Contains(IsFlatFile(infos) ? TFileType::aftFlatFiles : TFileType::aftStdMsgs))
                entries.push_back({path, std::move(infos), file.modified});
        } catch (const std::exception&) {
            // a file that is no structure is simply not offered
        }
    }
}

void AddSubsetsOrConverters(TFileTypes kinds, const Path& folder, std::string_view targetId, std::string_view sourceId,
                            std::vector<StructureFileEntry>& entries) {
    const bool subsets = kinds.Contains(TFileType::aftSubSets);
    for (const FileInfo& file : ListFolder(folder, subsets ? "*.mss" : "*.cnv")) {
        if (IsInternalFile(file.name))
            continue;
        const auto operation = SysWatch().BeginOperation("FILE");
        SysWatch().Status(Tr("Processing file ") + "\"" + file.name + "\"");
        try {
            const Path path = folder / file.name;
            TMsgInfos infos = ReadMsgInfos(path);
            if (!infos.classID.empty() && FitsTypes(infos, targetId, sourceId))
                entries.push_back({path, std::move(infos), file.modified});
        } catch (const std::exception& error) {
            SysWatch().Warning(Tr("Unkown exception: ") + error.what());
        }
    }
}

} // namespace

bool FitsTypes(const TMsgInfos& infos, std::string_view targetId, std::string_view sourceId) {
    if (!targetId.empty() && CompatibleTypes(targetId, infos.typeID) == -1)
        return false;
    if (sourceId.empty())
        return true;
    const int fit = CompatibleTypes(sourceId, infos.extSourceType);
    return fit == 0 || fit == 2 || FitsSourceByPrefix(sourceId, infos.extSourceType);
}

std::vector<StructureFileEntry> ListStructureFiles(TFileTypes kinds, std::string_view targetId,
                                                   std::string_view sourceId) {
    const Path folder = DirMan().Decode("$MSGS$");
    std::vector<StructureFileEntry> entries;
    if (kinds.Contains(TFileType::aftStdMsgs) || kinds.Contains(TFileType::aftFlatFiles))
        AddStandardMessages(kinds, folder, entries);
    if (kinds.Contains(TFileType::aftSubSets) || kinds.Contains(TFileType::aftConv))
        AddSubsetsOrConverters(kinds, folder, targetId, sourceId, entries);
    return entries;
}

TF_New::TF_New(QWidget* parent) : QDialog(parent), model_(new QStandardItemModel(this)) {
    setWindowTitle(Q(Tr("New")));
    resize(560, 400);
    model_->setHorizontalHeaderLabels({Q(Tr("Name")), Q(Tr("Date"))});

    auto* layout = new QVBoxLayout(this);
    auto* styles = new QHBoxLayout;
    auto* group = new QButtonGroup(this);
    const char* const kStyleNames[] = {TrNoop("Icons"), TrNoop("List"), TrNoop("Details")};
    const char* const kStylePictures[] = {"view-list-icons", "view-list-text", "view-list-details"};
    for (int style = 0; style < 3; ++style) {
        auto* button = new QToolButton(this);
        button->setCheckable(true);
        button->setIcon(QIcon::fromTheme(kStylePictures[style]));
        button->setToolTip(Q(Tr(kStyleNames[style])));
        button->setText(Q(Tr(kStyleNames[style])));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        group->addButton(button, style);
        styles->addWidget(button);
        styleButtons_[style] = button;
    }
    styles->addStretch();
    layout->addLayout(styles);
    connect(group, &QButtonGroup::idClicked, this, [this](int style) {
        SetViewStyle(style);
        Settings().Set(kPickerViewStyle, style);
    });

    listView_ = new QListView(this);
    listView_->setObjectName("LView_Messages");
    listView_->setModel(model_);
    listView_->setResizeMode(QListView::Adjust);
    listView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    reportView_ = new QTreeView(this);
    reportView_->setModel(model_);
    reportView_->setSelectionModel(listView_->selectionModel());
    reportView_->setRootIsDecorated(false);
    reportView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    reportView_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    views_ = new QStackedWidget(this);
    views_->addWidget(listView_);
    views_->addWidget(reportView_);
    layout->addWidget(views_, 1);

    auto* details = new QGroupBox(Q(Tr("Details")), this);
    auto* detailsLayout = new QVBoxLayout(details);
    Lb_MsgClass = new QLabel(details);
    Lb_MsgInfo = new QLabel(details);
    for (QLabel* label : {Lb_MsgClass, Lb_MsgInfo}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        detailsLayout->addWidget(label);
    }
    layout->addWidget(details);

    AddOkCancel(*this, *layout);

    connect(listView_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { ShowDetails(current); });
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(listView_), static_cast<QAbstractItemView*>(reportView_)})
        connect(view, &QAbstractItemView::doubleClicked, this, [this] { accept(); });
}

TF_New::~TF_New() = default;

int TF_New::ShowModal(TFileTypes fileTypes, std::string_view targetId, std::string_view sourceId) {
    const auto operation = SysWatch().BeginOperation("OpenDialog");
    SysWatch().Status("TargetID: \"" + std::string(targetId) + "\" / SourceID: \"" + std::string(sourceId) + "\"");
    Fill(fileTypes, targetId, sourceId);
    return exec();
}

void TF_New::Fill(TFileTypes fileTypes, std::string_view targetId, std::string_view sourceId) {
    model_->removeRows(0, model_->rowCount());
    FNames.clear();
    fileName_.clear();
    const int style = Settings().Get(kPickerViewStyle);
    SetViewStyle(style >= 0 && style <= 2 ? style : 0);

    for (const StructureFileEntry& entry : ListStructureFiles(fileTypes, targetId, sourceId)) {
        auto* name = new QStandardItem(Icon(ClassIcon(entry.infos.classID)), Q(entry.path.stem().string()));
        name->setData(static_cast<int>(FNames.size()), kPathRole);
        auto* date = new QStandardItem(Q(DateTimeToStr(DateTime::FromSystem(entry.modified))));
        model_->appendRow({name, date});
        FNames.push_back(entry.path);
    }
    if (model_->rowCount() > 0)
        Select(0);
    else
        ShowDetails({});
}

void TF_New::Select(int row) {
    listView_->setCurrentIndex(model_->index(row, 0));
    ShowDetails(model_->index(row, 0));
}

QString TF_New::MsgClassText() const {
    return Lb_MsgClass->text();
}

QString TF_New::MsgInfoText() const {
    return Lb_MsgInfo->text();
}

int TF_New::ViewStyle() const {
    if (views_->currentWidget() == reportView_)
        return 2;
    return listView_->viewMode() == QListView::IconMode ? 0 : 1;
}

void TF_New::SetViewStyle(int style) {
    styleButtons_[style]->setChecked(true);
    if (style == 2) {
        views_->setCurrentWidget(reportView_);
        return;
    }
    listView_->setViewMode(style == 0 ? QListView::IconMode : QListView::ListMode);
    listView_->setIconSize(style == 0 ? QSize(32, 32) : QSize(16, 16));
    listView_->setGridSize(style == 0 ? QSize(110, 64) : QSize());
    listView_->setWordWrap(style == 0);
    views_->setCurrentWidget(listView_);
}

void TF_New::accept() {
    const QModelIndex current = listView_->currentIndex();
    if (!current.isValid())
        return;
    fileName_ = FNames.at(model_->index(current.row(), 0).data(kPathRole).toInt());
    QDialog::accept();
}

void TF_New::ShowDetails(const QModelIndex& index) {
    if (!index.isValid()) {
        Lb_MsgClass->clear();
        Lb_MsgInfo->clear();
        return;
    }
    const Path& path = FNames.at(model_->index(index.row(), 0).data(kPathRole).toInt());
    try {
        const TMsgInfos infos = ReadMsgInfos(path);
        Lb_MsgClass->setText(Q(Format(Tr("Message class: %s"), MsgClassCaption(infos.classID))));
        Lb_MsgInfo->setText(infos.description.empty() ? Q(Tr("<No details available>"))
                                                      : Q(ReplaceAll(infos.description, "|", "\n")));
    } catch (const std::exception&) {
        Lb_MsgClass->setText(Q(Format(Tr("Message class: %s"), Tr("undef."))));
        Lb_MsgInfo->setText(Q(Tr("Read error")));
    }
}

} // namespace qx5
