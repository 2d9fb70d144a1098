/*
 * Shows partners above and the files of the selected partner below, for one view of the folders at
 * a time. One background thread counts files per partner and another reads the listed folder; both
 * post their results to the main thread, where the widgets are changed. Each result carries the
 * number of its run and is dropped when a newer run has begun or the page is gone. The commands
 * work on the selected files and the remembered folders, check again what the menu already
 * restricts, and mostly end by reading the folder again.
 */
#include "gui/folders/folder_browser.h"

#include "common/dialogs/my_windows.h"
#include "common/oplog/sys_watch.h"
#include "common/partners/partners.h"
#include "common/settings/settings.h"
#include "ediprocessing/vda_od_interface.h"
#include "engdat/engdat_processing.h"
#include "filterengine/filters/ebcdic.h"
#include "foundation/dates.h"
#include "foundation/text.h"
#include "gui/engdat/engdat_eval_viewer.h"
#include "gui/folders/manual_post_proc.h"
#include "gui/widgets/background_task.h"
#include "gui/widgets/desktop_open.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/qt_text.h"
#include "oftp/postproc/external_op.h"
#include "partners/oftp_partner_base.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/main_loop.h"
#include "platform/services.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMimeDatabase>
#include <QSplitter>
#include <QVBoxLayout>
#include <atomic>

namespace qx5 {
namespace {

// The values behind a partner row, all kept on column 0: the key code finds the row again, while
// count and time serve sorting. The texts of columns 1 and 2 are for display only.
constexpr int kKeyCodeRole = Qt::UserRole;
constexpr int kCountRole = Qt::UserRole + 1;
constexpr int kTimeRole = Qt::UserRole + 2;

/// A partner row: names in order regardless of case, counts and times by value.
class PartnerRow final : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;

    // Comparing the stored numbers puts 9 before 10, which their texts would reverse. A row that
    // has not been counted yet has no time and sorts as 0.
    bool operator<(const QTreeWidgetItem& other) const override {
        switch (treeWidget() ? treeWidget()->sortColumn() : 0) {
        case 1: return data(0, kTimeRole).toDouble() < other.data(0, kTimeRole).toDouble();
        case 2: return data(0, kCountRole).toLongLong() < other.data(0, kCountRole).toLongLong();
        default: return text(0).compare(other.text(0), Qt::CaseInsensitive) < 0;
        }
    }
};

/// A received file is shown, never run: programs and launchers are refused.
bool SafeToOpen(const Path& file) {
    const QFileInfo info(Q(file.string()));
    if (info.isExecutable())
        return false;
    // A launcher or script may lack the execute permission, so the type is tested as well. The
    // substring test covers names such as application/x-executable.
    const QString mime = QMimeDatabase().mimeTypeForFile(info).name();
    return !mime.contains("executable") && mime != "application/x-desktop" && mime != "application/x-shellscript";
}

/// Writes a converted copy beside each file, replacing one of an earlier conversion; stops between two files once
/// `stop` is set. Gives a line for each file that failed.
std::vector<std::string> ConvertedCopies(const std::vector<Path>& sources, bool toEbcdic,
                                         const std::atomic<bool>& stop) {
    std::vector<std::string> failed;
    for (const Path& source : sources) {
        // Files left out by a stop are not failures and get no line in the result.
        if (stop)
            break;
        // The suffix is added to the whole name, so data.txt becomes data.txt.ebcdic and keeps its
        // own extension.
        const Path target = source.string() + (toEbcdic ? ".ebcdic" : ".ascii");
        try {
            // The source is opened first: if that throws, the target has not been created or
            // replaced. The error is noted and the next file still gets its turn.
            TFileStreamEx input(source);
            TFileStreamEx output(target, FileMode::Create);
            if (toEbcdic)
                GermanAnsiToEbcdicStream(input, output, {}, false);
            else
                GermanEbcdicToAnsiStream(input, output, false);
        } catch (const std::exception& error) {
            failed.push_back(source.string() + ": " + error.what());
        }
    }
    return failed;
}

} // namespace

