/*
 * Carries out what the operator can do with the chosen rows of the EDI lists, from viewing,
 * printing and sending to deleting and importing. The constructor builds the actions and the menu
 * and ties each action to one Execute method. Such a method asks the host for the selection, opens
 * a logged operation and, where it needs the message itself, reads it from the archive through
 * ReadMessage. Rows hold snapshots and dialogs run with the lists unlocked, so an entry is looked
 * up again under its list's lock before it is changed. A key with message index -1 names a whole
 * file.
 */
#include "gui/edi/edi_msg_actions.h"

#include "common/dialogs/my_windows.h"
#include "common/errors/fault_report.h"
#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "common/partners/partners.h"
#include "common/printing/text_printer.h"
#include "common/settings/settings.h"
#include "common/startup/companion.h"
#include "edi/messages/message_type_list.h"
#include "edi/messages/vda/vda_prefs.h"
#include "edi/model/definition_files.h"
#include "ediprocessing/edi_auto_convert.h"
#include "ediprocessing/user_export.h"
#include "ediprocessing/user_import.h"
#include "foundation/dates.h"
#include "foundation/text.h"
#include "gui/edi/export_msg_wizard.h"
#include "gui/edi/import_msg_wizard.h"
#include "gui/edi/msg_data_viewer.h"
#include "gui/edi/select_identity_dialog.h"
#include "gui/edi/user_operation_results.h"
#include "gui/widgets/background_task.h"
#include "gui/widgets/qt_text.h"
#include "gui/widgets/text_viewer.h"
#include "platform/clock.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/main_loop.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

