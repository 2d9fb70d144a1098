// The ENGDAT and ENGPART steps of the new-job wizard: the ENGDAT information, the files with their descriptions, the
// ENGPART selection, and the page that follows the package while it is built.
#include "common/dialogs/my_windows.h"
#include "common/folders/dir_manager.h"
#include "engdat/engdat_manager.h"
#include "engdat/engdat_processing.h"
#include "engdat/engdat_set_sending.h"
#include "engdat/register_engdat.h"
#include "foundation/dates.h"
#include "foundation/numbers.h"
#include "foundation/xml_helpers.h"
#include "gui/engdat/engdat_edit_frame.h"
#include "gui/engdat/engdat_files_frame.h"
#include "gui/engdat/select_engpart_frame.h"
#include "gui/jobs/new_job_wizard.h"
#include "gui/widgets/background_task.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/qt_text.h"
#include "gui/widgets/query_frame.h"
#include "jobs/list/job_list.h"
#include "partners/oftp_partner_read.h"
#include "platform/archive/tar_writer.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/format.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qx5 {
namespace {

using enum NewJobStep;
using enum TJobType;

constexpr int kPathRole = Qt::UserRole + 1;
/// Data files of a package are numbered from 2 on; the message itself is 1.
constexpr int kFirstFileSequenceNumber = 2;

TEngDatVersion PartnerVersion(const TPartnerDB* partner) {
    const auto* oftp = dynamic_cast<const TOFTPPartnerRead*>(partner);
    return oftp ? getEngDatVersionType(oftp->GetFlagField(PartnerFlag::EngDatVersion)) : TEngDatVersion::VUnknown;
}

/// The step of the package's graph that a message comes from: the last element of its sender path.
std::string StepOf(const std::string& sender) {
    const std::string path = sender.empty() ? sender : sender.substr(0, sender.size() - 1);
    const std::size_t bar = path.rfind('|');
    return bar == std::string::npos ? path : path.substr(bar + 1);
}

} // namespace

void NewJobWizard::BuildEngdatPages() {
    engdatEdit_ = new TfrEngdatEdit;
    engdatEdit_->InitFrame(false);
    engdatEdit_->HideHeader();
    pages_->addWidget(engdatEdit_);

    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar;
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    engdatFiles_ = new QTreeWidget;
    engdatFiles_->setColumnCount(3);
    engdatFiles_->setHeaderLabels({Q(Tr("File name")), Q(Tr("Date")), Q(Tr("Size"))});
    engdatFiles_->setRootIsDecorated(false);
    engdatFiles_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    engdatFiles_->setSelectionBehavior(QAbstractItemView::SelectRows);
    engdatFiles_->setSortingEnabled(false);
    engdatFiles_->header()->setSectionsClickable(false);
    engdatFiles_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    engdatFiles_->setContextMenuPolicy(Qt::CustomContextMenu);
    engdatFiles_->header()->setStretchLastSection(false);
    engdatFiles_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    engdatFiles_->header()->resizeSection(1,
                                          std::max(80, fontMetrics().horizontalAdvance(Q(DateTimeToStr(Now()))) + 16));
    engdatFiles_->header()->resizeSection(2, 80);
    layout->addWidget(bar);
    layout->addWidget(engdatFiles_);
    pages_->addWidget(page);

    const auto action = [this](const char* caption, Ico icon, auto handler) {
        auto* made = new QAction(Icon(icon), Q(Tr(caption)), this);
        connect(made, &QAction::triggered, this, handler);
        return made;
    };
    engdatAdd_ = action(TrNoop("Add file(s)"), Ico::folderOpen, [this] {
        const QStringList chosen = QFileDialog::getOpenFileNames(this, Q(Tr("Add file(s)")));
        std::vector<Path> paths;
        for (const QString& file : chosen)
            paths.emplace_back(file.toStdString());
        AddFiles(paths);
    });
    engdatEditEfc_ = action(TrNoop("Edit EFC"), Ico::edi, [this] { EditEfc(); });
    engdatTar_ = action(TrNoop("Tar selected files"), Ico::save, [this] {
        bool ok = false;
        const QString name =
            QInputDialog::getText(this, Q(Tr("Tar files")), Q(Tr("Tar file name:")), QLineEdit::Normal, {}, &ok);
        if (ok)
            EngdatTarSelected(name.toStdString());
    });
    for (QAction* entry : {engdatAdd_, engdatEditEfc_, engdatTar_})
        bar->addAction(entry);
    auto* menu = new QMenu(this);
    menu->addActions({engdatAdd_, engdatEditEfc_, engdatTar_});
    menu->addSeparator();
    auto* selectAll =
        menu->addAction(Q(Tr("Select all")), QKeySequence::SelectAll, engdatFiles_, &QTreeWidget::selectAll);
    selectAll->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    engdatFiles_->addAction(selectAll);
    menu->addAction(Q(Tr("Invert selection")), this, [this] {
        for (int i = 0; i < engdatFiles_->topLevelItemCount(); ++i)
            engdatFiles_->topLevelItem(i)->setSelected(!engdatFiles_->topLevelItem(i)->isSelected());
    });
    menu->addAction(Q(Tr("Deselect all")), engdatFiles_, &QTreeWidget::clearSelection);
    connect(engdatFiles_, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint& at) { menu->popup(engdatFiles_->viewport()->mapToGlobal(at)); });
    connect(engdatFiles_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateEngdatActions(); });
    connect(engdatFiles_, &QTreeWidget::itemDoubleClicked, this, [this] { EditEfc(); });

    selectEngpart_ = new TFrSelectEngpart;
    selectEngpart_->onOkayChanged = [this] {
        if (step_ == engpartInput)
            next_->setEnabled(selectEngpart_->IsAbsEmpfOkay());
    };
    pages_->addWidget(selectEngpart_);
}