FolderBrowser::FolderBrowser(QWidget* parent)
    : QWidget(parent), partners_(new QTreeWidget), files_(new QTreeView), openFolder_(new QAction(this)),
      openFile_(new QAction(this)), openExplorer_(new QAction(this)), delete_(new QAction(this)),
      viewAll_(new QAction(this)), showEngdat_(new QAction(this)), manualPostProc_(new QAction(this)),
      repeatEDI_(new QAction(this)), repeatExtPostProc_(new QAction(this)), toEbcdic_(new QAction(this)),
      toAscii_(new QAction(this)) {
    // The commands and headers are named again whenever the language changes.
    captions_ = {{openFolder_, TrNoop("Open directory in Windows Explorer")},
                 {openFile_, TrNoop("Open file")},
                 {openExplorer_, TrNoop("Show in Windows Explorer")},
                 {delete_, TrNoop("Delete file(s)")},
                 {viewAll_, TrNoop("Show only directories containing files")},
                 {showEngdat_, TrNoop("Show ENGDAT information")},
                 {manualPostProc_, TrNoop("Manual postprocessing")},
                 {repeatEDI_, TrNoop("Repeat EDI processing")},
                 {repeatExtPostProc_, TrNoop("Repeat external postprocessing")},
                 {toEbcdic_, TrNoop("Convert file(s) from ASCII to EBCDIC")},
                 {toAscii_, TrNoop("Convert file(s) from EBCDIC to ASCII")}};
    partners_->setColumnCount(3);
    // Needs the captions filled in above, since it takes the text of each command from them.
    Retranslate();
    partners_->setRootIsDecorated(false);
    partners_->setSortingEnabled(true);
    partners_->sortByColumn(0, Qt::AscendingOrder);
    partners_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    partners_->header()->setStretchLastSection(false);
    partners_->header()->resizeSection(1, 160);
    partners_->header()->resizeSection(2, 100);
    partners_->setContextMenuPolicy(Qt::ActionsContextMenu);
    partners_->addAction(openFolder_);
    connect(partners_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { SelectPartner(item); });

    // The model must be set before the selection signal is connected below: the view creates its
    // selection model for this model, and setting another would leave the connection on the old
    // one.
    files_->setModel(&fileModel_);
    files_->setRootIsDecorated(false);
    files_->setUniformRowHeights(true);
    files_->setSortingEnabled(true);
    files_->sortByColumn(FileListModel::name, Qt::AscendingOrder);
    files_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    files_->setSelectionBehavior(QAbstractItemView::SelectRows);
    files_->header()->setSectionResizeMode(FileListModel::name, QHeaderView::Stretch);
    files_->header()->setStretchLastSection(false);
    files_->header()->resizeSection(FileListModel::status, 60);
    files_->header()->resizeSection(FileListModel::size, 120);
    files_->header()->resizeSection(FileListModel::date, 150);
    files_->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (QAction* action : {manualPostProc_, repeatEDI_, repeatExtPostProc_, toEbcdic_, toAscii_})
        files_->addAction(action);
    auto* postProcSeparator = new QAction(this);
    postProcSeparator->setSeparator(true);
    files_->addAction(postProcSeparator);
    for (QAction* action : {openFile_, openExplorer_})
        files_->addAction(action);
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    files_->addAction(separator);
    files_->addAction(delete_);
    delete_->setShortcut(QKeySequence::Delete);
    // Limits the key to the file list having the focus; pressing Delete in the partner list does
    // not reach this command.
    delete_->setShortcutContext(Qt::WidgetShortcut);
    connect(files_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateActions(); });
    connect(files_, &QTreeView::doubleClicked, this, [this] { OpenFile(false); });

    connect(openFolder_, &QAction::triggered, this, [this] { OpenFolder(); });
    connect(openFile_, &QAction::triggered, this, [this] { OpenFile(false); });
    connect(openExplorer_, &QAction::triggered, this, [this] { OpenFile(true); });
    connect(delete_, &QAction::triggered, this, [this] { DeleteFiles(); });
    connect(manualPostProc_, &QAction::triggered, this, [this] { RunManualPostProc(); });
    connect(repeatEDI_, &QAction::triggered, this, [this] { RepeatEDI(); });
    connect(repeatExtPostProc_, &QAction::triggered, this, [this] { RepeatExternalPostProc(); });
    connect(toEbcdic_, &QAction::triggered, this, [this] { Convert(true); });
    connect(toAscii_, &QAction::triggered, this, [this] { Convert(false); });
    connect(showEngdat_, &QAction::triggered, this, [this] { ShowEngdatInformation(); });
    showEngdat_->setIcon(Icon(Ico::search));
    viewAll_->setCheckable(true);
    viewAll_->setIcon(Icon(Ico::filter));
    viewAllPartners_ = Settings().Get(kShowDirsViewAll);
    // The command means the reverse of the stored setting. It is checked before its signal is
    // connected, so restoring the state does not start a scan.
    viewAll_->setChecked(!viewAllPartners_);
    connect(viewAll_, &QAction::toggled, this, [this](bool onlyWithFiles) {
        viewAllPartners_ = !onlyWithFiles;
        // Partners without files are deleted from the tree, not hidden, so showing them again
        // takes a new reading of the list.
        ReadPartnerList(view_);
    });

    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(partners_);
    splitter->addWidget(files_);
    splitter->setStretchFactor(1, 1);
    splitter_ = splitter;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
    UpdateActions();
}

