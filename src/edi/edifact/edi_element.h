#pragma once

#include "edi/model/occurrence_node.h"

#include <cstdlib>

namespace qx5 {

/// What a node of an EDIFACT structure is. Each kind from `segment` on is also everything between that and itself.
enum class EdiKind {
    dataElement,
    composite,
    segment,
    segGroup, ///< has sub-segments
    message,  ///< its own elements are a header segment (UNH), and it has a trailer (UNT)
    msgGroup, ///< UNG to UNE
    frame     ///< UNB to UNZ
};

/// A node of an EDIFACT structure, with the data that it has in the message.
class TEdiElement : public OccurrenceNode {
public:
    TEdiElement(OccurrenceStore& store, EdiKind kind);

    static TEdiElement& Of(Node* node) { return static_cast<TEdiElement&>(*node); }

    EdiKind Kind() const { return kind_; }
    /// The status and repetitions that count in the data: those of the sub-tree for segments and groups.
    NodeLimits& Occurs() { return limits[OccursLevel()]; }
    const NodeLimits& Occurs() const { return kind_ >= EdiKind::segment ? limits.subTree : limits.own; }
    bool IsMandatory() const { return Occurs().status == TNodeStatus::stMandatory; }
    std::size_t Limit() const override;

    /// Appends an element or component. One that is not used only keeps its position: it is no field of the node.
    void AddElement(TEdiElement& element);
    /// All elements or components in the order of the data, those that are not used included.
    const std::vector<TEdiElement*>& Positions() const { return positions_; }
    bool IsUsed() const { return parent != nullptr; }
    void SetFooter(TEdiElement& footer);
    TEdiElement& Footer() const { return *footer_; }

    /// Of a frame: its message, whether or not a functional group lies between them.
    TEdiElement& MessageDef() const;
    /// Of a functional group: whether its header has any data.
    bool GroupUsed() const;
    /// The `num`-th child with this ID. A frame also answers for "UNG" and "UNH" when its shape differs.
    Node* Find(AnsiView childID, int num);
    /// The first simple element with this ID, also inside composites; null for none.
    TEdiElement* GetElementByID(AnsiView elementID) const;
    /// Its text; empty when there is no such element.
    AnsiString ValueByID(AnsiView elementID) const;

    /// `AddData`, with a warning when there is no room.
    void AddOccurrence();
    /// Stores a value by the field's rules: a date in the field's format, any other text fitted to its length.
    /// Throws `EConvertError` for a date that is neither in the field's format nor in the operator's. A value that is
    /// cut is reported, at `place` where given.
    void SetValue(AnsiView value, std::string_view place = {});
    /// Whether the value is longer than the field allows.
    bool IsTooLong(AnsiView value) const {
        return size != 0 && !IsDateOrTime(typeInfo.fieldType) &&
               value.size() > static_cast<std::size_t>(std::abs(size));
    }

private:
    Level OccursLevel() const { return kind_ >= EdiKind::segment ? Level::subTree : Level::own; }
    AnsiString FitToLength(AnsiView value) const;
    AnsiString InOwnFormat(AnsiView date) const;

    EdiKind kind_;
    std::vector<TEdiElement*> positions_;
    TEdiElement* footer_ = nullptr;
};

} // namespace qx5
