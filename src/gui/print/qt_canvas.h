#pragma once

#include "common/printing/canvas.h"

#include <QFont>
#include <QPainter>
#include <map>

namespace qx5 {

/// A canvas on a painter whose device has `devicePixelsPer600` pixels for each of a 600 dpi device's. Fonts are
/// measured on a large master copy and scaled, so that measures do not depend on hinting or on the resolution.
class QtCanvas final : public ICanvas {
public:
    QtCanvas(QPainter& painter, double devicePixelsPer600) : painter_(painter), scale_(devicePixelsPer600) {}

    TextMetrics Metrics() override;
    CanvasPoint TextExtent(std::string_view text) override;
    void TextOut(int x, int y, std::string_view text) override;
    void Line(CanvasPoint from, CanvasPoint to, int penWidth) override;
    void FillRect(const CanvasRect& rect) override;

private:
    struct Master {
        QFont font;
        double ascent;
        double descent;
        double leading;
        double averageWidth;
    };

    const Master& MasterOf(const CanvasFont& font);
    /// The size of the font's em square, and the horizontal factor of its width, in logical units per master unit.
    std::pair<double, double> Scales(const Master& master) const;
    QTransform LogicalToDevice() const;

    QPainter& painter_;
    const double scale_;
    std::map<std::pair<std::string, bool>, Master> masters_;
};

} // namespace qx5
