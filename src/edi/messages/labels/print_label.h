#pragma once

#include "edi/messages/labels/print_field.h"
#include "edi/messages/labels/vda4902_label.h"

#include <functional>
#include <memory>
#include <vector>

namespace qx5 {

/// A page or label of fields. It shows, for every field number, its own field, else the one its parent shows: one
/// base carries what all share, and the pages below it add or override only what differs.
class TPrintLabel {
public:
    using FieldClass = std::function<std::unique_ptr<TPrintField>(int index, int language)>;

    TPrintLabel(TPrintLabel* parent, int maxFields, FieldClass fieldClass)
        : parent_(parent), maxFields_(maxFields), fieldClass_(std::move(fieldClass)) {}
    virtual ~TPrintLabel() = default;

    TPrintField* GetFields(int index) const;
    TPrintField* OwnField(int index) const;
    /// Makes an own field of that number unless the label has one, and gives it.
    TPrintField& AddField(int index, int language);
    TPrintField& AddField(int index, std::string value, int language);

    /// Draws the frame and every field it shows, from number 1 up, with the label's corner at `origin`.
    void Draw(ICanvas& canvas, CanvasPoint origin);

    TPrintLabel* Parent() const { return parent_; }
    /// Selected for printing.
    bool Print() const { return print_; }
    void SetPrint(bool print) { print_ = print; }

protected:
    virtual void PrintFrame(ICanvas&) const {}
    CanvasPoint Offset() const { return offset_; }

private:
    std::vector<std::unique_ptr<TPrintField>> created_;
    TPrintLabel* parent_;
    int maxFields_;
    FieldClass fieldClass_;
    CanvasPoint offset_;
    bool print_ = false;
};

/// A field of the MAN just-in-sequence label.
class TMANJISField final : public TPrintField {
public:
    TMANJISField(int index, int language);

protected:
    int TitleHeight() const override { return 15; }
};

/// The MAN just-in-sequence label for one package, A5 sized: the package number as bar code and in large digits, a
/// column of header data at the right and up to 18 rows of sequence number, chassis number, part number and position.
class TMANJISLabel final : public TPrintLabel {
public:
    static constexpr int kPositionsPerPack = 18;

    explicit TMANJISLabel(TMANJISLabel* parent = nullptr);

protected:
    void PrintFrame(ICanvas& canvas) const override;
};

using TLabelFormat = TVDA4902PrintFormat;

/// Prints the labels of the list that are selected, on the current printer. True for an empty list; false, and no
/// print job, when none is selected.
bool PrintLabels(std::string_view title, TLabelFormat format, const std::vector<TPrintLabel*>& labels,
                 const LabelProgress& progress = {});

} // namespace qx5
