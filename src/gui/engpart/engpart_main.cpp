/*
 * Keeps the list of received packages and sheets on screen and carries out commands on the
 * selected row. The entries live in entries_, and the list widget is rebuilt from them in the same
 * order, so a row number is also an index into Lines(). Menu and tool bar share one set of
 * actions, whose enabled state follows the selection. Dialogs of other screens are reached through
 * the table from EngpartDialogs(), which has to be filled before the window is made, because
 * BuildCommands decides once which commands appear. Loading, saving and reading a sheet report
 * their exceptions as messages instead of passing them on.
 */
#include "gui/engpart/engpart_main.h"

#include "common/backup/backup_manager.h"
#include "common/dialogs/my_windows.h"
#include "common/folders/dir_manager.h"
#include "engdat/engpart/engpart_merge.h"
#include "gui/engpart/engpart_main_hooks.h"
#include "gui/engpart/engpart_main_partner.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/qt_text.h"
#include "gui/widgets/tool_bar_fit.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/format.h"

#include <QEvent>
#include <QListWidget>
#include <QMenuBar>
#include <QToolBar>

namespace qx5 {

// The table is created on the first call and shared by every caller. A hook that nobody has set is
// an empty function and tests as false, which callers check before using it.
EngpartMainDialogs& EngpartDialogs() {
    static EngpartMainDialogs dialogs;
    return dialogs;
}

TMainEngpart::TMainEngpart(QWidget* parent) : QMainWindow(parent), list_(new QListWidget) {
    setObjectName("MainEngpart");
    list_->setObjectName("ListEngFiles");
    setCentralWidget(list_);
    setMinimumSize(320, 200);
    resize(640, 360);
    // Has to run before a row change can be signalled, because UpdateCommands dereferences delete_
    // and evaluate_, which are null until then.
    BuildCommands();
    texts_.Retranslate();
    setWindowTitle(Q(Tr("ENGPART manager")));
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { Evaluate(); });
    connect(list_, &QListWidget::currentRowChanged, this, [this] { UpdateCommands(); });
    // Only reads the entries; the rows appear when showEvent calls ShowMainEng.
    LoadList();
}

TMainEngpart::~TMainEngpart() = default;

void TMainEngpart::BuildCommands() {
    const EngpartMainDialogs& dialogs = EngpartDialogs();
    QMenu* file = texts_.Caption(menuBar()->addMenu(QString()), TrNoop("File"));
    connect(texts_.Caption(file->addAction(Icon(Ico::refresh), {}), TrNoop("Refresh list")), &QAction::triggered, this,
            [this] { ShowMainEng(); });
    // Whether the command exists is decided now, but the hook itself is fetched again at each
    // click.
    if (dialogs.sortingSettings)
        connect(texts_.Caption(file->addAction(QString()), TrNoop("Sorting...")), &QAction::triggered, this,
                [this] { EngpartDialogs().sortingSettings(this); });
    file->addSeparator();
    QAction* close = texts_.Caption(file->addAction(Icon(Ico::quit), {}), TrNoop("Close"));
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
    // Hides the window without destroying it, so the entries stay in memory and AddReceived can
    // show it again.
    connect(close, &QAction::triggered, this, &QWidget::hide);

    QMenu* edit = texts_.Caption(menuBar()->addMenu(QString()), TrNoop("Edit"));
    ownData_ = texts_.Caption(edit->addAction(Icon(Ico::edit), {}), TrNoop("Edit base data..."));
    ownData_->setObjectName("SpeedOwnData");
    // Set once: a hook filled in after construction would leave this action hidden.
    ownData_->setVisible(static_cast<bool>(dialogs.editOwnData));
    connect(ownData_, &QAction::triggered, this, [this] { SpeedOwnDataClick(); });
    partner_ = texts_.Caption(edit->addAction(Icon(Ico::partners), {}), TrNoop("Administrate partner data..."));
    partner_->setObjectName("SpeedPartner");
    partner_->setVisible(static_cast<bool>(dialogs.partnerMenu));
    connect(partner_, &QAction::triggered, this, [this] { SpeedPartnerClick(); });
    edit->addSeparator();
    delete_ = texts_.Caption(edit->addAction(Icon(Ico::remove), {}), TrNoop("Delete entry"));
    delete_->setObjectName("SpeedButton1");
    connect(delete_, &QAction::triggered, this, [this] { DeleteLine(); });
    evaluate_ = texts_.Caption(edit->addAction(Icon(Ico::search), {}), TrNoop("Evaluate entry..."));
    evaluate_->setObjectName("SpeedButton2");
    connect(evaluate_, &QAction::triggered, this, [this] { Evaluate(); });

    QToolBar* tools = addToolBar(QString());
    tools->setObjectName("EngpartTools");
    tools->setMovable(false);
    // These are the same action objects as in the menu, so enabling or hiding one takes effect in
    // both places.
    tools->addActions({ownData_, partner_, delete_, evaluate_});
    KeepToolBarInSight(*tools);
}

void TMainEngpart::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        texts_.Retranslate();
        setWindowTitle(Q(Tr("ENGPART manager")));
        ShowMainEng();
    }
    QMainWindow::changeEvent(event);
}

// Refreshes on every showing, so entries whose files vanished while the window was hidden are
// dropped before the operator sees the list.
void TMainEngpart::showEvent(QShowEvent* event) {
    ShowMainEng();
    QMainWindow::showEvent(event);
}

