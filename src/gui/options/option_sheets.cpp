#include "gui/options/option_sheets.h"

#include "common/dialogs/my_windows.h"
#include "common/events/odette_interface.h"
#include "platform/format.h"
#include "platform/text_match.h"

#include <QScrollArea>
#include <algorithm>

namespace qx5 {

bool SheetBefore(const OptionSheet& a, const OptionSheet& b) {
    if (a.sortOrder != b.sortOrder)
        return a.sortOrder < b.sortOrder;
    return a.TreeCaption() < b.TreeCaption();
}

void OptionSheets::Add(OptionSheet sheet) {
    sheets_.push_back(std::move(sheet));
}

std::vector<const OptionSheet*> OptionSheets::Current() const {
    std::vector<const OptionSheet*> all;
    for (const OptionSheet& sheet : sheets_)
        all.push_back(&sheet);
    all.insert(all.end(), offeredMade_.begin(), offeredMade_.end());
    return all;
}

const OptionSheet* OptionSheets::Find(std::string_view id) const {
    for (const OptionSheet* sheet : Current())
        if (SameText(sheet->id, id))
            return sheet;
    return nullptr;
}

void OptionSheets::RefreshSources() const {
    offeredMade_.clear();
    for (const Source& source : sources_)
        for (OptionSheet& sheet : source()) {
            auto kept =
                std::ranges::find_if(made_, [&](const OptionSheet& made) { return SameText(made.id, sheet.id); });
            if (kept == made_.end())
                kept = made_.insert(made_.end(), std::move(sheet));
            offeredMade_.push_back(&*kept);
        }
}

std::vector<OptionSheets::Node> OptionSheets::ChildrenOf(const std::string& id) const {
    std::vector<Node> nodes;
    for (const OptionSheet* sheet : Current()) {
        if (!SameText(sheet->parentId, id) || (sheet->offered && !sheet->offered()))
            continue;
        nodes.push_back({sheet, ChildrenOf(sheet->id)});
    }
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const Node& a, const Node& b) { return SheetBefore(*a.sheet, *b.sheet); });
    return nodes;
}

std::vector<OptionSheets::Node> OptionSheets::Tree() const {
    RefreshSources();
    return ChildrenOf({});
}

ShownOptionSheet::ShownOptionSheet(const OptionSheet& sheet, QWidget& host, QToolBar& toolBar)
    : sheet_(sheet), scroll_(new QScrollArea(&host)) {
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    if (sheet.createFrame)
        frame_ = sheet.createFrame();
    if (frame_) {
        frame_->setContentsMargins(8, 8, 8, 8);
        scroll_->setWidget(frame_.get());
        frame_->BeforeShow(toolBar);
    }
}

ShownOptionSheet::~ShownOptionSheet() {
    if (frame_)
        scroll_->takeWidget();
    frame_.reset();
    delete scroll_;
}

bool ShownOptionSheet::Save() {
    if (!frame_ || !frame_->ValidateInput())
        return false;
    try {
        frame_->SaveOptions();
    } catch (const std::exception& error) {
        // The page stays modified, so that nothing counts as saved that was not.
        MyWin().ShowError(Tr("The settings could not be saved."), error.what());
        return false;
    }
    if (sheet_.callOptionsChanged)
        OdetteInterface().OptionsChanged();
    return true;
}

bool ShownOptionSheet::DoExitTab() {
    if (!frame_)
        return true;
    frame_->BeforeExit();
    if (!frame_->Modified())
        return true;
    switch (MyWin().MessageDialog({Tr("Save changes?"),
                                   Tr("Save changed settings?"),
                                   {},
                                   {TModalResult::mrYes, TModalResult::mrNo, TModalResult::mrCancel},
                                   TMsgDlgType::mtConfirmation})) {
    case TModalResult::mrYes: return Save();
    case TModalResult::mrNo: return true;
    default: return false;
    }
}

} // namespace qx5