void NewJobWizard::BuildFinishPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    fileProgress_ = new QLabel;
    fileProgress_->setTextFormat(Qt::PlainText);
    pgbFiles_ = new QProgressBar;
    lblFileOfFiles_ = new QLabel;
    pgbGZip_ = new QProgressBar;
    memoMessages_ = new QPlainTextEdit;
    memoMessages_->setReadOnly(true);
    memoMessages_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(new QLabel(Q(Tr("File progress"))));
    layout->addWidget(fileProgress_);
    layout->addWidget(pgbFiles_);
    layout->addWidget(lblFileOfFiles_);
    layout->addWidget(pgbGZip_);
    layout->addWidget(memoMessages_, 1);
    pages_->addWidget(page);
}

void NewJobWizard::SetAllStepsToInit() {
    initTime_ = true;
    initEngDat_ = true;
    initEngDatFiles_ = true;
    initEngPart_ = true;
}

void NewJobWizard::ChooseContentStep(NewJobStep step) {
    switch (step) {
    case engdatInfo: return InitEngDatEdit(initEngDat_);
    case engpartInput: return InitEngPartStep(initEngPart_);
    default: return InitFileSelectionStep(timeWasInit_);
    }
}

void NewJobWizard::InitEngDatEdit(bool initValues) {
    if (initValues) {
        TEngdatManager* manager = EngDatManager();
        if (!manager)
            return Fail(Tr("The ENGDAT settings are not loaded."));
        const TEngDatVersion version = PartnerVersion(partner_.get());
        engdatEdit_->InitFrame(false);
        engdatEdit_->HideHeader();
        XMLData_ = std::make_shared<XmlDocument>(manager->GetXMLData(partner_->GetKeyCode(), false, version));
        auto shown = std::make_unique<TEngDatSetSending>(XMLData_, std::string_view(), version);
        engdatEdit_->SetEngDatSet(shown.get());
        engdatSet_ = std::move(shown);
        initEngDat_ = false;
    }
    title_->setText(Q(Tr("ENGDAT")));
    stepDescription_->setText(Q(Tr("If necessary, please complete the ENGDAT information.")));
    back_->setEnabled(true);
    next_->setEnabled(true);
    next_->setText(Q(Tr("Next")));
    next_->setDefault(true);
    Show(engdatInfo);
}

