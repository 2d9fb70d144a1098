#pragma once

#include "gui/options/option_page.h"
#include "gui/widgets/icons.h"

#include <QScrollArea>
#include <deque>

namespace qx5 {

/// A settings page as the tree of settings offers it: where it stands, what it is called, and how its controls are
/// made. The controls exist only while the page is shown.
struct OptionSheet {
    std::string id;       ///< unique; compared without regard to case
    std::string parentId; ///< empty for a page at the top; "EDI" for one below the EDI options
    int sortOrder = 0;
    std::function<std::string()> caption;     ///< the page's heading, translated
    std::function<std::string()> treeCaption; ///< shorter, in the tree; the heading when not set
    Ico image = Ico::settings;
    bool showSaveButton = true;
    bool showCaptionPanel = true;
    bool callOptionsChanged = true; ///< saving tells the engine that options have changed
    bool branchFolded = false;      ///< the tree opens with the pages below it hidden
    std::function<bool()> offered;  ///< whether the page is in the tree at all; always when not set
    std::function<std::unique_ptr<OptionPage>()> createFrame;

    std::string TreeCaption() const { return treeCaption ? treeCaption() : caption(); }
};

/// Whether `a` stands before `b` among the pages of one parent: by sort order, then by the tree's caption in the
/// current language.
bool SheetBefore(const OptionSheet& a, const OptionSheet& b);

/// The settings pages of the program. Parents are looked up only when the tree is built, so that the order in which
/// pages are added does not matter.
class OptionSheets {
public:
    struct Node {
        const OptionSheet* sheet;
        std::vector<Node> children; ///< by sort order, then caption
    };

    void Add(OptionSheet sheet);
    /// Pages that are made anew whenever the tree is built, such as one for each message type. A page made once
    /// keeps its place for as long as this object lives, so that a page on screen outlives a new tree.
    using Source = std::function<std::vector<OptionSheet>()>;
    void AddSource(Source source) { sources_.push_back(std::move(source)); }
    /// The pages that are offered, as a tree. A page whose parent is missing is left out.
    std::vector<Node> Tree() const;
    const OptionSheet* Find(std::string_view id) const;

private:
    std::vector<Node> ChildrenOf(const std::string& id) const;
    void RefreshSources() const;
    std::vector<const OptionSheet*> Current() const;

    std::vector<OptionSheet> sheets_;
    std::vector<Source> sources_;
    mutable std::deque<OptionSheet> made_; ///< by the sources, never removed
    mutable std::vector<const OptionSheet*> offeredMade_;
};

/// The one page that is shown: its frame, and leaving it with a question about unsaved changes.
class ShownOptionSheet {
public:
    ShownOptionSheet(const OptionSheet& sheet, QWidget& host, QToolBar& toolBar);
    ~ShownOptionSheet();

    const OptionSheet& Sheet() const { return sheet_; }
    OptionPage* Frame() const { return frame_.get(); }
    QWidget* Widget() const { return scroll_; }

    /// Saves when the input is valid: false keeps the changes unsaved.
    bool Save();
    /// True when the page may be left: unchanged, saved, or its changes discarded.
    bool DoExitTab();

private:
    const OptionSheet& sheet_;
    QScrollArea* scroll_;
    std::unique_ptr<OptionPage> frame_;
};

} // namespace qx5
