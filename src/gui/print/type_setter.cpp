/*
 * Draws cells of styled text into boxes, scaled to the lines and characters per page that the font
 * info asks for. The constructor fixes the font, the line height and the two scales; Wrap cuts a
 * cell into lines, and Draw places the runs of a cell by alignment. Both measure with Width, which
 * uses the same styled font and character replacement as the drawing, so measured and drawn widths
 * agree.
 */
#include "gui/print/type_setter.h"

#include "foundation/text.h"
#include "gui/widgets/qt_text.h"

#include <QFontMetricsF>

namespace qx5 {
namespace {

constexpr int kBaseSize = 10;

QString FamilyOf(const std::string& fontName) {
    if (SameText(fontName, "Courier New"))
        return "Liberation Mono";
    if (SameText(fontName, "Helvetica") || SameText(fontName, "Arial"))
        return "Liberation Sans";
    return Q(fontName);
}

/// Control characters have no glyph.
QString Printable(std::string text) {
    // The cast matters where char is signed: the bytes of a UTF-8 letter outside ASCII would count
    // as negative and turn into spaces.
    std::ranges::replace_if(
        text, [](char c) { return static_cast<unsigned char>(c) < ' '; }, ' ');
    return Q(text);
}

} // namespace

TypeSetter::TypeSetter(QPainter& painter, const TFontInfo& info, QSizeF page, int extraLines)
    : painter_(painter), font_(QFont(FamilyOf(info.fontName)), painter.device()) {
    const bool fillsPage = info.fontSize <= 0;
    font_.setPointSize(fillsPage ? kBaseSize : info.fontSize);
    font_.setStyleHint(QFont::TypeWriter);
    font_.setHintingPreference(QFont::PreferNoHinting);
    const double naturalHeight = QFontMetricsF(font_, painter.device()).height();
    // A fixed font size is only ever shrunk: 16 units for a line with a natural height of 20 give
    // 0.8, while a natural height of 12 gives 1.0 and not 1.33. Without a size the text stretches
    // as well.
    const auto scale = [&](double ratio) { return fillsPage ? ratio : std::min(ratio, 1.0); };
    lineHeight_ = info.maxLines > 0 ? page.height() / (info.maxLines + extraLines) : naturalHeight;
    scaleY_ = scale(lineHeight_ / naturalHeight);
    if (info.maxCharsPerLine > 0)
        scaleX_ = scale(page.width() / info.maxCharsPerLine / CharWidth());
}

void TypeSetter::Draw(const TextCell& cell, const QRectF& box) const {
    using enum TextAlign;
    const double total = Width(cell, left) + Width(cell, centre) + Width(cell, right);
    const double squeeze = total > box.width() && box.width() > 0 ? box.width() / total : 1;
    const QFontMetricsF metrics(font_, painter_.device());
    // Centres the text in height: with ascent 9, descent 3, scale 1 and the middle at 10, the
    // baseline is 13 and the text spans 4 to 16.
    const double baseline = box.center().y() + (metrics.ascent() - metrics.descent()) * scaleY_ / 2;
    for (const auto& [align, share] : {std::pair{left, 0.0}, {centre, 0.5}, {right, 1.0}}) {
        double x = box.left() + (box.width() - Width(cell, align) * squeeze) * share;
        for (const TextRun& run : cell) {
            if (run.align != align)
                continue;
            painter_.save();
            painter_.setFont(FontOf(run.style));
            painter_.setPen(QColor(run.style.rgb));
            painter_.translate(x, baseline);
            painter_.scale(scaleX_ * squeeze, scaleY_);
            painter_.drawText(QPointF(), Printable(run.text));
            painter_.restore();
            x += Width(run) * squeeze;
        }
    }
}

std::vector<TextCell> TypeSetter::Wrap(const TextCell& cell, double width) const {
    std::vector<TextCell> lines(1);
    double used = 0;
    for (const TextRun& run : cell) {
        for (std::string_view rest = run.text; !rest.empty();) {
            // Searching from position 1 keeps a leading space with its word, so "ab cd" gives "ab"
            // and " cd"; each piece has at least one character, which lets the loop end.
            const std::string_view word = rest.substr(0, rest.find(' ', 1));
            rest.remove_prefix(word.size());
            TextRun piece{std::string(word), run.style, run.align};
            // The test of used keeps a word that is too wide for a line from leaving an empty line
            // before it; such a word stays whole.
            if (used > 0 && used + Width(piece) > width && !IsBlank(word)) {
                lines.emplace_back();
                piece.text = TrimLeft(piece.text);
                used = 0;
            }
            used += Width(piece);
            lines.back().push_back(std::move(piece));
        }
    }
    return lines;
}

QFont TypeSetter::FontOf(const TextStyle& style) const {
    QFont font = font_;
    font.setBold(style.bold);
    font.setItalic(style.italic);
    font.setUnderline(style.underline);
    return font;
}

double TypeSetter::Width(const TextRun& run) const {
    return QFontMetricsF(FontOf(run.style), painter_.device()).horizontalAdvance(Printable(run.text)) * scaleX_;
}

double TypeSetter::Width(const TextCell& cell, TextAlign align) const {
    double width = 0;
    for (const TextRun& run : cell)
        width += run.align == align ? Width(run) : 0;
    return width;
}

} // namespace qx5