void FolderBrowser::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first showing sets the sizes, so that a splitter the operator has moved stays put
    // when the page is hidden and shown again.
    if (std::exchange(partnersHeightSet_, true))
        return;
    // A stored height that would leave the files less than 200 pixels gives way to the default.
    const int stored = Settings().Get(kShowDirsPartnersHeight);
    // With a height of 500, a stored 250 is kept, as 300 is not below it, but a stored 350 becomes
    // 200. On a page 150 high the partners ask for 200 and the files get the minimum of 1.
    const int partners = height() - 200 < stored ? 200 : stored;
    splitter_->setSizes({partners, std::max(1, height() - partners)});
}

// The threads hold a plain pointer to this page, so they must end before its members are
// destroyed.
FolderBrowser::~FolderBrowser() {
    StopThreads();
}

void FolderBrowser::StopThreads() {
    // The threads are joined: none outlives the page, and nothing they report later touches it.
    ++scanNumber_;
    // Raising both numbers makes results that are already queued for the main thread count as
    // outdated. Assigning an empty thread object then requests a stop and waits, so the caller is
    // held up until the work in hand has noticed its stop token.
    ++readNumber_;
    scan_ = {};
    read_ = {};
    scansPending_ = 0;
    reading_ = false;
}

void FolderBrowser::FreeFrame() {
    // The two values written here are read back by the constructor and by the first showing.
    StopThreads();
    try {
        Settings().Write({TSettingsManager::Change(kShowDirsViewAll, viewAllPartners_),
                          TSettingsManager::Change(kShowDirsPartnersHeight, partners_->height())});
    } catch (const std::exception&) {
        // Losing a list height is not worth a message at exit.
    }
}

