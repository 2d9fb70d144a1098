#pragma once

#include "ediprocessing/archive_reader.h"
#include "gui/edi/archive_node.h"

#include <QTreeWidgetItem>
#include <optional>

namespace qx5 {

/// The archives below the node "Archives" of the main tree: the current archive first, then the rotated ones, each
/// with its years and months, newest first. Main thread only.
class ArchiveBranch {
public:
    /// Takes the node "Archives" and rebuilds everything below it.
    void UpdateBackupDBList(QTreeWidgetItem& archives, const TMessageArchive& archive);
    /// Makes sure that the current archive has the year and month nodes of a date.
    void CheckDBNodes(DateTime date);
    /// The current archive became the rotated archive `newDBIdx`; a new, empty current archive takes its place.
    void ChangeCurrectDB(int newDBIdx, const TMessageArchive& archive);
    void Retranslate();

    static std::optional<TArchiveNodeData> DataOf(const QTreeWidgetItem& node);
    QTreeWidgetItem* Archives() const { return tnArchive_; }
    QTreeWidgetItem* CurrentArchive() const { return tnArchiveCurDB_; }
    /// Forgets the nodes, which the tree has deleted.
    void Detach();

private:
    QTreeWidgetItem* AddArchiveNode(int dbIndex, const std::string& captionEn, const std::string& param, int at);
    static void AddYears(QTreeWidgetItem& archiveNode, int dbIndex, const std::vector<ArchiveYear>& years);
    static QTreeWidgetItem* NewNode(const std::string& captionEn, const std::string& param, TArchiveNodeData data);
    static void Translate(QTreeWidgetItem& node);

    QTreeWidgetItem* tnArchive_ = nullptr;
    QTreeWidgetItem* tnArchiveCurDB_ = nullptr;
};

/// "Archive from %s": the time at which the table of a rotated archive was last written.
std::string ArchiveTimeText(const TMessageArchive& archive, int dbIndex);

} // namespace qx5
