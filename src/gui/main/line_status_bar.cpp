/*
 * Draws the listener states and a scrolling graph of connections in the window's status bar. Both
 * inner widgets hold no data of their own but read the bar's through a reference whenever they
 * paint. The connection calls change the counters at once, while Tick moves the history on and has
 * both widgets painted again. The owner supplies listenState and the channel maximum; until then
 * the listeners show as unknown and the graph stays empty.
 */
#include "gui/main/line_status_bar.h"

#include "common/product/version.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace qx5 {
namespace {

// Painted three to a column in this order. The widget's fixed size allows two columns of three
// rows, so a seventh type needs a larger size as well.
constexpr std::array kLineTypes{TL3Type::l3tISDN, TL3Type::l3tTCPIP, TL3Type::l3tTLS,
                                TL3Type::l3tSFTP, TL3Type::l3tAS2,   TL3Type::l3tFTP};
constexpr int kIconSize = 16;
constexpr int kLeastScale = 4; ///< channels at the top of the graph while few are in use

Ico ListenIcon(TListenState state) {
    switch (state) {
    case TListenState::lsUnknown: return Ico::listenUnknown;
    case TListenState::lsDisabled: return Ico::listenDisabled;
    case TListenState::lsInitializing: return Ico::listenStarting;
    case TListenState::lsListening: return Ico::listening;
    default: return Ico::listenFailed;
    }
}

} // namespace

/// The line types in two columns, each with its listener's state.
class LineStatusBar::Listeners final : public QWidget {
public:
    explicit Listeners(LineStatusBar& bar) : QWidget(&bar), bar_(bar) {
        const QFontMetrics metrics(font());
        int width = 0;
        for (const TL3Type type : kLineTypes)
            width = std::max(width, metrics.horizontalAdvance(Q(L3TypeToString(type))));
        // Beside the widest name this leaves room for the icon, the gap of 6 before the text and 8
        // more before the next column.
        columnWidth_ = width + kIconSize + 14;
        setFixedSize(2 * columnWidth_ + 8, 3 * RowHeight() + 4);
    }

    int RowHeight() const { return std::max(QFontMetrics(font()).height(), kIconSize) + 2; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        for (std::size_t i = 0; i < kLineTypes.size(); ++i) {
            const TL3Type type = kLineTypes[i];
            // Fills column by column: i = 4 gives column 1, row 1, the middle of the right-hand
            // column.
            const int left = 2 + static_cast<int>(i / 3) * columnWidth_;
            const int top = 2 + static_cast<int>(i % 3) * RowHeight();
            const TListenState state = bar_.listenState ? bar_.listenState(type) : TListenState::lsUnknown;
            Icon(ListenIcon(state)).paint(&painter, QRect(left, top + 1, kIconSize, kIconSize));
            painter.drawText(QRect(left + kIconSize + 6, top, columnWidth_, RowHeight()), Qt::AlignVCenter,
                             Q(L3TypeToString(type)));
        }
    }

private:
    LineStatusBar& bar_;
    int columnWidth_ = 0;
};

/// The channels in use, newest at the right; full scale is the channel maximum.
class LineStatusBar::Graph final : public QWidget {
public:
    // The bar makes this widget before its own history and counters are initialised, so the
    // constructor may keep the reference but must not read through it.
    explicit Graph(LineStatusBar& bar) : QWidget(&bar), bar_(bar) { setMinimumWidth(160); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect area = rect().adjusted(1, 1, -1, -1);
        painter.fillRect(area, palette().base());
        painter.setPen(palette().mid().color());
        painter.drawRect(area);
        // Until the maximum is known just the frame is drawn. The return also keeps scale at 1 or
        // more, so the division below cannot be by zero.
        if (bar_.channelMaximum_ <= 0)
            return;
        // Against some two hundred channels a connection or two would not rise a pixel: the scale follows what was
        // in use lately, from a few channels up to all of them.
        const int peak = *std::max_element(bar_.history_.begin(), bar_.history_.end());
        // With a maximum of 200, a peak of 2 gives scale 4 and a peak of 30 gives 30; with a
        // maximum of 2 the scale is 2.
        const int scale = std::min(bar_.channelMaximum_, std::max(kLeastScale, peak));
        const double step = static_cast<double>(area.width()) / (kHistory - 1);
        const double unit = static_cast<double>(area.height() - 2) / scale;
        QPainterPath line;
        for (std::size_t j = 0; j < kHistory; ++j) {
            // Place 0, the newest, lies at the right edge and place 127 at the left, with 127
            // steps between the 128 places.
            const double x = area.right() - step * static_cast<double>(j);
            // The count of open connections is not held to the maximum, so a value above the scale
            // is cut off at the top of the graph.
            const double y = area.bottom() - 1 - unit * std::min(bar_.history_[j], scale);
            if (j == 0)
                line.moveTo(x, y);
            else
                line.lineTo(x, y);
        }
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().highlight().color(), 1.5));
        painter.drawPath(line);
    }

private:
    LineStatusBar& bar_;
};

LineStatusBar::LineStatusBar(QWidget* parent)
    : QStatusBar(parent), listeners_(new Listeners(*this)), graph_(new Graph(*this)), version_(new QLabel(this)) {
    setSizeGripEnabled(false);
    addWidget(listeners_);
    addWidget(graph_, 1);
    version_->setText(Q(Format(Tr("Version %s"), ProductVersion().ToString())));
    addPermanentWidget(version_);
    ShowHint(TrNoop("Active connections: %d of %d"));
}

// Takes the untranslated pattern and translates it on each call, so a new language shows from the
// next call on. The pattern needs two %d: the open connections, then the maximum.
void LineStatusBar::ShowHint(const char* pattern) {
    setToolTip(Q(Format(Tr(pattern), openConnections_, channelMaximum_)));
}

void LineStatusBar::ConnectionBegun() {
    if (history_[0] < channelMaximum_)
        ++history_[0];
    ++openConnections_;
    ShowHint(TrNoop("Active connections: %d of %d"));
    graph_->update();
}

// Leaves history_[0] as it is: a connection that begins and ends between two ticks still moves on
// into the graph. The count stops at 0 if an end comes without a beginning.
void LineStatusBar::ConnectionEnded() {
    openConnections_ = std::max(0, openConnections_ - 1);
    ShowHint(TrNoop("Active connections: %d of %d"));
    graph_->update();
}

void LineStatusBar::Tick() {
    // Copies from the back because source and target overlap; a forward copy would spread the
    // newest value over the whole history. The oldest value drops out.
    std::copy_backward(history_.begin(), history_.end() - 1, history_.end());
    history_[0] = openConnections_;
    ShowHint(TrNoop("Channels in use: %d of %d"));
    listeners_->update();
    graph_->update();
}

} // namespace qx5