// Starts a view from nothing: old work is stopped, every partner gets a row without figures, and
// the scan fills these in one by one. The file list does not wait for the scan, as the first
// partner is selected at once.
void FolderBrowser::ReadPartnerList(TShowDirType view) {
    StopThreads();
    // Set before a partner is selected below, because the reading of the folder takes the view
    // from here.
    view_ = view;
    openFolder_->setVisible(true);
    delete_->setVisible(view == TShowDirType::sdtIndir || view == TShowDirType::sdtSent);
    manualPostProc_->setVisible(view == TShowDirType::sdtIndir);
    repeatEDI_->setVisible(view == TShowDirType::sdtIndir && VDAOdInterface() != nullptr);
    repeatExtPostProc_->setVisible(view == TShowDirType::sdtIndir && FindService<TExternalOp>() != nullptr);
    // Without a partner to select, the empty key code keeps the folder command disabled and makes
    // it do nothing.
    listedKeyCode_.clear();
    fileModel_.Clear();
    // Keeps clearing and filling the tree from reporting current rows, each of which would start a
    // reading of a folder. The first partner is therefore selected by an explicit call further
    // down.
    const QSignalBlocker blocker(partners_);
    partners_->clear();
    std::vector<TPartnerInfo> partners = Partners().GetPartners();
    for (const TPartnerInfo& partner : partners) {
        auto* item = new PartnerRow(partners_, QStringList{Q(partner.name)});
        item->setData(0, kKeyCodeRole, Q(partner.keyCode));
        item->setData(0, kCountRole, 0);
    }
    // Counted before the list is moved into the thread, which leaves it without dependable
    // contents here.
    scansPending_ = static_cast<int>(partners.size());
    const std::uint64_t number = scanNumber_;
    scan_ = std::jthread(
        [this, number, view, partners = std::move(partners), alive = std::weak_ptr<int>(alive_)](std::stop_token stop) {
            for (const TPartnerInfo& partner : partners) {
                if (stop.stop_requested())
                    return;
                // No entry ends the whole scan, not just this partner; the partners after it keep
                // their rows without figures.
                std::optional<TPartnerEntry> entry = CountPartnerFiles(partner, view, stop);
                if (!entry)
                    return;
                MainThread().Post([this, number, alive, entry = std::move(*entry)] {
                    // The order of the tests matters: the run number is a member of the page, so
                    // it may be read only once the weak pointer has shown that the page still
                    // exists.
                    if (alive.lock() && number == scanNumber_)
                        PartnerCounted(entry);
                });
            }
        });
    if (partners_->topLevelItemCount() > 0) {
        partners_->setCurrentItem(partners_->topLevelItem(0));
        SelectPartner(partners_->topLevelItem(0));
    }
    UpdateActions();
}

void FolderBrowser::PartnerCounted(const TPartnerEntry& entry) {
    --scansPending_;
    for (int i = 0; i < partners_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = partners_->topLevelItem(i);
        // The row is looked up by key code, since sorting or removed rows may have changed its
        // position after the scan began.
        if (item->data(0, kKeyCodeRole).toString().toStdString() != entry.partnerKeyCode)
            continue;
        if (entry.fileCount == 0 && !viewAllPartners_) {
            // Noted before the row is deleted: deleting the current row can make another one
            // current and so change the listed key code. If that has already started the new
            // partner's reading, the explicit call below finds it under way and returns.
            const bool listed = entry.partnerKeyCode == listedKeyCode_;
            delete item;
            if (listed && partners_->currentItem())
                SelectPartner(partners_->currentItem());
            return;
        }
        item->setData(0, kCountRole, QVariant::fromValue<qlonglong>(entry.fileCount));
        item->setData(0, kTimeRole, entry.lastFileTime.ToSerial());
        // A default time stands for no file and is shown as an empty cell, as is a count of 0.
        item->setText(1, entry.lastFileTime != DateTime() ? Q(DateTimeToStr(entry.lastFileTime)) : QString());
        item->setText(2, entry.fileCount > 0 ? QString::number(entry.fileCount) : QString());
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        QFont font = item->font(0);
        font.setBold(entry.fileCount > 0);
        for (int column = 0; column < 3; ++column)
            item->setFont(column, font);
        return;
    }
}

// Selecting the listed partner again while its folder is being read leaves that reading alone;
// once it has ended, the folder is read anew. With no row, or a partner that is no longer found,
// the present list stays.
void FolderBrowser::SelectPartner(QTreeWidgetItem* item) {
    if (!item)
        return;
    const std::string keyCode = item->data(0, kKeyCodeRole).toString().toStdString();
    if (keyCode == listedKeyCode_ && reading_)
        return;
    const std::optional<TPartnerInfo> partner = Partners().FindPartner(keyCode);
    if (!partner)
        return;
    // Key code and folders change together, and the commands use these rather than the current
    // row, so they keep to the partner whose files are shown.
    listedKeyCode_ = keyCode;
    listedFolders_ = PartnerFolders::Of(*partner);
    RefreshFileList();
}

