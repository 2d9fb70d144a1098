/*
 * Watches a tool bar through an event filter and sets the first of three button styles whose size
 * hint fits the bar's width. Events that may change the fit only schedule one deferred pass, and
 * that pass does the measuring.
 */
#include "gui/widgets/tool_bar_fit.h"

#include <QEvent>
#include <QLayout>
#include <QTimer>
#include <QToolBar>

namespace qx5 {
namespace {

class ToolBarFit final : public QObject {
public:
    explicit ToolBarFit(QToolBar& bar) : QObject(&bar), bar_(bar) { bar.installEventFilter(this); }

    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::ActionAdded:
        case QEvent::ActionChanged:
        case QEvent::ActionRemoved:
            if (!fitting_ && !pending_) {
                // Once the events of a change have all arrived, and the bar has laid out its buttons anew.
                pending_ = true;
                QTimer::singleShot(0, this, [this] { Fit(); });
            }
            break;
        default: break;
        }
        return false;
    }

private:
    void Fit() {
        pending_ = false;
        // Events that the style changes below raise at once are ignored; otherwise a pass could
        // schedule the next one.
        fitting_ = true;
        // The last style stays set even when it too is wider than the bar.
        for (const Qt::ToolButtonStyle style :
             {Qt::ToolButtonTextBesideIcon, Qt::ToolButtonTextUnderIcon, Qt::ToolButtonIconOnly}) {
            bar_.setToolButtonStyle(style);
            bar_.layout()->invalidate();
            if (bar_.sizeHint().width() <= bar_.width())
                break;
        }
        fitting_ = false;
    }

    QToolBar& bar_;
    bool fitting_ = false;
    bool pending_ = false;
};

} // namespace

void KeepToolBarInSight(QToolBar& bar) {
    // The bar is its parent and deletes it.
    new ToolBarFit(bar);
}

} // namespace qx5
