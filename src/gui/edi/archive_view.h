#pragma once

#include "gui/edi/archive_branch.h"
#include "gui/edi/archive_month_reader.h"
#include "gui/edi/edi_module_rules.h"
#include "gui/edi/msg_list_model.h"

class QTreeView;
class QWidget;

namespace qx5 {

/// The archive side of the page "EDI messages": the archives, years and months below the main tree's node
/// "Archives", the month being looked at, its rows, and the thread that reads a month while the operator goes on
/// working. Main thread only.
class ArchiveView {
public:
    /// `page` owns the list, which it lays out.
    explicit ArchiveView(QWidget& page);

    /// Grows the archives, years and months below the main tree's node "Archives".
    void UpdateBackupDBList(QTreeWidgetItem& archives);
    /// Reads a month of an archive into the list, in place of the rows of the month before.
    void SetSelectedBackupDB(int dbIndex, int year, int month);
    /// Shows a new message of the current archive in the month being looked at, and makes the nodes of its month.
    void NewInCurrentArchive(const MsgSnapshot& entry);
    /// The current archive became the rotated archive `newDBIdx`; a month being read from it is read from there.
    void ChangeCurrectDB(int newDBIdx);
    /// Stops reading an archive month and waits until the reader has ended.
    void StopArchiveThread();
    /// The page lets the lists go: no month is read or shown any more.
    void Close();
    void Retranslate();

    /// Whether a month of the archive is being read.
    bool Loading() const { return reader_.Busy(); }
    QTreeView& View() const { return *view_; }
    MsgListModel& Model() { return model_; }
    const MsgListModel& Model() const { return model_; }
    MsgListProxy& Proxy() const { return *proxy_; }
    ArchiveBranch& Branch() { return branch_; }

private:
    MsgListModel model_;
    MsgListProxy* proxy_;
    QTreeView* view_;
    ArchiveBranch branch_;
    /// The archive month that the list shows.
    ShownArchiveMonth month_;
    // Last, so that it stops before what it reads into goes.
    ArchiveMonthReader reader_;
};

} // namespace qx5