void FolderBrowser::RefreshFileList() {
    // The number goes up first, so batches of the old reading that are still queued are dropped.
    // The old thread is then joined before the list is cleared and the new one starts.
    ++readNumber_;
    read_ = {};
    fileModel_.Clear();
    reading_ = true;
    const std::uint64_t number = readNumber_;
    // The flag is changed only on the main thread, so it needs no lock. A stopped reading also
    // gets here, but its number is outdated by then and it cannot clear the flag of its successor.
    const auto done = [this, number, alive = std::weak_ptr<int>(alive_)] {
        MainThread().Post([this, number, alive] {
            if (alive.lock() && number == readNumber_)
                reading_ = false;
        });
    };
    // Folders and view are copied into the thread; choosing another partner or view does not
    // change them during the reading.
    read_ = std::jthread([this, number, done, folders = listedFolders_, view = view_,
                          alive = std::weak_ptr<int>(alive_)](std::stop_token stop) {
        ReadPartnerDir(folders, view, stop, [&](std::vector<TSearchRecEx> batch) {
            MainThread().Post([this, number, alive, batch = std::move(batch)]() mutable {
                if (alive.lock() && number == readNumber_)
                    fileModel_.Add(std::move(batch));
            });
        });
        done();
    });
    UpdateActions();
}

// Gives copies of the records instead of row numbers, because a batch that is merged later shifts
// the rows and a refresh clears them.
std::vector<TSearchRecEx> FolderBrowser::SelectedFiles() const {
    std::vector<TSearchRecEx> selected;
    for (const QModelIndex& index : files_->selectionModel()->selectedRows())
        selected.push_back(fileModel_.At(index.row()));
    return selected;
}

void FolderBrowser::UpdateActions() {
    const std::vector<TSearchRecEx> selected = files_->selectionModel() ? SelectedFiles() : std::vector<TSearchRecEx>{};
    const std::size_t count = selected.size();
    openFile_->setEnabled(count > 0);
    openExplorer_->setEnabled(count > 0);
    delete_->setEnabled(count > 0 && view_ != TShowDirType::sdtOutdir);
    openFolder_->setEnabled(!listedKeyCode_.empty());
    // The count is tested first, so that front() is not called on an empty selection.
    showEngdat_->setEnabled(count == 1 && IsEngdatPackageName(selected.front().fileName));
    // One fitting file is enough to enable the command in a mixed selection. The command itself
    // then passes over the others: those marked "*" go to manual postprocessing, the rest to the
    // external one.
    manualPostProc_->setEnabled(
        view_ == TShowDirType::sdtIndir &&
        std::any_of(selected.begin(), selected.end(), [](const auto& f) { return f.status == "*"; }));
    // The conversions write beside the file, which only the incoming and the sent files allow.
    const bool convertible = count > 0 && (view_ == TShowDirType::sdtIndir || view_ == TShowDirType::sdtSent);
    toEbcdic_->setEnabled(convertible);
    toAscii_->setEnabled(convertible);
    repeatExtPostProc_->setEnabled(
        view_ == TShowDirType::sdtIndir &&
        std::any_of(selected.begin(), selected.end(), [](const auto& f) { return f.status != "*"; }));
}

void FolderBrowser::RepeatExternalPostProc() {
    auto* external = FindService<TExternalOp>();
    const std::optional<TPartnerInfo> partner = Partners().FindPartner(listedKeyCode_);
    if (!external || !partner || view_ != TShowDirType::sdtIndir)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    {
        const auto operation = SysWatch().BeginOperation("User");
        // The selection is read here, before the refresh at the end clears the list.
        for (const TSearchRecEx& file : SelectedFiles())
            if (file.status != "*") // kept for the post-processing, not yet a plain file
                external->DoExecute(file.fileName, listedFolders_.in, 0, partner->name);
    }
    QApplication::restoreOverrideCursor();
    RefreshFileList();
}

