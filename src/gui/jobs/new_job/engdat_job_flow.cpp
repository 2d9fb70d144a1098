/*
 * Leads the operator through two pages, the package's ENGDAT information and its file list, and
 * then starts the build that makes the job. Both pages work on one XML document held by
 * `package_`, which also keeps the listed files. Two flags decide whether a page is built afresh
 * or shown as it was left, so going back and forth keeps the entries. The rows of the list must
 * match the order of `package_.Files()`, because a row's position gives the sequence number of its
 * file description.
 */
#include "gui/jobs/new_job/engdat_job_flow.h"

#include "common/dialogs/my_windows.h"
#include "engdat/engdat_manager.h"
#include "engdat/engdat_processing.h"
#include "engdat/engdat_set_sending.h"
#include "engdat/register_engdat.h"
#include "foundation/dates.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "gui/engdat/engdat_edit_frame.h"
#include "gui/engdat/engdat_files_frame.h"
#include "gui/jobs/new_job/file_list_menu.h"
#include "gui/jobs/new_job/job_step_sequence.h"
#include "gui/jobs/new_job/outgoing_file_tasks.h"
#include "gui/jobs/new_job/package_build_flow.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/qt_text.h"
#include "gui/widgets/query_frame.h"
#include "partners/oftp_partner_read.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/format.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QScrollArea>
#include <QToolBar>
#include <QVBoxLayout>

namespace qx5 {
namespace {

using enum NewJobStep;
using enum TJobType;

// The full path is kept in column 0 beside the visible text, which is the bare file name;
// `TarSelected` reads it back from there.
constexpr int kPathRole = Qt::UserRole + 1;

// A null partner or one that is not an OFTP partner gives `VUnknown`.
TEngDatVersion PartnerVersion(const TPartnerDB* partner) {
    const auto* oftp = dynamic_cast<const TOFTPPartnerRead*>(partner);
    return oftp ? getEngDatVersionType(oftp->GetFlagField(PartnerFlag::EngDatVersion)) : TEngDatVersion::VUnknown;
}

} // namespace

EngdatJobFlow::EngdatJobFlow(JobWizardFrame& frame, NewJobContext& context, JobStepSequence& sequence,
                             PackageBuildFlow& build)
    : frame_(frame), context_(context), sequence_(sequence), build_(build), edit_(new TfrEngdatEdit),
      files_(new QTreeWidget) {
    edit_->InitFrame(false);
    edit_->HideHeader();
    frame_.AddPage(engdatInfo, *edit_, *this);
    BuildFilesPage();
    // Only the information page is registered as content with the sequence; the files page is
    // reached from it through `Next`.
    sequence_.AddContent(engdatInfo, *this);
}

// Defined here because `shown_` holds a type that the header only declares, and the `unique_ptr`
// needs the complete type to delete it.
EngdatJobFlow::~EngdatJobFlow() = default;

void EngdatJobFlow::BuildFilesPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar;
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    files_->setColumnCount(3);
    files_->setHeaderLabels({Q(Tr("File name")), Q(Tr("Date")), Q(Tr("Size"))});
    files_->setRootIsDecorated(false);
    files_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    files_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Sorting would part the rows from the order of `package_.Files()`, and `EditEfc` would then
    // open the description of another file.
    files_->setSortingEnabled(false);
    files_->header()->setSectionsClickable(false);
    files_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    files_->setContextMenuPolicy(Qt::CustomContextMenu);
    files_->header()->setStretchLastSection(false);
    files_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    // The date column fits the current time as text plus 16 pixels, but is at least 80 wide: a
    // text of 120 gives 136, one of 50 gives 80.
    files_->header()->resizeSection(
        1, std::max(80, frame_.Window().fontMetrics().horizontalAdvance(Q(DateTimeToStr(Now()))) + 16));
    files_->header()->resizeSection(2, 80);
    layout->addWidget(bar);
    layout->addWidget(files_);
    frame_.AddPage(engdatFiles, *page, *this);

