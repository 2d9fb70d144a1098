/*
 * Builds and maintains the tree nodes for archives, their years and their months. Each node
 * carries its numbers and its English caption in item data, so that `DataOf` can tell what was
 * selected and `Translate` can write the text again in another language. `UpdateBackupDBList` has
 * to run first: it stores the two nodes that `CheckDBNodes`, `ChangeCurrectDB` and `Retranslate`
 * work from, and these return at once while the nodes are null, as they are again after `Detach`.
 * Index 0 stands for the current archive throughout, so a rotation has to renumber the whole
 * subtree.
 */
#include "gui/edi/archive_branch.h"

#include "common/oplog/sys_watch.h"
#include "foundation/dates.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/qt_text.h"
#include "platform/files.h"
#include "platform/format.h"

namespace qx5 {
namespace {

constexpr int kDataRole = Qt::UserRole + 40;    ///< index, year and month
constexpr int kCaptionRole = Qt::UserRole + 41; ///< the English caption, empty for the year digits
constexpr int kParamRole = Qt::UserRole + 42;   ///< what fills its "%s"
constexpr int kDomainRole = Qt::UserRole + 43;  ///< true when the caption is translated as a common text
constexpr const char* kCurrentArchive = TrEdiNoop("Current archive");
constexpr const char* kArchiveFrom = TrEdiNoop("Archive from %s");
constexpr const char* kUnknown = TrEdiNoop("unknown");
/// What a rotated archive's year that is no number is translated from again: so it has always been written.
constexpr const char* kUnknownOfBackup = TrEdiNoop("unkown");
constexpr Ico kArchiveIcon = Ico::folders;
constexpr Ico kYearIcon = Ico::messageFile;
constexpr Ico kMonthIcon = Ico::message;

// Writes the three numbers in the order in which `DataOf` reads them back; both have to change
// together.
void SetData(QTreeWidgetItem& node, TArchiveNodeData data) {
    node.setData(0, kDataRole, QVariantList{data.FDBIndex, data.FYear, data.FMonth});
}

/// Where a node of `year` or `month` goes among siblings that are listed newest first.
int NewestFirstPlace(const QTreeWidgetItem& parent, int value, bool byMonth) {
    // Stops at the first sibling with a smaller value. Among the months 12, 9 and 3, the value 10
    // gets place 1; if no sibling is smaller, the place is the child count, which appends. A node
    // whose year or month is 0 counts as smaller than any real one, so new nodes go before it.
    int place = 0;
    for (; place < parent.childCount(); ++place) {
        const auto data = ArchiveBranch::DataOf(*parent.child(place));
        if (data && (byMonth ? data->FMonth : data->FYear) < value)
            break;
    }
    return place;
}

// Compares both numbers, so a year node is looked up with month 0: the year 2024 below an archive
// is found as (2024, 0), its May below the year node as (2024, 5).
QTreeWidgetItem* FindChild(const QTreeWidgetItem& parent, int year, int month) {
    for (int index = 0; index < parent.childCount(); ++index)
        if (const auto data = ArchiveBranch::DataOf(*parent.child(index));
            data && data->FYear == year && data->FMonth == month)
            return parent.child(index);
    return nullptr;
}

// Changes only the archive index and keeps year and month. A node without archive data is left as
// it is, but its children are still visited.
void SetIndexBelow(QTreeWidgetItem& node, int dbIndex) {
    if (auto data = ArchiveBranch::DataOf(node)) {
        data->FDBIndex = dbIndex;
        SetData(node, *data);
    }
    for (int index = 0; index < node.childCount(); ++index)
        SetIndexBelow(*node.child(index), dbIndex);
}

} // namespace

// Gives an empty text when the table's file cannot be examined, so the caption then ends without a
// time.
std::string ArchiveTimeText(const TMessageArchive& archive, int dbIndex) {
    const std::optional<FileInfo> info = StatFile(archive.TableFile(dbIndex));
    return info ? DateTimeToStr(DateTime::FromSystem(info->modified)) : std::string();
}

std::optional<TArchiveNodeData> ArchiveBranch::DataOf(const QTreeWidgetItem& node) {
    const QVariantList values = node.data(0, kDataRole).toList();
    // A node that was not made here has no such list and yields an empty one, so the caller gets
    // no data instead of three zeros, which would mean the current archive.
    if (values.size() != 3)
        return std::nullopt;
    return TArchiveNodeData{values[0].toInt(), values[1].toInt(), values[2].toInt()};
}

QTreeWidgetItem* ArchiveBranch::NewNode(const std::string& captionEn, const std::string& param, TArchiveNodeData data) {
    auto* node = new QTreeWidgetItem;
    SetData(*node, data);
    node->setData(0, kCaptionRole, Q(captionEn));
    node->setData(0, kParamRole, Q(param));
    // The domain role is not set yet at this point and reads as false, so this first text comes
    // from the EDI texts. A caller that sets the role afterwards has to call `Translate` again.
    Translate(*node);
    return node;
}

void ArchiveBranch::Translate(QTreeWidgetItem& node) {
    const std::string captionEn = node.data(0, kCaptionRole).toString().toStdString();
    const std::string param = node.data(0, kParamRole).toString().toStdString();
    // Year digits have no caption and are shown as they stand, in any language.
    if (captionEn.empty()) {
        node.setText(0, Q(param));
        return;
    }
    const bool common = node.data(0, kDomainRole).toBool();
    const std::string caption = common ? TrCommon(captionEn.c_str()) : TrEdi(captionEn.c_str());
    // A translation that lacks the placeholder still shows the parameter, appended at its end.
    // With an empty parameter the caption stays unchanged.
    node.setText(0, Q(caption.find("%s") != std::string::npos ? Format(caption, param) : caption + param));
}

// A negative `at` appends the node, any other value inserts it at that place. `tnArchive_` must be
// set, and it takes ownership of the new node.
QTreeWidgetItem* ArchiveBranch::AddArchiveNode(int dbIndex, const std::string& captionEn, const std::string& param,
                                               int at) {
    QTreeWidgetItem* node = NewNode(captionEn, param, {dbIndex, 0, 0});
    node->setIcon(0, Icon(kArchiveIcon));
    if (at < 0)
        tnArchive_->addChild(node);
    else
        tnArchive_->insertChild(at, node);
    return node;
}

void ArchiveBranch::AddYears(QTreeWidgetItem& archiveNode, int dbIndex, const std::vector<ArchiveYear>& years) {
    for (const ArchiveYear& year : years) {
        const std::string text = ToUtf8(year.text);
        // A numbered year shows just its digits. Without a number, the current archive shows the
        // caption for unknown together with the text found, while a rotated archive leaves that
        // text out.
        QTreeWidgetItem* yearNode = year.year      ? NewNode({}, text, {.FDBIndex = dbIndex, .FYear = year.year})
                                    : dbIndex == 0 ? NewNode(kUnknown, text, {dbIndex, 0, 0})
                                                   : NewNode(kUnknownOfBackup, {}, {dbIndex, 0, 0});
        if (dbIndex != 0 && !year.year)
            yearNode->setText(0, Q(TrEdi(kUnknown)));
        yearNode->setIcon(0, Icon(kYearIcon));
        archiveNode.addChild(yearNode);
        for (const ArchiveMonth& month : year.months) {
            QTreeWidgetItem* monthNode = month.month
                                             ? NewNode(GetMonthName_EN(month.month), {},
                                                       {.FDBIndex = dbIndex, .FYear = year.year, .FMonth = month.month})
                                             : NewNode(kUnknown, {}, {.FDBIndex = dbIndex, .FYear = year.year});
            // Month names are common texts, while the caption for an unknown month is an EDI text.
            // The node was already translated once without this flag, hence the second `Translate`
            // below.
            monthNode->setData(0, kDomainRole, month.month != 0);
            monthNode->setIcon(0, Icon(kMonthIcon));
            Translate(*monthNode);
            yearNode->addChild(monthNode);
        }
    }
}

void ArchiveBranch::UpdateBackupDBList(QTreeWidgetItem& archives, const TMessageArchive& archive) {
    tnArchive_ = &archives;
    // Deletes the old current archive node too, so `tnArchiveCurDB_` is invalid until the next
    // line replaces it.
    qDeleteAll(archives.takeChildren());
    tnArchiveCurDB_ = AddArchiveNode(0, kCurrentArchive, {}, -1);
    // A current archive that cannot be read is logged and keeps its node, without years, and the
    // rotated archives are still listed.
    try {
        AddYears(*tnArchiveCurDB_, 0, ArchiveYears(archive.TableFile(0)));
    } catch (const std::exception& error) {
        SysWatch().Error(error.what());
    }
    for (const int index : BackupArchives(archive)) {
        std::vector<ArchiveYear> years;
        try {
            years = ArchiveYears(archive.TableFile(index));
        } catch (const std::exception& error) {
            SysWatch().Error(error.what());
            // The years are read before the node is made, so a rotated archive that cannot be read
            // gets no node at all.
            continue;
        }
        AddYears(*AddArchiveNode(index, kArchiveFrom, ArchiveTimeText(archive, index), -1), index, years);
    }
}

void ArchiveBranch::CheckDBNodes(DateTime date) {
    if (!tnArchiveCurDB_ || date < DateTime())
        return;
    const DateTimeParts parts = date.Parts();
    const int year = parts.year;
    const int month = parts.month;
    // Null while the branch is not part of a tree widget, which is why the update switches below
    // are guarded.
    QTreeWidget* tree = tnArchiveCurDB_->treeWidget();
    QTreeWidgetItem* yearNode = FindChild(*tnArchiveCurDB_, year, 0);
    // Leaves before updates are switched off, so the frequent case of a month that already exists
    // causes no repaint.
    if (yearNode && FindChild(*yearNode, year, month))
        return;
    if (tree)
        tree->setUpdatesEnabled(false);
    if (!yearNode) {
        yearNode = NewNode({}, std::to_string(year), {.FDBIndex = 0, .FYear = year});
        yearNode->setIcon(0, Icon(kYearIcon));
        tnArchiveCurDB_->insertChild(NewestFirstPlace(*tnArchiveCurDB_, year, false), yearNode);
    }
    QTreeWidgetItem* monthNode = NewNode(GetMonthName_EN(month), {}, {.FDBIndex = 0, .FYear = year, .FMonth = month});
    monthNode->setData(0, kDomainRole, true);
    monthNode->setIcon(0, Icon(kMonthIcon));
    Translate(*monthNode);
    yearNode->insertChild(NewestFirstPlace(*yearNode, month, true), monthNode);
    if (tree)
        tree->setUpdatesEnabled(true);
}

void ArchiveBranch::ChangeCurrectDB(int newDBIdx, const TMessageArchive& archive) {
    if (!tnArchiveCurDB_)
        return;
    // The existing node becomes the rotated archive and keeps its children. With `newDBIdx` 3, a
    // month stored as (0, 2024, 5) becomes (3, 2024, 5). The renumbering has to come before
    // `tnArchiveCurDB_` moves on to the new, empty node at the top.
    tnArchiveCurDB_->setData(0, kCaptionRole, Q(kArchiveFrom));
    tnArchiveCurDB_->setData(0, kParamRole, Q(ArchiveTimeText(archive, newDBIdx)));
    Translate(*tnArchiveCurDB_);
    SetIndexBelow(*tnArchiveCurDB_, newDBIdx);
    tnArchiveCurDB_ = AddArchiveNode(0, kCurrentArchive, {}, 0);
}

void ArchiveBranch::Retranslate() {
    if (!tnArchive_)
        return;
    // The lambda captures itself by reference to recurse, which needs the named `std::function`.
    // The walk starts at the children, so the text of the "Archives" node itself is left alone.
    const std::function<void(QTreeWidgetItem&)> walk = [&walk](QTreeWidgetItem& node) {
        Translate(node);
        for (int index = 0; index < node.childCount(); ++index)
            walk(*node.child(index));
    };
    for (int index = 0; index < tnArchive_->childCount(); ++index)
        walk(*tnArchive_->child(index));
}

void ArchiveBranch::Detach() {
    tnArchive_ = nullptr;
    tnArchiveCurDB_ = nullptr;
}

} // namespace qx5