void TMainEngpart::LoadList() {
    try {
        // Noted before loading, so that only a file that was there beforehand is registered for
        // backup. If loading throws, the registration is skipped as well.
        const bool existed = FileExists(entries_.File());
        entries_.LoadList();
        if (existed)
            Backup().RegisterFile("$DATA$\\IncomingFiles.dat", TBackupType::btAll);
    } catch (const std::exception& error) {
        MyWin().ShowError(error.what());
    }
}

// A failed save leaves the entries in memory as they are, so the next successful save writes them
// too.
void TMainEngpart::SaveList() {
    try {
        entries_.SaveList();
    } catch (const std::exception& error) {
        MyWin().ShowError(Tr("The list of received ENGDAT files could not be saved."), error.what());
    }
}

void TMainEngpart::AddReceived(const std::vector<engpart::EngpartLine>& lines) {
    if (lines.empty())
        return;
    for (const engpart::EngpartLine& line : lines) {
        // Each line has its own try block, so one that cannot be appended is reported and the rest
        // are still taken.
        try {
            entries_.AppendLine(line);
        } catch (const std::exception& error) {
            MyWin().ShowError(error.what());
        }
    }
    SaveList();
    // A hidden window needs no explicit refresh, since show() leads to showEvent, which rebuilds
    // the list.
    if (isVisible())
        ShowMainEng();
    else
        show();
}

void TMainEngpart::ShowMainEng() {
    if (entries_.RemoveVanished())
        SaveList();
    list_->clear();
    // Only sheets carry the word in front: partner "X" gives "ENGPART - X" for a sheet and " - X"
    // for a package.
    for (const engpart::EngpartLine& line : entries_.Lines())
        list_->addItem(Q((line.isEngpart ? "ENGPART - " : " - ") + ToUtf8(line.partnerName)));
    // Called directly, so the commands fit the new rows even if the rebuild signalled no row
    // change.
    UpdateCommands();
}

// The current row is -1 when nothing is selected. The upper limit matters while the entries have
// already shrunk but the widget still has its old rows: with two entries left, row 2 gives no
// selection.
std::optional<std::size_t> TMainEngpart::Selected() const {
    const int row = list_->currentRow();
    if (row < 0 || static_cast<std::size_t>(row) >= entries_.Lines().size())
        return std::nullopt;
    return static_cast<std::size_t>(row);
}

void TMainEngpart::UpdateCommands() {
    const std::optional<std::size_t> selected = Selected();
    delete_->setEnabled(selected.has_value());
    // A package can be looked at only where the evaluation viewer is there.
    evaluate_->setEnabled(selected && (entries_.Lines()[*selected].isEngpart || EngpartDialogs().evaluateEngdat));
}

void TMainEngpart::DeleteLine() {
    const std::optional<std::size_t> selected = Selected();
    if (!selected)
        return;
    // The index is valid only up to this call; afterwards the rows have to be rebuilt before
    // Selected() is asked again.
    entries_.RemoveListElement(*selected);
    ShowMainEng();
    SaveList();
}

void TMainEngpart::Evaluate() {
    const std::optional<std::size_t> selected = Selected();
    if (!selected)
        return;
    // Copied, because the dialogs opened below can process events, and AddReceived may then change
    // the entries.
    const engpart::EngpartLine line = entries_.Lines()[*selected];
    if (!line.isEngpart) {
        if (EngpartDialogs().evaluateEngdat)
            EngpartDialogs().evaluateEngdat(this, Path(ToUtf8(line.engdatName)));
        return;
    }
    if (ReadSheetForPartner(Path(ToUtf8(line.engpartName)), ToUtf8(line.partnerID)))
        MyWin().ShowMessage(Tr("ENGPART file has been read."));
}

bool TMainEngpart::ReadSheetForPartner(const Path& sheet, const std::string& keyCode) {
    try {
        // Inside the try block because a key code that makes no usable file name throws; the
        // operator then gets the message below.
        const Path target = EngpartPartnerFile(keyCode, ".dat");
        bool keepExisting = false;
        if (FileExists(target)) {
            const TModalResult answer =
                MyWin().MessageDialog({.text = Tr("Overwrite existing data?"),
                                       .buttons = {TModalResult::mrYes, TModalResult::mrNo, TModalResult::mrCancel},
                                       .type = TMsgDlgType::mtConfirmation});
            if (answer != TModalResult::mrYes && answer != TModalResult::mrNo)
                return false;
            // Yes replaces the existing data, No still reads the sheet but with keepExisting set,
            // and any other answer leaves without reading. Without an existing file nothing is
            // asked.
            keepExisting = answer == TModalResult::mrNo;
        }
        engpart::ReadEngpartSheet(sheet, target, keepExisting);
        return true;
    } catch (const std::exception& error) {
        MyWin().ShowError(Format(Tr("The ENGPART file \"%s\" could not be read."), sheet.string()), error.what());
        return false;
    }
}

void TMainEngpart::SpeedOwnDataClick() {
    if (EngpartDialogs().editOwnData)
        EngpartDialogs().editOwnData(this);
}

void TMainEngpart::SpeedPartnerClick() {
    EngpartPartnerAdmin(*this).Run();
}

} // namespace qx5