    const auto action = [&](const char* caption, Ico icon, auto handler) {
        auto* made = new QAction(Icon(icon), Q(Tr(caption)), page);
        // With `page` as the context object, the connection ends when the page is destroyed.
        QObject::connect(made, &QAction::triggered, page, handler);
        return made;
    };
    add_ = action(TrNoop("Add file(s)"), Ico::folderOpen, [this] { AddFiles(ChooseFilesToAdd(frame_.Window())); });
    editEfc_ = action(TrNoop("Edit EFC"), Ico::edi, [this] { EditEfc(); });
    tar_ = action(TrNoop("Tar selected files"), Ico::save, [this] {
        if (const std::optional<std::string> name = AskTarName(frame_))
            TarSelected(*name);
    });
    for (QAction* entry : {add_, editEfc_, tar_})
        bar->addAction(entry);
    AttachFileListMenu(*page, *files_, {add_, editEfc_, tar_}, true);
    QObject::connect(files_, &QTreeWidget::itemSelectionChanged, page, [this] { UpdateActions(); });
    // A double click takes the same path as the action, so `EditEfc` checks the selection itself.
    QObject::connect(files_, &QTreeWidget::itemDoubleClicked, page, [this] { EditEfc(); });
}

void EngdatJobFlow::Enter(bool) {
    ShowInfo(initInfo_);
}

// Setting both flags makes the next `Enter` start a new document and the next step forward list
// the files anew, so neither page shows values of the earlier job.
void EngdatJobFlow::Forget() {
    initInfo_ = true;
    initFiles_ = true;
}

void EngdatJobFlow::Next(NewJobStep shown) {
    if (shown == engdatInfo) {
        // The editor's entries are saved before the files page appears, since the later steps work
        // on the same document.
        edit_->SaveData();
        return ShowFiles(initFiles_);
    }
    FilesNext();
}

void EngdatJobFlow::Back(NewJobStep shown) {
    // The information page is shown without initial values, so what was entered there survives;
    // from that page, going back leaves this flow.
    if (shown == engdatFiles)
        return ShowInfo(false);
    sequence_.Back(shown);
}

void EngdatJobFlow::ShowInfo(bool initValues) {
    if (initValues) {
        TEngdatManager* manager = EngDatManager();
        if (!manager)
            return frame_.Fail(Tr("The ENGDAT settings are not loaded."));
        // The partner's version selects the document and also the view on it, so both calls must
        // get the same value.
        const TEngDatVersion version = PartnerVersion(context_.partner.get());
        edit_->InitFrame(false);
        edit_->HideHeader();
        package_.Start(
            std::make_shared<XmlDocument>(manager->GetXMLData(context_.partner->GetKeyCode(), false, version)));
        auto shown = std::make_unique<TEngDatSetSending>(package_.Document(), std::string_view(), version);
        edit_->SetEngDatSet(shown.get());
        // The former set is released only now, after the editor has been given the new one, so the
        // editor is not left pointing at a deleted set.
        shown_ = std::move(shown);
        // Cleared only at the end: when the settings are not loaded, the flag stays set and the
        // next entry tries again.
        initInfo_ = false;
    }
    frame_.ShowStep({.step = engdatInfo,
                     .title = Tr("ENGDAT"),
                     .description = Tr("If necessary, please complete the ENGDAT information."),
                     .next = Tr("Next"),
                     .nextDefault = true});
}

void EngdatJobFlow::ShowFiles(bool initValues) {
    if (initValues) {
        files_->clear();
        context_.files.LoadForPackage(*context_.partner);
        std::vector<Path> listed;
        for (const auto& line : *context_.files.List())
            listed.push_back(line->FullFileName());
        // The package takes the list first and the rows are then made from `package_.Files()`,
        // which keeps row and file positions equal.
        package_.ListAfresh(listed);
        for (const Path& file : package_.Files())
            AppendRow(file);
        initFiles_ = false;
    }
    frame_.ShowStep({.step = engdatFiles,
                     .title = Tr("ENGDAT files"),
                     .description = Tr("All files listed here will be sent. Add files using the \"Add files\" "
                                       "button. Double click a file to edit its EFC."),
                     .next = Tr("Create job")});
    UpdateActions();
}

void EngdatJobFlow::AppendRow(const Path& file) {
    auto* row = new QTreeWidgetItem(files_);
    row->setData(0, kPathRole, Q(file.native()));
    row->setText(0, Q(file.filename().native()));
    // A file that cannot be examined still gets its row, with date and size left blank, so the
    // positions of the rows after it do not shift.
    if (const auto info = StatFile(file)) {
        row->setText(1, Q(DateTimeToStr(DateTime::FromSystem(info->modified))));
        row->setText(2, Q(FileSizeToString(info->size)));
    }
}

void EngdatJobFlow::UpdateActions() {
    const auto selected = files_->selectedItems().size();
    tar_->setEnabled(selected > 0);
    // One description is edited at a time, whereas an archive can take several rows.
    editEfc_->setEnabled(selected == 1);
}