void NewJobWizard::LoadEngdatFileList() {
    fileSelection_ = CreateFileListFromDB(*partner_);
    listedFor_ = partner_->GetKeyCode();
    try {
        outgoing_ = PrepareOutgoingFolder(*partner_);
    } catch (const Exception& error) {
        outgoing_.clear();
        MyWin().ShowError(error.what());
        return;
    }
    fileSelection_->SetEngFileHandling(TEngDatFileHandling::engEXCLUDE);
    fileSelection_->destPath = outgoing_;
    fileSelection_->LoadDir(outgoing_);
    // Files that another job of this partner sends are not packed a second time.
    JobList().CompareFileList(*fileSelection_, partner_->GetKeyCode());
}

void NewJobWizard::InitEngDatFiles(bool initValues) {
    if (initValues) {
        engdatFiles_->clear();
        for (XmlNode efc : XMLData_->SelectNodes("/partner/engdat/efc"))
            efc.Remove();
        LoadEngdatFileList();
        std::vector<std::string> names;
        for (const auto& line : *fileSelection_) {
            AppendEngdatRow(line->FullFileName());
            names.push_back(line->PhysicalFileName());
        }
        GenerateDefaultEFCs(*XMLData_, names, kFirstFileSequenceNumber);
        initEngDatFiles_ = false;
    }
    title_->setText(Q(Tr("ENGDAT files")));
    stepDescription_->setText(Q(Tr("All files listed here will be sent. Add files using the \"Add files\" button. "
                                   "Double click a file to edit its EFC.")));
    back_->setEnabled(true);
    next_->setEnabled(true);
    next_->setText(Q(Tr("Create job")));
    Show(engdatFiles);
    UpdateEngdatActions();
}

void NewJobWizard::AppendEngdatRow(const Path& file) {
    auto* row = new QTreeWidgetItem(engdatFiles_);
    row->setData(0, kPathRole, Q(file.native()));
    row->setText(0, Q(file.filename().native()));
    const auto info = StatFile(file);
    if (info) {
        row->setText(1, Q(DateTimeToStr(DateTime::FromSystem(info->modified))));
        row->setText(2, Q(FileSizeToString(info->size)));
    }
}

void NewJobWizard::AppendEngdatFiles(const std::vector<Path>& copied) {
    std::vector<std::string> names;
    const int before = engdatFiles_->topLevelItemCount();
    for (const Path& file : copied) {
        // A file copied over one that is listed keeps its row and its description.
        bool listed = false;
        for (int i = 0; i < engdatFiles_->topLevelItemCount() && !listed; ++i)
            listed = engdatFiles_->topLevelItem(i)->data(0, kPathRole).toString() == Q(file.native());
        if (listed)
            continue;
        AppendEngdatRow(file);
        names.push_back(file.filename().native());
    }
    if (XMLData_)
        GenerateDefaultEFCs(*XMLData_, names, before + kFirstFileSequenceNumber);
    UpdateEngdatActions();
}

void NewJobWizard::UpdateEngdatActions() {
    // An ENGDAT package without files would only make the partner be called for nothing.
    if (step_ == engdatFiles)
        next_->setEnabled(engdatFiles_->topLevelItemCount() > 0);
    const int selected = static_cast<int>(engdatFiles_->selectedItems().size());
    engdatTar_->setEnabled(selected > 0);
    engdatEditEfc_->setEnabled(selected == 1);
}