// The result is never null: in another view, or without a marked file in the selection, it is an
// empty list, which callers recognise by its count.
std::unique_ptr<TFileList> FolderBrowser::PostProcFiles() const {
    auto files = std::make_unique<TFileList>();
    if (view_ != TShowDirType::sdtIndir)
        return files;
    for (const TSearchRecEx& file : SelectedFiles())
        if (file.status == "*")
            files->AddFile(ListedFilePath(listedFolders_, view_, file));
    return files;
}

void FolderBrowser::Convert(bool toEbcdic) {
    if (view_ != TShowDirType::sdtIndir && view_ != TShowDirType::sdtSent)
        return;
    // The paths are gathered on the main thread, so the background work touches neither the model
    // nor the selection.
    std::vector<Path> sources;
    for (const TSearchRecEx& file : SelectedFiles())
        sources.push_back(ListedFilePath(listedFolders_, view_, file));
    std::vector<std::string> failed;
    std::atomic<bool> stop = false;
    // Both functions refer to local variables, and the failures are read right after the call, so
    // this relies on the work having ended when the call returns. The flag is atomic because it
    // can be set while the conversion reads it.
    RunInBackground(
        this, (toEbcdic ? toEbcdic_ : toAscii_)->text().toStdString(),
        [&] { failed = ConvertedCopies(sources, toEbcdic, stop); }, [&] { stop = true; });
    if (!failed.empty())
        MyWin().ShowError(Tr("The files could not be converted."), JoinStrings(failed, "\n"));
    // Also done after a stop or a failure, as some copies may have been written by then.
    RefreshFileList();
}

void FolderBrowser::RepeatEDI() {
    TVDAOdInterface* edi = VDAOdInterface();
    if (!edi || view_ != TShowDirType::sdtIndir)
        return;
    int queued = 0;
    {
        const auto operation = SysWatch().BeginOperation("EDIUser");
        for (const TSearchRecEx& file : SelectedFiles()) {
            if (file.status == "*")
                continue; // kept for the post-processing, not yet a plain file
            const Path path = ListedFilePath(listedFolders_, view_, file);
            // Each file gets an identifier of its own, which goes with it into the processing.
            const TGPID gpid = SysWatch().GetNewGPID(path.string());
            SysWatch().Status(Format(Tr("Reprocessing EDI file \"%s\"."), path.string()));
            edi->PutIncoming(path, listedKeyCode_, gpid, 0);
            ++queued;
        }
    }
    // A selection of nothing but files marked "*" ends here without signal or message. With three
    // files of which one is marked, two are queued and the message says 2.
    if (queued == 0)
        return;
    // One signal for the whole batch, given after the last file has been put in.
    edi->SignalNewEDI();
    MyWin().ShowMessage(
        Format(Tr("EDI processing started for %d file(s).\r\nFor processing details check EDI protocol."), queued));
}

void FolderBrowser::Retranslate() {
    for (const auto& [action, text] : captions_)
        action->setText(Q(Tr(text)));
    partners_->setHeaderLabels({Q(Tr("Partner")), Q(Tr("latest file from")), Q(Tr("file count"))});
    // Dates in the form of the language now chosen, as the file list shows them.
    for (int row = 0; row < partners_->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = partners_->topLevelItem(row);
        const QVariant time = item->data(0, kTimeRole);
        // A row not counted yet has no time at all, and a partner without files has the default
        // one; both keep their empty cell.
        if (time.isValid() && DateTime::FromSerial(time.toDouble()) != DateTime())
            item->setText(1, Q(DateTimeToStr(DateTime::FromSerial(time.toDouble()))));
    }
    fileModel_.Retranslate();
}

void FolderBrowser::RunManualPostProc() {
    std::unique_ptr<TFileList> files = PostProcFiles();
    const std::optional<TPartnerInfo> partner = Partners().FindPartner(listedKeyCode_);
    // Tested while the list is still owned here, as the call below hands it over to the dialog.
    if (files->Count() == 0 || !partner || !TOFTPPartnerBase::Supports(partner->typ))
        return;
    if (ManualPostProcDialog::CreateAndShow(std::move(files), partner->name, partner->keyCode, listedFolders_.in, this))
        RefreshFileList();
}