void EngdatJobFlow::AddFiles(const std::vector<Path>& chosen) {
    // The list keeps its rows and their descriptions, and gains the new files.
    for (const Path& file : package_.Append(CopyIntoOutgoing(frame_.Window(), context_.files.Folder(), chosen), chosen))
        AppendRow(file);
    UpdateActions();
}

void EngdatJobFlow::EditEfc() {
    const QList<QTreeWidgetItem*> selected = files_->selectedItems();
    // Without a document there is no description to edit; the check also covers calls that do not
    // come through the action.
    if (selected.size() != 1 || !package_.Document())
        return;
    const int position = files_->indexOfTopLevelItem(selected.front());
    TEngDatSetSending set(package_.Document(), {}, PartnerVersion(context_.partner.get()));
    TfrEngdatFiles frame;
    frame.InitFrame(&set, TEngDatVersion::VUnknown);
    // The first row, at position 0, has the description numbered 2, the third row the one numbered
    // 4.
    frame.LoadFile(EngdatPackageFiles::SequenceNumberOf(static_cast<std::size_t>(position)));
    bool accepted = false;
    // When set, the callback answers in place of the dialog, and the scroll area is not created.
    if (queryEfc) {
        accepted = queryEfc(frame);
    } else {
        // A version 1 or 2 description has more rows than the dialog is high.
        QScrollArea scroll;
        scroll.setWidgetResizable(true);
        scroll.setFrameShape(QFrame::NoFrame);
        scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll.setWidget(&frame);
        accepted = QueryFrame(Tr("Edit EFC"), 400, scroll, &frame_.Window(), 400);
        // The scroll area owns the widget it was given and would delete it, but `frame` lives on
        // the stack, so it has to be taken out before `scroll` is destroyed.
        scroll.takeWidget();
    }
    if (accepted)
        frame.SaveFile();
}

void EngdatJobFlow::TarSelected(const std::string& typed) {
    const QList<QTreeWidgetItem*> selected = files_->selectedItems();
    const Path& folder = context_.files.Folder();
    // A typed path that ends in a separator has no file name and is refused, like an empty
    // selection or an unset folder.
    if (selected.isEmpty() || Path(typed).filename().empty() || folder.empty())
        return;
    std::vector<TarSource> members;
    // The displayed name goes along with the full path, so each member carries both its bare name
    // and its source.
    for (const QTreeWidgetItem* row : selected)
        members.push_back({row->text(0).toStdString(), Path(row->data(0, kPathRole).toString().toStdString())});
    const auto write = [this](const Path& archive, const std::vector<TarSource>& packed) {
        return WriteArchiveInBackground(frame_.Window(), archive, packed);
    };
    // A failed deletion comes back as text instead of an exception; an empty result means the file
    // was deleted.
    const auto remove = [](const Path& file) -> std::optional<std::string> {
        try {
            DeleteFile(file);
        } catch (const std::exception& error) {
            return error.what();
        }
        return std::nullopt;
    };
    // The archive is listed and described as a new file; the descriptions are numbered afresh in row order.
    if (PackMembers(folder, typed, members, write, remove))
        ShowFiles(true);
}

void EngdatJobFlow::FilesNext() {
    const auto* oftp = dynamic_cast<const TOFTPPartnerRead*>(context_.partner.get());
    // An empty list or a partner without OFTP data builds no package: the job type becomes normal
    // and the wizard finishes at once.
    if (files_->topLevelItemCount() == 0 || !oftp) {
        context_.jobType = jtNormal;
        return frame_.Finish();
    }
    GenerateDefaultExtInfo(*package_.Document(), *oftp);
    const JobTimeChoice time = sequence_.TimeChoice();
    // Copied so that the build callback holds its own folder, whatever the context holds by the
    // time it runs.
    const Path folder = context_.files.Folder();
    std::vector<std::string> names;
    for (const Path& file : package_.Files())
        names.push_back(file.filename().native());
    // The start is the date part of the chosen day plus the chosen time of day. Both callbacks use
    // `this`, so the flow must still exist when they are called.
    build_.Start(time.startDate.Date() + time.startTime,
                 [this, folder](EngdatJobOptions options) {
                     // The build works on a clone, so the document behind the pages is not the one
                     // handed over.
                     return CreateEngdat(package_.Document()->Clone(), folder, std::move(options));
                 },
                 {.contents = JoinStrings(names, ", "), .takeBack = [this] { return package_.TakeBackCopies(); }});
}

} // namespace qx5
