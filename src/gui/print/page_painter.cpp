#include "gui/print/page_painter.h"

#include "common/printing/code39.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "gui/print/type_setter.h"

#include <QPagedPaintDevice>

namespace qx5 {
namespace {

using Kind = MarkupLine::Kind;

// In points.
constexpr double kMargin = 30;
constexpr double kFramePadding = 4;
constexpr double kPenUnit = 0.25;
constexpr double kBarModule = 0.9;

constexpr int kMarginalLines = 2; ///< of a header or footer: its text and its rule
constexpr QRgb kSilver = 0xC0C0C0;

struct Frame {
    int penWidth;
    std::vector<double> edges; ///< of its columns, from the left side to the right
    double top;
};

int LinesOf(const std::string& marginal) {
    return marginal.empty() ? 0 : kMarginalLines;
}

class PagePainter {
public:
    PagePainter(QPagedPaintDevice& device, QPainter& painter, const PrintJob& job)
        : device_(device), painter_(painter), job_(job), point_(device.logicalDpiX() / 72.0),
          page_(Inset(QRectF(0, 0, device.width(), device.height()), kMargin)),
          type_(painter, job.font, page_.size(), LinesOf(job.header) + LinesOf(job.footer)), line_(type_.LineHeight()),
          top_(page_.top() + LinesOf(job.header) * line_), bottom_(page_.bottom() - LinesOf(job.footer) * line_) {}

    bool Paint() {
        BeginPage();
        MarkupParser parser;
        for (const std::string& line : job_.lines)
            Obey(parser.Parse(TrimRight(line)));
        EndPage();
        return isSound_;
    }

private:
    void Obey(const MarkupLine& line) {
        switch (line.kind) {
        case Kind::text: return DrawText(line);
        case Kind::style: return;
        case Kind::newPage: return NextPage();
        case Kind::rule: return DrawRule(line.number);
        case Kind::pageFrame: pageFramePen_ = line.number; return;
        case Kind::frame: return OpenFrame(line.number, line.argument);
        case Kind::endFrame: return CloseFrame();
        case Kind::barcode: return DrawBarcode(line.argument, std::max(line.number, 1));
        }
    }

    void BeginPage() {
        ++pageNumber_;
        y_ = top_;
        for (Frame& frame : frames_)
            frame.top = y_;
        DrawMarginal(job_.header, TextAlign::centre, page_.top(), top_ - line_ / 2);
    }

    void EndPage() {
        for (const Frame& frame : frames_)
            DrawOutline(frame);
        DrawBox(Inset(page_, -kFramePadding), pageFramePen_);
        DrawMarginal(ReplaceAll(job_.footer, "#", std::to_string(pageNumber_)), TextAlign::right,
                     page_.bottom() - line_, bottom_ + line_ / 2);
    }

    void NextPage() {
        EndPage();
        isSound_ = device_.newPage() && isSound_;
        BeginPage();
    }

    void DrawMarginal(const std::string& text, TextAlign align, double textTop, double ruleY) {
        if (text.empty())
            return;
        type_.Draw({{text, {}, align}}, {page_.left(), textTop, page_.width(), line_});
        DrawLine({page_.left(), ruleY}, {page_.right(), ruleY}, 2);
    }

    /// The room of the next lines, on a new page when this one is full.
    QRectF TakeLines(int count) {
        constexpr double kRounding = 0.01;
        if (y_ > top_ && y_ + (count - kRounding) * line_ > bottom_)
            NextPage();
        const QRectF room(page_.left(), y_, page_.width(), count * line_);
        y_ = room.bottom();
        return room;
    }

    /// The place of a cell in its line. The last one of a line may reach to the frame's right side.
    QRectF CellBox(QRectF row, std::size_t index, bool spans) const {
        if (frames_.empty())
            return row;
        const Frame& frame = frames_.back();
        const double padding = frame.penWidth > 0 ? kFramePadding * point_ / 2 : 0;
        row.setLeft(frame.edges[index] + padding);
        row.setRight(spans ? frame.edges.back() - padding
                           : frame.edges[index + 1] - padding - job_.colSpacing * point_);
        return row;
    }

