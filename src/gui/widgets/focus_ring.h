#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace qx5 {

/// Rings the widget that the keyboard moved the focus to, so that an operator who works with Tab sees where the next
/// key goes; a click takes the ring away. Installed once on the application.
class FocusRing final : public QObject {
public:
    using QObject::QObject;

    static void Install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> ring_;
};

} // namespace qx5
