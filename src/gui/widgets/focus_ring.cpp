#include "gui/widgets/focus_ring.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QPainter>

namespace qx5 {
namespace {

/// A frame in the highlight colour drawn over the edge of its parent, through which clicks pass.
class Ring final : public QWidget {
public:
    explicit Ring(QWidget& target) : QWidget(&target) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(target.rect());
        target.installEventFilter(this);
        raise();
        show();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        else if (watched == parent() && event->type() == QEvent::ChildAdded)
            raise();
        return false;
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), 2));
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};

/// The box that the operator sees as one control, rather than the line edit inside it.
QWidget& Control(QWidget& widget) {
    QWidget* parent = widget.parentWidget();
    if (parent && (qobject_cast<QAbstractSpinBox*>(parent) || qobject_cast<QComboBox*>(parent)))
        return *parent;
    return widget;
}

} // namespace

void FocusRing::Install() {
    static FocusRing* const ring = new FocusRing(qApp);
    qApp->installEventFilter(ring);
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::FocusIn)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->isWindow())
        return false;
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // A popup or another window coming and going leaves the ring where it is.
    if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason)
        return false;
    delete ring_;
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
        ring_ = new Ring(Control(*widget));
    return false;
}

} // namespace qx5