void NewJobWizard::EditEfc() {
    const QList<QTreeWidgetItem*> selected = engdatFiles_->selectedItems();
    if (selected.size() != 1 || !XMLData_)
        return;
    const int sequenceNumber = engdatFiles_->indexOfTopLevelItem(selected.front()) + kFirstFileSequenceNumber;
    TEngDatSetSending set(XMLData_, {}, PartnerVersion(partner_.get()));
    TfrEngdatFiles frame;
    frame.InitFrame(&set, TEngDatVersion::VUnknown);
    frame.LoadFile(sequenceNumber);
    bool accepted = false;
    if (queryEfc) {
        accepted = queryEfc(frame);
    } else {
        // A version 1 or 2 description has more rows than the dialog is high.
        QScrollArea scroll;
        scroll.setWidgetResizable(true);
        scroll.setFrameShape(QFrame::NoFrame);
        scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll.setWidget(&frame);
        accepted = QueryFrame(Tr("Edit EFC"), 400, scroll, this, 400);
        scroll.takeWidget();
    }
    if (accepted)
        frame.SaveFile();
}

void NewJobWizard::EngdatTarSelected(const std::string& typed) {
    const QList<QTreeWidgetItem*> selected = engdatFiles_->selectedItems();
    if (selected.isEmpty() || Path(typed).filename().empty() || outgoing_.empty())
        return;
    const Path archive = TarArchivePath(outgoing_, typed);
    if (FileExists(archive))
        return MyWin().ShowError(Format(Tr("The file \"%s\" already exists. Please choose another name."), archive));
    std::vector<TarSource> members;
    for (const QTreeWidgetItem* row : selected)
        members.push_back({row->text(0).toStdString(), Path(row->data(0, kPathRole).toString().toStdString())});
    if (!WriteArchive(archive, members))
        return;
    for (const TarSource& member : members)
        try {
            DeleteFile(member.file);
        } catch (const std::exception& error) {
            MyWin().ShowError(Format(Tr("Error deleting file \"%s\": %s"), member.file, error.what()));
        }
    // The archive is listed and described as a new file; the descriptions are numbered afresh in row order.
    InitEngDatFiles(true);
}

void NewJobWizard::EngdatFilesNext() {
    const auto* oftp = dynamic_cast<const TOFTPPartnerRead*>(partner_.get());
    if (engdatFiles_->topLevelItemCount() == 0 || !oftp) {
        jobType_ = jtNormal;
        return accept();
    }
    GenerateDefaultExtInfo(*XMLData_, *oftp);
    InitFinishPage();
}

void NewJobWizard::InitEngPartStep(bool initValues) {
    if (initValues) {
        LoadEngdatFileList();
        std::vector<Path> files;
        for (const auto& line : *fileSelection_)
            files.push_back(line->FullFileName());
        initEngPart_ = false;
        try {
            selectEngpart_->Start(DirMan().Decode("$DATA$\\Engpart\\Engpart_own.dat"),
                                  DirMan().Decode("$DATA$\\Engpart\\" + partner_->GetKeyCode() + ".dat"), files);
        } catch (const std::exception& error) {
            MyWin().ShowError(error.what());
        }
    }
    title_->setText(Q(Tr("ENGPART")));
    stepDescription_->setText(
        Q(Tr("Please select the contacts in both companies and the additional information for the files.")));
    next_->setText(Q(Tr("Create job")));
    back_->setText(Q(Tr("Back")));
    cancel_->setText(Q(Tr("Cancel")));
    back_->setEnabled(true);
    next_->setEnabled(selectEngpart_->IsAbsEmpfOkay());
    Show(engpartInput);
}

void NewJobWizard::EngpartNext() {
    if (!selectEngpart_->IsAbsEmpfOkay())
        return;
    if (selectEngpart_->FileCount() == 0) {
        jobType_ = jtNormal;
        return accept();
    }
    InitFinishPage();
}

