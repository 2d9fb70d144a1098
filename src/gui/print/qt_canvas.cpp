/*
 * Measures and draws text, lines and filled rectangles in logical units on a QPainter. Text is
 * measured with a 1000 pixel master font, and Scales turns those measures into the size and width
 * that the current font asks for, so Metrics, TextExtent and TextOut agree with each other.
 * LogicalToDevice carries logical units to device pixels, and each drawing call saves the
 * painter's state and restores it.
 */
#include "gui/print/qt_canvas.h"

#include "gui/widgets/qt_text.h"

#include <QFontMetricsF>
#include <cmath>

namespace qx5 {
namespace {

/// The em size of the master fonts, large enough that rounding in the font engine does not show.
constexpr double kMasterSize = 1000;

int Rounded(double value) {
    return static_cast<int>(std::lround(value));
}

} // namespace

// Height, width and direction are not part of the key, because they are applied later by scaling
// and rotating. The returned reference stays valid when more fonts are added, as std::map does not
// move its entries.
const QtCanvas::Master& QtCanvas::MasterOf(const CanvasFont& font) {
    const auto key = std::make_pair(font.name, font.bold);
    if (const auto found = masters_.find(key); found != masters_.end())
        return found->second;
    QFont master(Q(font.name));
    master.setPixelSize(static_cast<int>(kMasterSize));
    master.setBold(font.bold);
    master.setHintingPreference(QFont::PreferNoHinting);
    master.setKerning(false);
    const QFontMetricsF metrics(master);
    return masters_
        .emplace(key,
                 Master{master, metrics.ascent(), metrics.descent(), metrics.leading(), metrics.averageCharWidth()})
        .first->second;
}

std::pair<double, double> QtCanvas::Scales(const Master& master) const {
    const CanvasFont& font = Font();
    // For a height of 60 with a master ascent of 900 and descent of 300, em is 0.05; an average
    // width of 500 then comes to 25, and a wanted width of 20 gives a factor of 0.8.
    const double em = font.height / (master.ascent + master.descent);
    const double natural = master.averageWidth * em;
    return {em, font.width > 0 && natural > 0 ? font.width / natural : 1.0};
}

TextMetrics QtCanvas::Metrics() {
    const Master& master = MasterOf(Font());
    const double em = Scales(master).first;
    const int height = Font().height;
    const int ascent = Rounded(master.ascent * em);
    return {.height = height,
            .ascent = ascent,
            .descent = height - ascent,
            .internalLeading = height - Rounded(kMasterSize * em),
            .externalLeading = Rounded(master.leading * em),
            .averageCharWidth = Font().width > 0 ? Font().width : Rounded(master.averageWidth * em)};
}

CanvasPoint QtCanvas::TextExtent(std::string_view text) {
    const Master& master = MasterOf(Font());
    const auto [em, condense] = Scales(master);
    const double advance = QFontMetricsF(master.font).horizontalAdvance(Q(std::string(text)));
    return {Rounded(advance * em * condense), Font().height};
}

QTransform QtCanvas::LogicalToDevice() const {
    return QTransform::fromScale(scale_ * Viewport().x / Window().x, scale_ * Viewport().y / Window().y);
}

void QtCanvas::TextOut(int x, int y, std::string_view text) {
    if (text.empty())
        return;
    const Master& master = MasterOf(Font());
    const auto [em, condense] = Scales(master);
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing, true);
    painter_.setRenderHint(QPainter::TextAntialiasing, true);
    QTransform transform = LogicalToDevice();
    // Each call acts on the text before the earlier ones do: glyphs are scaled first, then turned
    // to run upwards if vertical, then moved to x, y.
    transform.translate(x, y);
    if (Font().vertical)
        transform.rotate(-90);
    transform.scale(em * condense, em);
    painter_.setTransform(transform);
    painter_.setFont(master.font);
    painter_.setPen(Qt::black);
    painter_.drawText(QPointF(0, master.ascent), Q(std::string(text)));
    painter_.restore();
}

void QtCanvas::Line(CanvasPoint from, CanvasPoint to, int penWidth) {
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setTransform(LogicalToDevice());
    QPen pen(Qt::black);
    pen.setWidthF(std::max(penWidth, 1));
    pen.setCapStyle(Qt::SquareCap);
    painter_.setPen(pen);
    painter_.drawLine(QPointF(from.x, from.y), QPointF(to.x, to.y));
    painter_.restore();
}

void QtCanvas::FillRect(const CanvasRect& rect) {
    const QRectF device = LogicalToDevice().mapRect(QRectF(rect.left, rect.top, rect.Width(), rect.Height()));
    // A QRect built from two corners includes the second one, hence the minus 1: edges at 10.4 and
    // 20.6 fill pixels 10 to 20, and a neighbour that starts at 20.6 begins at 21.
    const QRect snapped(QPoint(Rounded(device.left()), Rounded(device.top())),
                        QPoint(Rounded(device.right()) - 1, Rounded(device.bottom()) - 1));
    painter_.save();
    painter_.resetTransform();
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.fillRect(snapped, Qt::black);
    painter_.restore();
}

} // namespace qx5
