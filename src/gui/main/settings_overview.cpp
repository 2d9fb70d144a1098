/*
 * Lists the groups of settings pages as labels full of links and passes a clicked page to the
 * open_ callback. Show rebuilds the whole list, and AddGroup makes one label from a top node and
 * everything below it. A link carries only a page's id, which the label's own map turns back into
 * the sheet.
 */
#include "gui/main/settings_overview.h"

#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QLabel>
#include <QVBoxLayout>

namespace qx5 {
namespace {

/// A page's name as a link; the link's target is the page's id.
QString PageLink(const OptionSheet& sheet) {
    // Both parts are escaped, so characters such as & or < in a caption do not break the markup.
    // Passing both to one arg call fills them in a single pass, so a "%2" inside an id stays as it
    // is.
    return QString("<a href=\"%1\">%2</a>").arg(Q(sheet.id).toHtmlEscaped(), Q(sheet.TreeCaption()).toHtmlEscaped());
}

// Adds each page before its children, to any depth, so a group's whole subtree becomes one flat
// list.
void CollectLinks(const std::vector<OptionSheets::Node>& nodes, QStringList& links) {
    for (const OptionSheets::Node& node : nodes) {
        links << PageLink(*node.sheet);
        CollectLinks(node.children, links);
    }
}

} // namespace

SettingsOverview::SettingsOverview(Open open, QWidget* parent)
    : QWidget(parent), open_(std::move(open)), groups_(new QVBoxLayout) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addLayout(groups_);
    // The stretch keeps the groups at the top. It belongs to the outer layout, so emptying groups_
    // does not remove it.
    layout->addStretch(1);
}

void SettingsOverview::Show(const std::vector<OptionSheets::Node>& nodes) {
    // takeAt hands over the layout item without deleting it, and the item does not own its widget,
    // so both are deleted here.
    while (QLayoutItem* item = groups_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    auto* intro = new QLabel(Q(Tr("Choose a page of settings:")));
    intro->setWordWrap(true);
    groups_->addWidget(intro);
    for (const OptionSheets::Node& node : nodes)
        AddGroup(node);
}

void SettingsOverview::AddGroup(const OptionSheets::Node& node) {
    QStringList links;
    CollectLinks(node.children, links);
    QString text = "<b>" + PageLink(*node.sheet) + "</b>";
    if (!links.isEmpty())
        text += "<br>" + links.join(", ");
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setContentsMargins(0, 8, 0, 0);
    label->setObjectName(Q("group_" + node.sheet->id));
    // Shared, because the click handler needs the map after this function has returned; the
    // handler's copy keeps it alive. It holds plain pointers, so the sheets must exist as long as
    // the label can be clicked.
    const auto sheets = std::make_shared<std::map<QString, const OptionSheet*>>();
    // A std::function, so that the lambda can call itself by name. Capturing by reference is
    // enough, as it runs only within this function.
    std::function<void(const OptionSheets::Node&)> remember = [&](const OptionSheets::Node& n) {
        (*sheets)[Q(n.sheet->id)] = n.sheet;
        for (const auto& child : n.children)
            remember(child);
    };
    remember(node);
    connect(label, &QLabel::linkActivated, this, [this, sheets](const QString& id) {
        // An id that is not in the map is ignored.
        if (const auto found = sheets->find(id); found != sheets->end())
            open_(*found->second);
    });
    groups_->addWidget(label);
}

} // namespace qx5