void NewJobWizard::InitFinishPage() {
    cancel_->setEnabled(false);
    next_->setEnabled(false);
    back_->setEnabled(false);
    title_->setText(Q(Tr("Creating job")));
    stepDescription_->clear();
    next_->setText(Q(Tr("Finish")));
    lblFileOfFiles_->setText(Q(Format(Tr("Processing file %d of %d"), 0, 0)));
    fileProgress_->clear();
    memoMessages_->clear();
    Show(finish);
    const auto* oftp = dynamic_cast<const TOFTPPartnerRead*>(partner_.get());
    const JobTimeChoice time = TimeChoice();
    // The engine calls back on this thread; the form stays open until the end arrives, and the guard covers a form
    // that went all the same.
    QPointer<NewJobWizard> self(this);
    EngdatJobOptions options{.logHook =
                                 [self](const TSWMessageData& message) {
                                     if (self)
                                         self->SWHook(message);
                                 },
                             .nextTry = time.startDate.Date() + time.startTime,
                             .onFinished =
                                 [self](const TRunOnceData& result) {
                                     if (self)
                                         self->CreateEngdatFinished(result);
                                 }};
    processing_ = true;
    bool queued = false;
    try {
        if (!oftp)
            throw Exception(Tr("ENGDAT packages are sent over OFTP only."));
        if (jobType_ == jtEngdat)
            queued = CreateEngdat(XMLData_->Clone(), outgoing_, std::move(options));
        else
            queued = selectEngpart_->Finish(*oftp, true, std::move(options));
        if (!queued)
            SWHook({.messageType = TSWMessageType::smtError,
                    .msgText = Tr("The filter engine is not running, so no ENGDAT package can be built.")});
    } catch (const std::exception& error) {
        SWHook({.messageType = TSWMessageType::smtError, .msgText = error.what()});
    }
    if (!queued)
        CreateEngdatFinished({.result = TFilterGraphResult::fgrError});
}

void NewJobWizard::SWHook(const TSWMessageData& message) {
    using enum TSWMessageType;
    switch (message.messageType) {
    case smtStatus: return memoMessages_->appendPlainText(Q(message.msgText));
    case smtHint: return memoMessages_->appendPlainText(Q("[" + Tr("Hint") + "] " + message.msgText));
    case smtWarning: return memoMessages_->appendPlainText(Q("[" + Tr("Warning") + "] " + message.msgText));
    case smtError: return memoMessages_->appendPlainText(Q("[" + Tr("Error") + "] " + message.msgText));
    default: break;
    }
    const std::string step = StepOf(message.sender);
    const bool files = step == "FOREACHFILE";
    if (!files && step != "GZIP")
        return;
    QProgressBar& bar = files ? *pgbFiles_ : *pgbGZip_;
    if (message.messageType == smtProgressInit) {
        // A maximum of 0 would turn the bar into a busy indicator that never ends; a step too small to count is one.
        const auto* maximum = std::get_if<std::int64_t>(&message.extraData);
        bar.setMaximum(maximum ? static_cast<int>(std::clamp<std::int64_t>(*maximum, 1, INT_MAX)) : 1);
        bar.setValue(0);
    } else if (message.messageType == smtProgress) {
        bar.setValue(std::min(bar.value() + 1, bar.maximum()));
    } else if (message.messageType == smtProgressMax) {
        bar.setValue(bar.maximum());
        memoMessages_->appendPlainText(Q(Tr("All files processed")));
    }
    if (files)
        lblFileOfFiles_->setText(Q(Format(Tr("Processing file %d of %d"), pgbFiles_->value(), pgbFiles_->maximum())));
}

void NewJobWizard::CreateEngdatFinished(const TRunOnceData& result) {
    memoMessages_->appendPlainText(
        Q(result.result == TFilterGraphResult::fgrOk ? Tr("Job successfully created.") : Tr("Error creating Job.")));
    processing_ = false;
    next_->setEnabled(true);
}

void NewJobWizard::reject() {
    // The package is on its way: the form can only be finished, and closing it once the end is known finishes it.
    if (processing_)
        return;
    if (step_ == finish)
        return accept();
    QDialog::reject();
}

void NewJobWizard::closeEvent(QCloseEvent* event) {
    if (processing_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace qx5
