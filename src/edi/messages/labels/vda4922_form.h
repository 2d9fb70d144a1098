#pragma once

#include "edi/messages/labels/print_label.h"

namespace qx5 {

/// A field of the VDA 4922 freight order form.
class TVDA4922Field final : public TPrintField {
public:
    /// Laid out for its number; the form is always German.
    TVDA4922Field(int index, int language);

protected:
    int TitleHeight() const override;
    void BeforeTitle(ICanvas& canvas) override;
    void BeforeValue(ICanvas& canvas, CanvasRect& rect) override;
    bool IndentsFirstLine() const override { return true; }
};

/// A page of the VDA 4922 freight order: 66 fixed fields over a frame of ruled lines, 1840 x 2740 units on A4.
class TVDA4922 final : public TPrintLabel {
public:
    static constexpr int kMaxFields = 99;

    explicit TVDA4922(TVDA4922* parent = nullptr);

protected:
    void PrintFrame(ICanvas& canvas) const override;
};

/// Prints the pages of the list that are selected, in A4 portrait, on the current printer. False, and no print job,
/// when the list has no page to print.
bool Print4922(const std::vector<TVDA4922*>& pages, const LabelProgress& progress = {});

} // namespace qx5
