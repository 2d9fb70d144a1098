#pragma once

#include "common/printing/print_markup.h"
#include "common/printing/text_printer.h"

#include <QFont>
#include <QPainter>

namespace qx5 {

/// Measures and draws text in the font of a printout, scaled to the page. All measures are in the painter's units.
class TypeSetter {
public:
    /// `extraLines` are those of header and footer, which come on top of the font's maximum.
    TypeSetter(QPainter& painter, const TFontInfo& info, QSizeF page, int extraLines);

    double LineHeight() const { return lineHeight_; }
    double CharWidth() const { return Width({"0"}); }

    /// Draws one line. A text that is wider than the box is set narrower, so nothing is lost.
    void Draw(const TextCell& cell, const QRectF& box) const;
    /// The cell as lines that fit into `width`, broken at blanks.
    std::vector<TextCell> Wrap(const TextCell& cell, double width) const;

private:
    QFont FontOf(const TextStyle& style) const;
    double Width(const TextRun& run) const;
    double Width(const TextCell& cell, TextAlign align) const;

    QPainter& painter_;
    QFont font_;
    double scaleX_ = 1;
    double scaleY_ = 1;
    double lineHeight_ = 0;
};

} // namespace qx5