namespace qx5 {
namespace {

/// The classes of the type that offer `action`: the one class when there is only one.
std::vector<std::unique_ptr<IMessageType>> ClassesFor(const std::string& type, TMessageAction action) {
    std::vector<std::unique_ptr<IMessageType>> offering;
    const auto classes = MsgTypList().GetClasses(type);
    // A lone class is taken without asking what it supports. With three classes of which one
    // offers printing, only that one is returned. A class whose instance cannot be created is left
    // out either way.
    for (const MessageTypeClass msgClass : classes)
        if (auto instance = TMessageTypeList::CreateInstanceOf(type, msgClass);
            instance && (classes.size() == 1 || instance->Actions(TMessageActionMode::mamUndef).Contains(action)))
            offering.push_back(std::move(instance));
    // ChooseClass lists the options in this order, so the operator sees them sorted by name.
    std::ranges::sort(offering, {}, [](const auto& instance) { return instance->GetName(); });
    return offering;
}

/// One of the offering classes; asks when there are several. Null when there is none or the operator cancels.
std::unique_ptr<IMessageType> ChooseClass(std::vector<std::unique_ptr<IMessageType>> offering, const char* heading,
                                          const char* text) {
    // No question is asked for none or one. Callers take null as "do nothing", whether no class
    // offers the action or the operator cancelled.
    if (offering.size() <= 1)
        return offering.empty() ? nullptr : std::move(offering.front());
    std::vector<TTaskDialogOption> options;
    // Each option's value is its index in `offering`, and the answer is used as that index below,
    // so the vector must not change between here and the return.
    for (std::size_t index = 0; index < offering.size(); ++index)
        options.push_back({.caption = offering[index]->GetName(), .value = static_cast<int>(index)});
    const auto chosen = MyWin().QueryOptions(
        {.title = TrEdi(heading), .text = TrEdi(text), .buttons = {TModalResult::mrCancel}}, options);
    if (!chosen)
        return nullptr;
    return std::move(offering.at(static_cast<std::size_t>(*chosen)));
}

/// The archived data of the entry, read without holding its list.
std::optional<MemoryStream> ReadMessage(const MsgSnapshot& entry) {
    TEDIAutoConvert* edi = EDIAutoProc();
    MemoryStream stream;
    // Without a running EDI processing there is no archive to ask, so the null test has to come
    // first. Both failures are logged here; callers get no data and need not report it again.
    if (!edi ||
        !edi->Archive().GetMessageFromDB(entry.key.ref.dbIndex, entry.key.ref.record, entry.key.msgIdx, stream)) {
        SysWatch().Error(TrEdi("Error reading message from archive."));
        return std::nullopt;
    }
    // Callers read from the start, wherever filling the stream has left its position.
    stream.Seek(0);
    return stream;
}

} // namespace

// The menu and all actions become children of the host's widget, which therefore must be available
// already while this object is constructed.
EDIMsgActions::EDIMsgActions(EDIMsgActionHost& host) : host_(host), popupMenu_(new QMenu(&host.Widget())) {
    const auto make = [this](const char* name, QKeySequence shortcut, void (EDIMsgActions::*run)()) {
        auto* action = new QAction(&host_.Widget());
        action->setObjectName(name);
        action->setShortcut(shortcut);
        // A disabled action reacts neither to its shortcut nor to its menu entry, so none of them
        // runs before it has been enabled from outside this constructor.
        action->setEnabled(false);
        // The connection ends with the host's widget, but the lambda also uses `this`, so this
        // object must live as long as an action can still be triggered.
        QObject::connect(action, &QAction::triggered, &host_.Widget(), [this, run] { (this->*run)(); });
        return action;
    };
    actDeleteEntry_ = make("actDeleteEntry", {}, &EDIMsgActions::DeleteEntryExecute);
    actDeleteEntry_->setIcon(Icon(Ico::remove));
    actEditMsg_ = make("actEditMsg", QKeySequence("Ctrl+E"), &EDIMsgActions::EditMsgExecute);
    actEditMsg_->setIcon(Icon(Ico::edit));
    actPrintMsg_ = make("actPrintMsg", QKeySequence("Ctrl+P"), &EDIMsgActions::PrintMsgExecute);
    actPrintMsg_->setIcon(Icon(Ico::print));
    actSendMsg_ = make("actSendMsg", QKeySequence("Ctrl+S"), &EDIMsgActions::SendMsgExecute);
    actSendMsg_->setIcon(Icon(Ico::outgoing));
    actExportMsg_ = make("actExportMsg", {}, &EDIMsgActions::ExportMsgExecute);
    actExportMsg_->setIcon(Icon(Ico::exported));
    // The dialogs and the program start are held as replaceable callables, so that the Execute
    // methods can run without a real window. A cancelled input gives no value, while an accepted
    // empty field gives an empty string; SendMsgExecute treats only the first as an abort.
    inputQuery = [this](const std::string& caption, const std::string& prompt,
                        const std::string& value) -> std::optional<std::string> {
        bool ok = false;
        const QString text =
            QInputDialog::getText(&host_.Widget(), Q(caption), Q(prompt), QLineEdit::Normal, Q(value), &ok);
        return ok ? std::optional(text.toStdString()) : std::nullopt;
    };
    showExportWizard = [](TfmEDIExportMsgWizard& wizard) { return wizard.exec() == QDialog::Accepted; };
    showImportWizard = [](TfmEDIImportMsgWizard& wizard) { return wizard.exec() == QDialog::Accepted; };
    actDataView_ = make("actDataView", {}, &EDIMsgActions::DataViewExecute);
    actDataView_->setIcon(Icon(Ico::search));
    showDataViewer = [](TMsgDataViewer& viewer, const Path& msgFile, Stream& data) { viewer.Execute(msgFile, data); };
    actViewMsgLog_ = make("actViewMsgLog", {}, &EDIMsgActions::ViewMsgLogExecute);
    actViewMsgLog_->setIcon(Icon(Ico::generalMessages));
    // An exception from starting the program passes through here to ViewMsgLogExecute, which shows
    // it to the operator.
    startProgram = [](const CommandLine& command) {
        const Process started(command, {.workingFolder = DirMan().Decode("$ODET$")});
    };
    actImportMessage_ = make("actImportMessage", {}, &EDIMsgActions::ImportMessageExecute);
    actImportMessage_->setIcon(Icon(Ico::incoming));
    actImportMessage_->setVisible(false); // until the lists are followed
    popupMenu_->addAction(actImportMessage_);
    popupMenu_->addSeparator();
    popupMenu_->addAction(actDataView_);
    popupMenu_->addAction(actEditMsg_);
    popupMenu_->addAction(actPrintMsg_);
    popupMenu_->addAction(actSendMsg_);
    popupMenu_->addAction(actExportMsg_);
    popupMenu_->addAction(actViewMsgLog_);
    popupMenu_->addSeparator();
    popupMenu_->addAction(actDeleteEntry_);
    actMoveEntryToInbox_ = make("actMoveEntryToInbox", {}, &EDIMsgActions::MoveEntryToInboxExecute);
    actMoveEntryToOutbox_ = make("actMoveEntryToOutbox", {}, &EDIMsgActions::MoveEntryToOutboxExecute);
    popupMenu_->addSeparator();
    popupMenu_->addAction(actMoveEntryToInbox_);
    popupMenu_->addAction(actMoveEntryToOutbox_);
    // The two entries for creating a box entry act on archive rows only, so they stay hidden until
    // the archive is shown.
    ShowArchiveActions(false);
}

// The constructor sets no captions, so this has to run once before the actions are shown and again
// after each change of language.
void EDIMsgActions::Retranslate() {
    actDeleteEntry_->setText(Q(TrEdi("Delete item")));
    actEditMsg_->setText(Q(TrEdi("Edit item")));
    actPrintMsg_->setText(Q(TrEdi("Print message")));
    actSendMsg_->setText(Q(TrEdi("Send message")));
    actExportMsg_->setText(Q(TrEdi("Export message")));
    actImportMessage_->setText(Q(TrEdi("Import EDI message")));
    actDataView_->setText(Q(TrEdi("View message")));
    actViewMsgLog_->setText(Q(TrEdi("View protocol")));
    for (QAction* action : ToolActions())
        action->setToolTip(action->text());
    // This has to follow the loop, which would otherwise overwrite the longer tooltip with the
    // plain caption.
    actViewMsgLog_->setToolTip(Q(TrEdi("View protocol for this message")));
    actMoveEntryToInbox_->setText(Q(TrEdi("Create entry in inbox")));
    actMoveEntryToOutbox_->setText(Q(TrEdi("Create entry in outbox")));
    actMoveEntryToInbox_->setToolTip(actMoveEntryToInbox_->text());
    actMoveEntryToOutbox_->setToolTip(actMoveEntryToOutbox_->text());
}

// Changes the visibility only. MoveEntryExecute checks the view for itself, so a hidden or shown
// entry does not decide what it accepts.
void EDIMsgActions::ShowArchiveActions(bool visible) {
    actMoveEntryToInbox_->setVisible(visible);
    actMoveEntryToOutbox_->setVisible(visible);
}

void EDIMsgActions::CloseViewer() {
    // The viewer deletes itself when the operator closes it (WA_DeleteOnClose). `viewer_`
    // therefore has to be a guarded pointer that turns null by itself; with a plain pointer this
    // would delete the window a second time.
    if (viewer_)
        delete viewer_.data();
}

// The import stands apart from the tool actions because it needs no chosen row.
std::vector<QAction*> EDIMsgActions::FileActions() const {
    return {actImportMessage_};
}

// Retranslate copies the captions to the tooltips of exactly these actions. An action left out
// here needs its tooltip set by hand, as the two archive actions do.
std::vector<QAction*> EDIMsgActions::ToolActions() const {
    return {actDataView_, actEditMsg_, actPrintMsg_, actSendMsg_, actExportMsg_, actViewMsgLog_, actDeleteEntry_};
}

void EDIMsgActions::MoveEntryToInboxExecute() {
    MoveEntryExecute(TEDIViewMode::evmInbox);
}

void EDIMsgActions::MoveEntryToOutboxExecute() {
    MoveEntryExecute(TEDIViewMode::evmOutbox);
}

// Nothing is taken out of the archive: the target list gets an entry that refers to the same
// archive index and record as the chosen row.
void EDIMsgActions::MoveEntryExecute(TEDIViewMode target) {
    const std::vector<QModelIndex> rows = host_.SelectedRows();
    // The first chosen row counts, and only in the archive view; in the other views `shown` stays
    // null and the method ends.
    const MsgSnapshot* shown = rows.empty() || host_.ViewMode() != TEDIViewMode::evmDBase
                                   ? nullptr
                                   : host_.CurrentModel().EntryAt(rows.front());
    if (!shown)
        return;
    // Index -1 asks for the whole file. If message 2 of an interchange is chosen, the new entry
    // still stands for the file that contains it.
    const std::optional<MsgSnapshot> file = TakeSnapshot({shown->key.viewMode, shown->key.ref, -1});
    TMessageList* list = ListOf(target);
    if (!file || !list)
        return;
    auto operation = SysWatch().BeginOperation(kEdiUserOperation, {}, file->gpid);
    {
        // One lock covers both the search and the adding, so no other thread can add the same
        // message in between. An entry with the same identification and partner already in the
        // target is kept, and no second one is made.
        const std::lock_guard lock(list->Mutex());
        if (!list->FindMsgLocked(lock, file->info, file->partnerID, target))
            list->AddItemLocked(lock, file->key.ref.dbIndex, file->key.ref.record, target, false);
    }
    operation.End();
}

void EDIMsgActions::DeleteEntryExecute() {
    // The keys are copied before anything is deleted, because removing rows invalidates the model
    // indexes and the snapshots they lead to.
    std::vector<MsgRowKey> keys;
    for (const QModelIndex& row : host_.SelectedRows())
        if (const MsgSnapshot* shown = host_.CurrentModel().EntryAt(row))
            keys.push_back(shown->key);
    // Rows of the archive are not deleted here; this works on the inbox and the outbox.
    if (keys.empty() || host_.ViewMode() == TEDIViewMode::evmDBase)
        return;
    auto operation = SysWatch().BeginOperation(kEdiUserOperation);
    TMessageList* list = ListOf(host_.ViewMode());
    for (const MsgRowKey& key : keys) {
        // The lists hold files, so deleting one message means deleting its whole file. That is why
        // a chosen message needs a closer look, while a chosen file (index -1) goes straight to
        // the deletion.
        if (key.msgIdx >= 0) {
            // No snapshot means that the file is gone, for instance because another chosen message
            // of it was handled earlier in this loop.
            const std::optional<MsgSnapshot> file = TakeSnapshot({key.viewMode, key.ref, -1});
            if (!file)
                continue;
            // The question is skipped when the operator has chosen every message of the file. With
            // messages 0, 1 and 2 in the file, choosing 0 and 2 asks, while choosing all three
            // does not.
            const bool allSelected = std::ranges::all_of(file->children, [&keys](const MsgSnapshot& message) {
                return std::ranges::find(keys, message.key) != keys.end();
            });
            const std::optional<MsgSnapshot> message = TakeSnapshot(key);
            // Declining ends the whole run, not just this file: files deleted in earlier rounds
            // stay deleted, and the remaining keys are not touched.
            if (!allSelected && message &&
                !MyWin().Confirm(TrEdi("Delete the item for the file that contains this message?"),
                                 Format(TrEdi("Selected item: %s / %s / %s"),
                                        MsgTypList().TypeToShownName(ToUtf8(message->info.type)),
                                        DateTimeToStr(file->EntryTime()), Partners().KeyCodeToName(file->partnerID)),
                                 TrEdi("Delete selected item?")))
                break;
        }
        const MsgRowKey fileKey{key.viewMode, key.ref, -1};
        if (!list)
            break;
        auto found = list->FindMsg_Lock(-1, fileKey.ref);
        if (!found)
            continue; // a file whose other message was deleted before
        // State and process ID are read before RemoveLocked, after which the item must not be
        // used. The state decides further down whether the count of new messages drops.
        const bool wasNew = found->item->State() == TMessageState::msNew;
        auto deletion = SysWatch().BeginOperation("DELITEM", {}, found->item->gpid);
        list->RemoveLocked(found->lock, *found->item);
        found.reset(); // the screen is redrawn with the lists free
        // The count falls by one per file, however many of its messages were chosen, and only if
        // the host really removed a row and the entry was still new.
        if (host_.RemoveRow(fileKey) && wasNew)
            host_.ChangeNewCount(fileKey.viewMode, -1);
        SysWatch().Status(fileKey.viewMode == TEDIViewMode::evmInbox ? TrEdi("Item removed from inbox")
                                                                     : TrEdi("Item removed from outbox"));
    }
    operation.End();
    host_.UpdateUI();
}

void EDIMsgActions::EditMsgExecute() {
    const std::optional<MsgSnapshot> entry = host_.SelectedEntry();
    if (!entry)
        return;
    // Qt stacks override cursors, so each set needs its own restore. The normal pointer returns
    // while the operator chooses a class, and the wait cursor is set again afterwards so that the
    // restore at the end has its partner.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto operation = SysWatch().BeginOperation(kEdiUserOperation, {}, entry->gpid);
    const std::string type = ToUtf8(entry->info.type);
    // A type with no registered class is passed over before the archive is read, and no error is
    // logged for it.
    if (!MsgTypList().GetClasses(type).empty()) {
        if (std::optional<MemoryStream> data = ReadMessage(*entry)) {
            // One viewer is open at a time. The old one closes as soon as the new data is read, so
            // it is gone even if the operator then cancels the choice.
            if (viewer_)
                delete viewer_.data();
            QApplication::restoreOverrideCursor();
            std::unique_ptr<IMessageType> chosen =
                ChooseClass(ClassesFor(type, TMessageAction::maView), TrEdiNoop("Select edit option"),
                            TrEdiNoop("Multiple edit options are available. Please select what to edit."));
            QApplication::setOverrideCursor(Qt::WaitCursor);
            if (chosen) {
                // Without a text the viewer still opens, but empty. Lines "A" and "B" are joined
                // to "A\nB\n".
                const std::optional<MessageText> text = chosen->ToStrings(*data, {}, 0);
                std::string joined;
                for (const std::string& line : text ? text->lines : std::vector<std::string>{})
                    joined += line + "\n";
                viewer_ = new TextViewer(&host_.Widget());
                viewer_->setAttribute(Qt::WA_DeleteOnClose);
                viewer_->setWindowTitle(Q(chosen->GetName()));
                viewer_->SetText(joined);
                viewer_->show();
                // The mark goes to the file's key, even if a single message of it was opened.
                MarkProcessed({entry->key.viewMode, entry->key.ref, -1});
            }
        }
    }
    operation.End();
    QApplication::restoreOverrideCursor();
}

void EDIMsgActions::PrintMsgExecute() {
    const std::optional<MsgSnapshot> entry = host_.SelectedEntry();
    if (!entry)
        return;
    std::string endText;
    auto operation = SysWatch().BeginOperation(kEdiUserOperation, {}, entry->gpid);
    {
        auto printing = SysWatch().BeginOperation("PrintDlg");
        const std::string type = ToUtf8(entry->info.type);
        // Each step below needs the one before: without data no identity is asked for, without an
        // identity no class is chosen, and without a class nothing is printed. Only the unread
        // message is logged as an error.
        std::optional<MemoryStream> data;
        if (!MsgTypList().GetClasses(type).empty())
            data = ReadMessage(*entry);
        // With one address at most, identity 0 is used without a question. With two or more the
        // operator is asked, and an answer without a value ends the printing.
        std::optional<int> identity = 0;
        if (data && VDAPrf().GetAdrCount() > 1)
            identity = TfmSelectIdentity::SelectIdentity(
                TrEdi("Identity"), TrEdi("Select the identity to use for printing."), &host_.Widget());
        std::unique_ptr<IMessageType> chosen;
        if (data && identity)
            chosen = ChooseClass(ClassesFor(type, TMessageAction::maPrint), TrEdiNoop("Select print option"),
                                 TrEdiNoop("Multiple print options are available. Please select what to print."));
        if (chosen) {
            try {
                // False leaves the entry unmarked and the end text empty, and logs neither success
                // nor failure.
                if (chosen->PrintDlg(*data, Partners().KeyCodeToName(entry->partnerID), *identity)) {
                    if (TMessageList* list = ListOf(entry->key.viewMode)) {
                        list->BeginUpdate();
                        // The entry is searched again because the list was not locked while the
                        // print dialog was open. If it has gone meanwhile, the printing still
                        // counts as a success and just leaves no mark.
                        if (const auto found = list->FindMsg_Lock(entry->key.msgIdx, entry->key.ref))
                            found->item->SetAction(found->lock, TActionKind::print, PRINTSTATE_PRINTED, Now());
                        list->EndUpdate();
                    }
                    SysWatch().ActionResult("PrintEDI", "success");
                    endText = TrEdi("Message successfully printed.");
                }
            } catch (const std::exception& error) {
                // The error stops here, so the operation below still ends in the regular way, with
                // an empty text.
                SysWatch().ActionResult("PrintEDI", "failure");
                SysWatch().Error(error.what());
            }
        }
    }
    operation.End(endText);
}

namespace {

std::string DateAndTime(const char* pattern, DateTime when) {
    // The pattern needs two places, the date first and then the time. The pattern and the date
    // layout are translated, the time layout is fixed.
    return Format(TrEdi(pattern), DateTimeToStrFmt(TrEdi("MM/DD/YYYY"), when), DateTimeToStrFmt("hh:mm:ss", when));
}

/// The question before sending a message again; empty when it was never sent.
std::string SentBefore(const MsgSnapshot& entry) {
    // A state of 0 or below means that the message was never sent, and the empty result tells
    // SendMsgExecute not to ask.
    const TActionState& sent = entry.Action(TActionKind::send);
    if (sent.state <= 0)
        return {};
    std::string text = DateAndTime(TrEdiNoop("This message was already sent on %s at %s."), sent.when);
    const TActionState& response = entry.Action(TActionKind::xerp);
    // State 1 adds the line for an EERP and state 2 the one for a NERP; any other state adds none.
    // A sent message with state 1 thus gives three lines: sent, EERP received, and the question.
    if (response.state == 1)
        text += "\n" + DateAndTime(TrEdiNoop("An EERP was received on %s at %s."), response.when);
    else if (response.state == 2)
        text += "\n" + DateAndTime(TrEdiNoop("A NERP was received on %s at %s."), response.when);
    return text + "\n" + TrEdi("Send message anyway?");
}

/// The local name a file is sent under, proposed from what the message went out or came in as.
std::string ProposedSendName(const MsgSnapshot& entry) {
    // The name of the last sending comes first, then the file name of the source, which ImportFile
    // records. From a source "/in/orders.edi" the proposal is "orders.edi"; with neither name and
    // process ID 4711 it is "msg4711.tmp".
    std::string name(Trim(entry.Action(TActionKind::send).extra));
    if (name.empty())
        name = Trim(Path(entry.Action(TActionKind::source).extra).filename().native());
    if (name.empty())
        name = "msg" + std::to_string(entry.gpid) + ".tmp";
    return name;
}

} // namespace

void EDIMsgActions::SendMsgExecute() {
    std::optional<MsgSnapshot> entry = host_.SelectedEntry();
    if (!entry || host_.ViewMode() != TEDIViewMode::evmOutbox)
        return;
    std::string endText;
    auto operation = SysWatch().BeginOperation(kEdiUserOperation, entry->partnerID, entry->gpid);
    // Every early return hands back the text that the operation ends with, so the operation is
    // closed at a single place below. An empty text means that there is nothing to tell.
    const auto send = [&]() -> std::string {
        if (const std::string question = SentBefore(*entry);
            !question.empty() && !MyWin().Confirm(question, {}, TrEdi("Send message?")))
            return TrEdi("Sending aborted");
        if (entry->key.msgIdx >= 0 &&
            !MyWin().Confirm(TrEdi("This message is part of a multi message file, but only whole files can be sent.") +
                                 "\n" + TrEdi("Send the file containing this message?"),
                             {}, TrEdi("Send file?")))
            return {};
        // Only whole files are sent.
        const MsgRowKey fileKey{entry->key.viewMode, entry->key.ref, -1};
        // From here on the file's snapshot replaces the chosen message's, so that the data read
        // and the name proposed both belong to the whole file.
        std::optional<MsgSnapshot> file = TakeSnapshot(fileKey);
        if (!file)
            return {};
        std::optional<MemoryStream> data = ReadMessage(*file);
        if (!data)
            return {};
        const std::optional<std::string> typed = inputQuery(
            TrEdi("Local file name"),
            TrEdi("The file will be sent using the following local file name. Any fixed file name rules (if used) "
                  "will be applied to this name."),
            ProposedSendName(*file));
        // No value means cancelled; an emptied field goes on.
        if (!typed)
            return TrEdi("Sending aborted");
        // A name, not a path: what is typed before the last delimiter is dropped.
        std::string name(Trim(*typed));
        // "out/new\a.edi" becomes "a.edi", as both kinds of delimiter count on every platform.
        if (const auto delimiter = name.find_last_of("/\\"); delimiter != std::string::npos)
            name.erase(0, delimiter + 1);
        TEDIAutoConvert* edi = EDIAutoProc();
        TMessageList* list = ListOf(fileKey.viewMode);
        if (!edi || !list)
            return {};
        // All questions are answered before the list is locked, so no dialog holds it up. The lock
        // lasts through SendMessage, which works on the live item. An entry that vanished during
        // the dialogs is not sent, and no text is returned.
        const auto found = list->FindMsg_Lock(-1, fileKey.ref);
        if (found && edi->SendMessage(found->lock, *data, *found->item, found->item->gpid, name))
            return TrEdi("Sending job successfully created.");
        return {};
    };
    endText = send();
    operation.End(endText);
}

void EDIMsgActions::ExportMsgExecute() {
    // Nothing chosen ends silently. A chosen row whose entry can no longer be found is a different
    // case and is logged below, within an operation of its own.
    if (host_.SelectedRows().empty())
        return;
    const std::optional<MsgSnapshot> entry = host_.SelectedEntry();
    std::string endText;
    auto operation = SysWatch().BeginOperation(kEdiUserOperation, {}, entry ? entry->gpid : 0);
    if (!entry) {
        SysWatch().Error(TrEdi("Message not found in archive."));
        operation.End();
        return;
    }
    {
        auto exporting = SysWatch().BeginOperation("Export", entry->partnerID, entry->gpid);
        std::optional<MemoryStream> data = ReadMessage(*entry);
        TfmEDIExportMsgWizard wizard(&host_.Widget());
        wizard.SetMsgType(ToUtf8(entry->info.type));
        wizard.SetPartnerID(entry->partnerID);
        // The name of the last successful export is offered again; it is stored with the export
        // state further down.
        wizard.SetFileName(entry->Action(TActionKind::exportState).extra);
        if (data && showExportWizard(wizard)) {
            // The wizard's fields are copied before the work starts, so the background work reads
            // this request and does not touch the widgets.
            const UserExportRequest request{.msgType = wizard.MsgType(),
                                            .partnerKeyCode = wizard.PartnerID(),
                                            .convFile = wizard.ConvFile(),
                                            .defaultXML = wizard.DefaultXML(),
                                            .postFilter = wizard.Filter(),
                                            .fileName = Path(wizard.FileName())};
            // Starts as failed, so that work that ends without a result marks nothing as exported.
            UserExportResult result = UserExportResult::failed;
            // The operation is fetched here and linked inside the work, so that what is logged
            // there belongs to this export. The work uses the locals by reference, so they must
            // outlive it.
            const OperationPtr context = exporting.Get();
            RunInBackground(
                &host_.Widget(), TrEdi("Export message"),
                [&] {
                    auto linked = SysWatch().LinkParallelOp(context);
                    result = ExportUserMessage(*data, request);
                },
                nullptr);
            if (TMessageList* list = ListOf(entry->key.viewMode)) {
                list->BeginUpdate();
                // The list was free during the export, so the entry is looked up afresh and may be
                // missing.
                if (const auto found = list->FindMsg_Lock(entry->key.msgIdx, entry->key.ref)) {
                    // A success overwrites whatever state was there. A failed conversion is noted
                    // only on an entry never marked before, so an earlier successful export stays
                    // visible. The result `failed` changes nothing.
                    if (result == UserExportResult::exported)
                        found->item->SetAction(found->lock, TActionKind::exportState, EXPORTSTATE_EXPORTED, Now(),
                                               request.fileName.native());
                    else if (result == UserExportResult::conversionFailed &&
                             found->item->Action(TActionKind::exportState).state == EXPORTSTATE_NONE)
                        found->item->SetAction(found->lock, TActionKind::exportState, EXPORTSTATE_FAILED, Now());
                }
                list->EndUpdate();
            }
            if (result == UserExportResult::exported)
                endText = Format(TrEdi("Message successfully exported to \"%s\"."), request.fileName.native());
            SysWatch().DefaultActionResult("UserExport");
        }
    }
    operation.End(endText);
}

void EDIMsgActions::ImportMessageExecute() {
    // Importing adds to the lists, so it is refused while the page does not follow them.
    if (!host_.Following())
        return;
    std::string endText;
    auto operation = SysWatch().BeginOperation(kEdiUserOperation);
    try {
        // The wizard starts with the box being viewed. From the archive view it starts with the
        // outbox, as only the inbox view selects the inbox.
        TfmEDIImportMsgWizard wizard(&host_.Widget());
        (host_.ViewMode() == TEDIViewMode::evmInbox ? wizard.InBox() : wizard.OutBox()).setChecked(true);
        if (showImportWizard(wizard))
            endText = ImportFile(wizard);
    } catch (const ESysWatchException&) {
        // logged already
    } catch (const std::exception& error) {
        // The error ends here, so the operation below is closed with an empty text after a failure
        // too.
        SysWatch().Error(Format(TrEdi("Error importing file: %s"), error.what()));
    }
    operation.End(endText);
}

// Errors are not caught here; they pass to ImportMessageExecute, which logs those not logged
// before.
std::string EDIMsgActions::ImportFile(TfmEDIImportMsgWizard& wizard) {
    const UserImportRequest request{.fileName = Path(wizard.FileName()),
                                    .partnerKeyCode = wizard.PartnerID(),
                                    .ebcdic = wizard.EbcDic(),
                                    .preFilter = wizard.PreFilter(),
                                    .isXML = wizard.IsXML(),
                                    .msgType = wizard.MsgType(),
                                    .convFile = wizard.ConvFile()};
    TFileStreamEx file(request.fileName);
    auto importing = SysWatch().BeginOperation("Import", request.partnerKeyCode);
    SysWatch().GetNewGPID(request.fileName.native());
    // Stays null when the preparation yields no data, and then nothing is added to the archive.
    std::unique_ptr<Stream> data;
    // As in ExportMsgExecute, the work is linked to this operation. `file`, `request` and `data`
    // are used by reference and must stay alive until it ends.
    const OperationPtr context = importing.Get();
    RunInBackground(
        &host_.Widget(), TrEdi("Import EDI message"),
        [&] {
            auto linked = SysWatch().LinkParallelOp(context);
            data = PrepareUserImport(file, request);
        },
        nullptr);
    std::string endText;
    TEDIAutoConvert* edi = EDIAutoProc();
    if (data && edi) {
        const TEDIViewMode box = wizard.OutBox().isChecked() ? TEDIViewMode::evmOutbox : TEDIViewMode::evmInbox;
        // Passed on to AddToDatabase, so the question comes up only if that finds a message with
        // the same identification. The operator's answer is returned to it.
        const auto replace = [] {
            return MyWin().Confirm(TrEdi("A message with same identification data already exists in archive.") + " " +
                                       TrEdi("Replace existing message?"),
                                   {}, TrEdi("Replace existing message?"));
        };
        // Without an entry no source is recorded and the end text stays empty, so no success is
        // told.
        if (TMsgListItem* entry = edi->AddToDatabase(*data, request.partnerKeyCode, box, nullptr, replace)) {
            std::string name = request.fileName.native();
            // A path longer than 256 bytes is cut to its file name: one of 300 bytes that ends in
            // "/orders.edi" is stored as "orders.edi", while one of exactly 256 is kept whole.
            // ProposedSendName later reads this value.
            if (name.size() > 256)
                name = request.fileName.filename().native();
            entry->SetAction(TActionKind::source, 2, Now(), name);
            endText = TrEdi("File import successful.");
            SysWatch().Status(endText);
        }
    }
    SysWatch().DefaultActionResult("UserImport");
    return endText;
}

void EDIMsgActions::DataViewExecute() {
    // The rows are kept beside the snapshot because the viewer's title takes date and partner as
    // the list displays them.
    const std::vector<QModelIndex> rows = host_.SelectedRows();
    const std::optional<MsgSnapshot> entry = host_.SelectedEntry();
    if (!entry)
        return;
    auto operation = SysWatch().BeginOperation(kEdiUserOperation, {}, entry->gpid);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        if (std::optional<MemoryStream> data = ReadMessage(*entry)) {
            // The type is found from the data itself, not from the one stored with the entry.
            // Identifying reads the stream, so it is set back to the start for the viewer.
            const IdentifiedType identified = MsgTypList().IdentifyMessageType(*data);
            data->Seek(0);
            if (!identified.typeID.empty()) {
                const Path structure = StructurePath(PrefMsgStructFile(identified.typeID));
                // The viewer needs the definition file of the type to lay out the data, so a
                // missing one is logged and no window opens.
                if (FileExists(structure)) {
                    const auto column = [&](int number) {
                        return rows.front().siblingAtColumn(number).data().toString().toStdString();
                    };
                    // The wording follows the view: received in the inbox, imported in the outbox,
                    // processed in the archive. All three patterns take type, date and partner in
                    // this order.
                    const char* pattern = host_.ViewMode() == TEDIViewMode::evmInbox
                                              ? TrEdiNoop("\"%s\" received on %s from \"%s\"")
                                          : host_.ViewMode() == TEDIViewMode::evmOutbox
                                              ? TrEdiNoop("\"%s\" imported on %s for \"%s\"")
                                              : TrEdiNoop("\"%s\" processed on %s, partner \"%s\"");
                    TMsgDataViewer viewer(&host_.Widget());
                    viewer.SetGUISettingPath("GUI|Window|Dataview");
                    viewer.SetTitle(Format(TrEdi(pattern), MsgTypList().TypeToShownName(identified.typeID),
                                           column(MsgListModel::colDate), column(MsgListModel::colPartner)));
                    // The normal pointer is shown while the operator works in the viewer. Setting
                    // the wait cursor again afterwards keeps the restore at the end of the method
                    // balanced.
                    QApplication::restoreOverrideCursor();
                    showDataViewer(viewer, structure, *data);
                    QApplication::setOverrideCursor(Qt::WaitCursor);
                    host_.ForgetResults(); // what reading the data logged was seen in the viewer
                } else {
                    SysWatch().Error(Format(TrEdi("Message definition file \"%s\" not found"), structure.native()));
                }
            } else if (!identified.typeHint.empty()) {
                // A recognised but unregistered type is told apart from data that is no known
                // message at all, so the operator learns which type is missing.
                SysWatch().Error(Format(TrEdi("The data holds a message of type \"%s\", which is not registered."),
                                        identified.typeHint));
            } else {
                SysWatch().Error(TrEdi("The data is not identified as a message."));
            }
        }
    } catch (const std::exception& error) {
        SysWatch().Error(
            Format(TrEdi("Fatal error while reading from data base: [%s] %s"), GradeTag(error), error.what()));
    }
    QApplication::restoreOverrideCursor();
    operation.End();
}

