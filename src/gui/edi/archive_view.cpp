/*
 * Connects the archive tree nodes, the month on display and the thread that reads its rows.
 * Selecting a month stops the running reader, empties the list and starts a new one. New messages
 * and rotations come in from outside and update the nodes first, then the month shown.
 */
#include "gui/edi/archive_view.h"

#include "ediprocessing/edi_auto_convert.h"

#include <QApplication>
#include <QTreeView>

namespace qx5 {

// Override cursors form a stack, so each set needs exactly one restore. This works because the
// reader calls back only when its busy state changes.
ArchiveView::ArchiveView(QWidget& page)
    : proxy_(new MsgListProxy(model_, &page)), view_(new QTreeView), reader_([](bool busy) {
          if (busy)
              QApplication::setOverrideCursor(Qt::BusyCursor);
          else
              QApplication::restoreOverrideCursor();
      }) {
    model_.SetArchiveCaptions(true);
}

void ArchiveView::UpdateBackupDBList(QTreeWidgetItem& archives) {
    if (TEDIAutoConvert* edi = EDIAutoProc())
        branch_.UpdateBackupDBList(archives, edi->Archive());
}

void ArchiveView::SetSelectedBackupDB(int dbIndex, int year, int month) {
    TEDIAutoConvert* edi = EDIAutoProc();
    if (!edi)
        return;
    // The old reader has to end before the lists are cleared, or it could still add rows of the
    // previous month.
    StopArchiveThread();
    view_->clearSelection();
    // The rows of the month before are dropped, also those whose events still wait in the queue.
    edi->MsgList_Archive().Clear();
    model_.Clear();
    const TArchiveNodeData shown{dbIndex, year, month};
    month_.Show(shown);
    reader_.Read(*edi, shown);
}

void ArchiveView::NewInCurrentArchive(const MsgSnapshot& entry) {
    const DateTime time = entry.EntryTime();
    // The nodes are made whichever month is on display; only the row depends on it.
    branch_.CheckDBNodes(time);
    if (!month_.Holds(time))
        return;
    TMessageList& archive = EDIAutoProc()->MsgList_Archive();
    // The reader may have added this message already, so it is looked up first to avoid a second
    // row.
    if (!archive.FindMsg_Lock(-1, entry.key.ref))
        archive.AddItem(entry.key.ref.dbIndex, entry.key.ref.record, TEDIViewMode::evmDBase, false);
}

void ArchiveView::ChangeCurrectDB(int newDBIdx) {
    if (TEDIAutoConvert* edi = EDIAutoProc())
        branch_.ChangeCurrectDB(newDBIdx, edi->Archive());
    month_.Renumbered(newDBIdx);
    // The month being read has moved with its archive: read it from there.
    if (const std::optional<TArchiveNodeData> reading = reader_.Reading(); reading && reading->FDBIndex == 0)
        SetSelectedBackupDB(newDBIdx, reading->FYear, reading->FMonth);
}

void ArchiveView::StopArchiveThread() {
    reader_.Stop();
}

void ArchiveView::Close() {
    // Reading stops before the model is emptied and the month forgotten.
    StopArchiveThread();
    reader_.Reset();
    model_.Clear();
    month_.Forget();
}

void ArchiveView::Retranslate() {
    branch_.Retranslate();
    model_.Retranslate();
}

} // namespace qx5