    /// Cells that find no column join the last one.
    std::vector<TextCell> FitToColumns(std::vector<TextCell> cells) const {
        const std::size_t columns = frames_.empty() ? 1 : frames_.back().edges.size() - 1;
        for (std::size_t i = columns; i < cells.size(); ++i) {
            cells[columns - 1].push_back({" "});
            std::ranges::copy(cells[i], std::back_inserter(cells[columns - 1]));
        }
        cells.resize(std::min(cells.size(), columns));
        return cells;
    }

    void DrawText(const MarkupLine& line) {
        const std::vector<TextCell> cells = FitToColumns(line.cells);
        const auto spans = [&](std::size_t i) {
            return i + 1 == cells.size() && (job_.implicitColSpan || !job_.wordWrap);
        };
        std::vector<std::vector<TextCell>> wrapped;
        std::size_t rows = 0;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            wrapped.push_back(job_.wordWrap ? type_.Wrap(cells[i], CellBox(page_, i, spans(i)).width())
                                            : std::vector<TextCell>{cells[i]});
            rows = std::max(rows, wrapped.back().size());
        }
        for (std::size_t row = 0; row < rows; ++row) {
            const QRectF room = TakeLines(1);
            if (line.shaded)
                painter_.fillRect(room, QColor(kSilver));
            for (std::size_t i = 0; i < cells.size(); ++i)
                if (row < wrapped[i].size())
                    type_.Draw(wrapped[i][row], CellBox(room, i, spans(i)));
        }
    }

    void DrawRule(int penWidth) {
        const double y = TakeLines(1).center().y();
        DrawLine({page_.left(), y}, {page_.right(), y}, penWidth);
    }

    void DrawBarcode(const std::string& text, int lines) {
        const std::vector<int> widths = Code39Widths(text);
        QRectF element = TakeLines(lines);
        for (bool isBar = true; const int modules : widths) {
            element.setWidth(modules * kBarModule * point_);
            if (isBar)
                painter_.fillRect(element, Qt::black);
            element.moveLeft(element.right());
            isBar = !isBar;
        }
    }

    void OpenFrame(int penWidth, const std::string& percents) {
        std::vector<double> edges{page_.left()};
        for (const std::string& percent : SplitStrings(percents, ',')) {
            const double edge = edges.back() + page_.width() * std::max(StrToIntDef(percent, 0), 0) / 100;
            edges.push_back(std::min(edge, page_.right()));
        }
        edges.push_back(page_.right());
        frames_.push_back({penWidth, std::move(edges), y_});
    }

    void CloseFrame() {
        if (frames_.empty())
            return;
        DrawOutline(frames_.back());
        frames_.pop_back();
    }

    void DrawOutline(const Frame& frame) {
        if (y_ > frame.top)
            DrawBox({QPointF(frame.edges.front(), frame.top), QPointF(frame.edges.back(), y_)}, frame.penWidth);
    }

    void DrawBox(const QRectF& box, int penWidth) {
        if (UsePen(penWidth))
            painter_.drawRect(box);
    }

    void DrawLine(QPointF from, QPointF to, int penWidth) {
        if (UsePen(penWidth))
            painter_.drawLine(from, to);
    }

    /// False for the width 0, which is invisible.
    bool UsePen(int width) {
        painter_.setPen(QPen(Qt::black, width * kPenUnit * point_));
        return width > 0;
    }

    QRectF Inset(const QRectF& box, double points) const {
        const double by = points * point_;
        return box.adjusted(by, by, -by, -by);
    }

    QPagedPaintDevice& device_;
    QPainter& painter_;
    const PrintJob& job_;
    const double point_; ///< in the device's units, as are all measures below
    const QRectF page_;  ///< inside the margins
    const TypeSetter type_;
    const double line_;
    const double top_; ///< of the room between header and footer
    const double bottom_;

    double y_ = 0;
    int pageNumber_ = 0;
    int pageFramePen_ = 0;
    std::vector<Frame> frames_; ///< the open ones, the innermost last
    bool isSound_ = true;
};

} // namespace

bool PaintPages(QPagedPaintDevice& device, const PrintJob& job) {
    QPainter painter;
    return painter.begin(&device) && PagePainter(device, painter, job).Paint() && painter.end();
}

} // namespace qx5