void EDIMsgActions::ViewMsgLogExecute() {
    const std::vector<QModelIndex> rows = host_.SelectedRows();
    const MsgListModel& model = host_.CurrentModel();
    // The row's own snapshot is enough here, as the protocol needs neither the live entry nor the
    // archived data.
    const MsgSnapshot* shown = rows.empty() ? nullptr : model.EntryAt(rows.front());
    if (!shown)
        return;
    // A message of an interchange has its file's process and time.
    const MsgSnapshot* file = shown->key.msgIdx >= 0 ? model.EntryAt(rows.front().parent()) : shown;
    // An ID of 0 means that no process was recorded. For a message within a file the parent row's
    // ID counts, so message 2 of a file with ID 4711 opens the protocol of 4711.
    if (!file || file->gpid == 0) {
        MyWin().ShowMessage(TrEdi("The item has no valid ID. Protocol not available."));
        return;
    }
    const CommandLine command = CompanionCommand("varnwick", ProtocolArguments(*file));
    try {
        startProgram(command);
    } catch (const std::exception& error) {
        // The first part of the command line is added, so that the operator can see which program
        // failed to start.
        MyWin().ShowError(TrEdi("Error starting the protocol analyser.") + "\n" + error.what() + "\n" +
                          command.front());
    }
}

} // namespace qx5
