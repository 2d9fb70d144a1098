/*
 * Walks the child widgets that show in a window and hands their non-empty captions to a visitor,
 * each with a flag that says whether it is cut. CutCaptions keeps the flagged ones, and
 * UntranslatedCaptions keeps those that a catalogue would still change, so both look at the same
 * captions. Sizes are read as they stand, so the window needs its final size and layout before the
 * call.
 */
#include "gui/support/caption_checks.h"

#include "platform/format.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTextDocument>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QWidget>

namespace qx5::test {
namespace {

/// A caption without its accelerator marks, as the widget paints it.
QString Painted(QString text) {
    // Doubled marks are parked on a control character while the single ones are removed: "Save &&
    // &Close" becomes "Save & Close".
    return text.replace("&&", "\x01").remove('&').replace('\x01', '&');
}

// The widget is borrowed from the window. The text keeps its accelerator marks, since the
// catalogue lookup needs it as it was set; only the measuring strips them.
struct Caption {
    const QWidget* widget;
    QString text;
    bool cut;
};

template <class Visit>
void ForEachCaption(const QWidget& window, Visit visit) {
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        // isVisibleTo asks whether the widget would show if the window did, so a window that is
        // not on screen can be checked too. Widgets on hidden pages are passed over, so each page
        // has to be brought to the front and checked in its own call.
        if (!widget->isVisibleTo(&window) || widget->width() <= 0)
            continue;
        const QFontMetrics metrics(widget->font());
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            if (label->text().isEmpty() || !label->pixmap().isNull())
                continue;
            const QString text = label->text();
            // metrics.size below honours line breaks and gives the width of the widest line. Rich
            // text without word wrap is reported as whole whatever its size.
            const QRect room = label->contentsRect();
            // A wrapped or rich text needs the height that its width gives it; a plain line needs its width.
            if (label->wordWrap() || Qt::mightBeRichText(text))
                visit(
                    Caption{label, text, label->wordWrap() && label->height() < label->heightForWidth(label->width())});
            else
                visit(Caption{label, text, metrics.size(0, Painted(text)).width() > room.width()});
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            if (button->text().isEmpty())
                continue;
            // A push button's hint has a least width of its own: the text must fit beside the icon, inside the frame.
            if (const auto* push = qobject_cast<const QPushButton*>(button)) {
                // The style works out the contents rectangle from the option, so the option needs
                // the button's own rectangle and state from initFrom first.
                QStyleOptionButton option;
                option.initFrom(push);
                option.text = push->text();
                const QRect inside = push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push);
                // An icon 16 wide takes 20 with its gap, so an inside width of 90 leaves 70 for
                // the text.
                const int icon = push->icon().isNull() ? 0 : push->iconSize().width() + 4;
                visit(Caption{push, push->text(),
                              metrics.size(0, Painted(push->text())).width() + icon > inside.width()});
            } else {
                // For the other buttons, such as check boxes, the size hint already covers the
                // indicator and the text, so a smaller width means a cut caption.
                visit(Caption{button, button->text(), button->width() < button->sizeHint().width()});
            }
        } else if (const auto* tree = qobject_cast<const QTreeWidget*>(widget)) {
            // The rows' captions are checked for their language only: a tree scrolls.
            for (QTreeWidgetItemIterator item(const_cast<QTreeWidget*>(tree)); *item; ++item)
                if (!(*item)->text(0).isEmpty())
                    visit(Caption{tree, (*item)->text(0), false});
        } else if (const auto* header = qobject_cast<const QHeaderView*>(widget)) {
            // A heading is whole when its text, with the header's margins and the sort mark where it shows, fits its
            // column, and the column ends in sight.
            const QAbstractItemModel* model = header->model();
            if (!model || header->orientation() != Qt::Horizontal)
                continue;
            const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
            const int mark = header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header);
            for (int section = 0; section < header->count(); ++section) {
                const QString text = model->headerData(section, Qt::Horizontal).toString();
                if (header->isSectionHidden(section) || text.isEmpty())
                    continue;
                const bool marked = header->isSortIndicatorShown() && header->sortIndicatorSection() == section;
                // With a text of 50, a margin of 4 and a mark of 10, a plain column needs 58 and
                // the sorted one 72.
                const int needed = metrics.horizontalAdvance(text) + 2 * margin + (marked ? mark + margin : 0);
                // The position takes scrolling into account: it is negative when the column starts
                // left of the visible part, which counts as cut.
                const int left = header->sectionViewportPosition(section);
                visit(Caption{header, text,
                              header->sectionSize(section) < needed || left < 0 ||
                                  left + header->sectionSize(section) > header->viewport()->width()});
            }
        } else if (const auto* box = qobject_cast<const QGroupBox*>(widget)) {
            if (box->title().isEmpty())
                continue;
            visit(Caption{box, box->title(), box->width() < metrics.horizontalAdvance(Painted(box->title())) + 16});
        }
    }
}

} // namespace

std::vector<std::string> CutCaptions(const QWidget& window) {
    std::vector<std::string> cut;
    ForEachCaption(window, [&](const Caption& caption) {
        if (caption.cut)
            cut.push_back(std::string(caption.widget->metaObject()->className()) + ": " + caption.text.toStdString());
    });
    return cut;
}

std::vector<std::string> UntranslatedCaptions(const QWidget& window) {
    std::vector<std::string> left;
    ForEachCaption(window, [&](const Caption& caption) {
        const std::string text = caption.text.toStdString();
        // A translation that differs from the caption shows that the caption is still a source
        // text. A word that is the same in both languages is therefore not reported. The break
        // lists a caption once even when several catalogues know it.
        for (const auto translate : {&Tr, &TrCommon, &TrEdi})
            if (translate(text.c_str()) != text) {
                left.push_back(std::string(caption.widget->metaObject()->className()) + ": " + text);
                break;
            }
    });
    return left;
}

} // namespace qx5::test
