#pragma once

#include "gui/edi/msg_snapshot.h"
#include "gui/widgets/icons.h"

#include <QAbstractItemModel>
#include <QSortFilterProxyModel>
#include <map>
#include <memory>
#include <span>
#include <vector>

namespace qx5 {

/// The rows of a message list: an entry is a row, an interchange a "FILE" row with a child row for each of its
/// messages. Rows keep a copy of their entry's texts and marks for painting and sorting; the entry itself stays in
/// its list. Main thread only.
class MsgListModel final : public QAbstractItemModel {
public:
    enum Column { colType, colDate, colPartner, colTransmission, colMessage, kColumnCount };
    enum Role {
        MarksRole = Qt::UserRole + 1, ///< a `std::vector<Ico>` drawn after the caption
        EntryTimeRole,                ///< the entry time as a double, for sorting
        VisibleRole,                  ///< whether the row passes the view and filter
    };

    explicit MsgListModel(QObject* parent = nullptr);
    ~MsgListModel() override;

    /// Adds the entry's row, or refreshes it when it is there already. `visible` decides whether it shows.
    void Put(MsgSnapshot entry, bool visible);
    /// Refreshes the row, keeping its visibility; false when there is none.
    bool Refresh(const MsgSnapshot& entry);
    /// Removes the row of that top-level key; false when there is none.
    bool Remove(const MsgRowKey& key);
    void Clear();
    /// The entries of a view that were archived under one index now are under another: the archive was rotated.
    void ChangeDBIndex(TEDIViewMode viewMode, int oldIndex, int newIndex);
    void SetVisible(int row, bool visible);
    /// Many rows at once, by row and visibility, with one change signal: a view of many rows follows at once.
    void SetVisible(std::span<const std::pair<int, bool>> rows);
    int TopCount() const { return static_cast<int>(rows_.size()); }

    /// The entry that a row stands for; for a child row, that message.
    const MsgSnapshot* EntryAt(const QModelIndex& index) const;
    const MsgSnapshot& TopAt(int row) const;
    QModelIndex Find(const MsgRowKey& key) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    /// After a change of language: the types are named anew.
    void Retranslate();

    /// The archive view calls its first column "Type", and shows neither new rows in bold nor marks.
    void SetArchiveCaptions(bool archive) { archive_ = archive; }

private:
    struct Top {
        MsgSnapshot entry;
        bool visible = true;
        int row = 0;
    };

    QVariant TopData(const Top& top, int column, int role) const;
    QVariant ChildData(const Top& top, int child, int column, int role) const;
    std::vector<Ico> Marks(const Top& top, int child) const;
    void Renumber(std::size_t from);
    /// The name of a type as the rows show it; asked for at every paint, so each type is named once.
    QString TypeCaption(const AnsiString& typeID) const;

    using Key = std::tuple<int, int, RecNo>;
    static Key KeyOf(const MsgRowKey& key);

    std::vector<std::unique_ptr<Top>> rows_;
    std::map<Key, Top*> byKey_;
    bool archive_ = false;
    mutable std::map<AnsiString, QString> typeNames_;
};

/// Shows the rows that pass, sorted by a column with entry time as second key.
class MsgListProxy final : public QSortFilterProxyModel {
public:
    explicit MsgListProxy(MsgListModel& model, QObject* parent = nullptr);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

} // namespace qx5

Q_DECLARE_METATYPE(std::vector<qx5::Ico>)
