#pragma once

#include "edi/model/node.h"

#include <cstdint>
#include <deque>

namespace qx5 {

/// The data of one message, packed: a few bytes for each value and occurrence, and no allocation of its own for any.
/// Only `OccurrenceNode` looks inside.
class OccurrenceStore {
    friend class OccurrenceNode;

    /// A place in `cells_` or `texts_`; 0 is "none".
    using Ref = std::uint32_t;

public:
    /// What the data takes, about.
    std::size_t Bytes() const { return cells_.size() * sizeof(Ref) + texts_.size(); }

private:
    Ref AddCells(std::size_t count);
    Ref AddText(AnsiView text);
    AnsiView Text(Ref ref) const;

    std::deque<Ref> cells_ = {0}; ///< grows without moving, so a large message never needs its memory twice
    AnsiString texts_ = AnsiString(1, '\0');
};

/// A node of a syntax whose data is a plain tree: below each occurrence of its parent the node has a list of
/// occurrences, and a cursor selects one of them. Moving a cursor puts everything below on its first occurrence.
/// A field occurs at most once in an occurrence of its parent, and holds a text there.
class OccurrenceNode : public Node {
public:
    explicit OccurrenceNode(OccurrenceStore& store) : store_(store) {}

    /// Link a node below this one. Its `isField` is set before, and the tree is complete before data is added.
    void AddField(OccurrenceNode& field);
    void AddChild(OccurrenceNode& child);

    /// The most occurrences below one occurrence of the parent; 0 for any number.
    virtual std::size_t Limit() const = 0;
    /// Whether the node has as many occurrences as it may have.
    bool IsFull() const;

    /// The number of occurrences below the parent's current one.
    int Count() const;
    /// The current occurrence; -1 for none.
    int Cursor() const { return isField ? Count() - 1 : cursor_; }
    /// Moves the cursor: to the last occurrence when `index` lies beyond it, to none when it is negative.
    void SetDataPointer(int index);
    /// Moves the cursor on; false when it stays.
    bool Next();

    /// Opens a new occurrence and makes it current. Ancestors without an occurrence get one; a node that is full
    /// continues in a new occurrence of the nearest ancestor that is not. False, and no change, when all are full.
    bool AddData();
    /// Drops all occurrences below the parent's current one; at the root, all data of the message.
    void ClearData();
    /// At the root: drops the data of every occurrence that lies before the current one of its node, for each node
    /// whose parent's occurrence is current, and moves what is left to a fresh store. Counts and cursors stay, so
    /// that a reader that writes out each occurrence as it completes can go on adding; the dropped ones cannot be
    /// selected again. Memory then holds the occurrences being read, and no more.
    void ForgetEarlierOccurrences();

    /// A field's text; empty without one. The view holds until a value is stored anywhere in the message.
    AnsiView GetValue() const;
    /// Stores a field's text as it is, opening the occurrences that it needs.
    void StoreValue(AnsiView value);
    /// Whether no field in or below the current occurrence has a text.
    bool GetIsEmpty() const;

protected:
    /// Gives a node its place in each occurrence of this one, without listing it as a field or child.
    void Attach(OccurrenceNode& node);

private:
    using Ref = OccurrenceStore::Ref;

    OccurrenceNode* Parent() const { return static_cast<OccurrenceNode*>(parent); }
    /// What the parent's current occurrence holds for this node: a field's text, or a list of occurrences.
    Ref Data() const;
    void SetData(Ref data);
    void AppendOccurrence();
    bool IsEmptyData(Ref data) const;
    bool IsEmptyRow(Ref row) const;
    /// The first row held of the current list, whose earlier occurrences are forgotten.
    Ref RowOf(int cursor) const;
    /// `data` of this node copied into `to`: a text, or a list whose rows are copied from the current one on when
    /// `isCurrent` says that it is the node's current list.
    Ref Keep(Ref data, bool isCurrent, OccurrenceStore& to);

    OccurrenceStore& store_;
    std::vector<OccurrenceNode*> attached_; ///< by their cell in a row
    Ref slot_ = 0;                          ///< this node's cell in the rows of its parent
    Ref rootData_ = 0;
    Ref row_ = 0; ///< the cells of the current occurrence
    int cursor_ = -1;
    int forgotten_ = 0; ///< occurrences of the current list that count but are no longer held
};

} // namespace qx5