void FolderBrowser::OpenFolder() {
    if (listedKeyCode_.empty())
        return;
    const Path folder = view_ == TShowDirType::sdtIndir ? listedFolders_.in : listedFolders_.out;
    if (folder.empty() || !DirectoryExists(folder)) {
        MyWin().ShowError(Format(Tr("The directory \"%s\" doesn't exist."), folder.string()));
        return;
    }
    OpenOnDesktop(*this, folder, Tr("No file manager is set up on this desktop to show the folder."));
}

void FolderBrowser::OpenFile(bool inFolder) {
    const std::vector<TSearchRecEx> selected = SelectedFiles();
    if (selected.empty())
        return;
    const Path file = ListedFilePath(listedFolders_, view_, selected.front());
    // Only the first selected file counts, for both commands. Showing its folder does not open the
    // file, so this branch comes before the test for programs.
    if (inFolder) {
        OpenOnDesktop(*this, file.parent_path(), Tr("No file manager is set up on this desktop to show the folder."));
        return;
    }
    if (!SafeToOpen(file)) {
        MyWin().ShowError(Format(Tr("The file \"%s\" is a program, and is not opened."), file.string()));
        return;
    }
    OpenOnDesktop(*this, file, Tr("No program is set up on this desktop to open the file."));
}

void FolderBrowser::ShowEngdatInformation() {
    const std::vector<TSearchRecEx> selected = SelectedFiles();
    if (selected.size() != 1 || !IsEngdatPackageName(selected.front().fileName))
        return;
    const auto operation = SysWatch().BeginOperation("USER");
    // Every file of a package names its message: the same name with the sequence number 1.
    const Path file = ListedFilePath(listedFolders_, view_, selected.front());
    // The first 23 characters are shared by the package: a name that goes on with 003 leads to the
    // same name with 001, and a file that is 001 itself leads back to itself.
    const Path header = file.parent_path() / (selected.front().fileName.substr(0, 23) + "001");
    if (!FileExists(header)) {
        MyWin().ShowError(Format(Tr("Required ENGDAT header file \"%s\" not found."), header.filename().native()));
        return;
    }
    try {
        ExecuteENGDATEval(header, this);
        RefreshFileList(); // extracting may have added and renamed files of the folder
    } catch (const std::exception& error) {
        MyWin().ShowError(Format(Tr("Error evaluating ENGDAT header. The file \"%s\" might be corrupted or is not an "
                                    "ENGDAT header file."),
                                 header.filename().native()),
                          Format(Tr("Error message:\r\n%s"), error.what()));
    }
}

void FolderBrowser::DeleteFiles() {
    if (view_ == TShowDirType::sdtOutdir)
        return;
    // The paths come from the partner whose files are listed, whatever the partner list shows now.
    std::vector<Path> paths;
    // Collected before the question is asked: should the list change while the dialog is open, the
    // files deleted are still those that the operator confirmed.
    for (const TSearchRecEx& file : SelectedFiles())
        paths.push_back(ListedFilePath(listedFolders_, view_, file));
    if (paths.empty())
        return;
    const std::string text = paths.size() == 1
                                 ? Format(Tr("Do you really want to delete the file \"%s\"?"), paths.front().string())
                                 : Format(Tr("Do you really want to delete %d selected files?"), paths.size());
    // Any answer other than yes, however the dialog was left, deletes nothing.
    if (MyWin().MessageDialog({Tr("Delete file(s)?"),
                               text,
                               {},
                               {TModalResult::mrYes, TModalResult::mrNo},
                               TMsgDlgType::mtConfirmation}) != TModalResult::mrYes)
        return;
    std::vector<std::string> failed;
    // Each file is tried by itself, so one that cannot be moved does not keep the others from the
    // trash. The failures are reported together, and the list is read again in either case.
    for (const Path& path : paths)
        try {
            MoveToTrash(path);
        } catch (const std::exception& error) {
            failed.push_back(path.string() + ": " + error.what());
        }
    if (!failed.empty())
        MyWin().ShowError(Tr("The files could not be moved to the trash."), JoinStrings(failed, "\n"));
    RefreshFileList();
}

} // namespace qx5
