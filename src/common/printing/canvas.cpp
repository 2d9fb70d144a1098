/*
 * Keeps the scale between logical units and device pixels, and draws solid and dashed lines
 * through the canvas's own `Line`.
 */
#include "common/printing/canvas.h"

#include <cmath>

namespace qx5 {

void ICanvas::SetMapping(CanvasPoint window, CanvasPoint viewport) {
    // A window extent of 0 becomes 1, while the viewport is kept as given, so
    // `DeviceToLogicalHeight` has to test it before dividing.
    window_ = {window.x == 0 ? 1 : window.x, window.y == 0 ? 1 : window.y};
    viewport_ = viewport;
}

int ICanvas::DeviceToLogicalHeight(int pixels) const {
    return viewport_.y == 0 ? 0 : static_cast<int>(std::lround(static_cast<double>(pixels) * window_.y / viewport_.y));
}

void PrintLine(ICanvas& canvas, CanvasPoint from, CanvasPoint to, int penWidth) {
    canvas.Line({from.x - 1, from.y - 1}, {to.x - 1, to.y - 1}, penWidth);
}

void PrintDashLine(ICanvas& canvas, CanvasPoint from, CanvasPoint to, int penWidth) {
    constexpr double kDash = 20;
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    const double length = std::hypot(dx, dy);
    if (length == 0)
        return;
    const CanvasPoint step{static_cast<int>(std::lround(kDash * dx / length)),
                           static_cast<int>(std::lround(kDash * dy / length))};
    CanvasPoint at = from;
    for (bool draw = true; at.x < to.x || at.y < to.y; draw = !draw) {
        CanvasPoint next{at.x + step.x, at.y + step.y};
        // The last piece is cut at `to`, which also ends the loop: from x = 0 to 50 the pieces end
        // at 20, 40 and 50, the middle one a gap.
        if (next.x > to.x || next.y > to.y || (step.x <= 0 && step.y <= 0))
            next = to;
        if (draw)
            canvas.Line(at, next, penWidth);
        at = next;
    }
}

} // namespace qx5
