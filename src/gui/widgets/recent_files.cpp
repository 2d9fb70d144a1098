/*
 * Keeps the list of recent files in three places: the encoded entries in memory, the menu's items
 * and the numbered values in the registry. `Init` loads the entries and builds the items; after
 * that `Add`, `Remove` and `RemoveWorkSpace` change entries and items together and end with
 * `Save`. With a menu, item n belongs to entry n, and clicks and removals rely on this. The static
 * functions put an entry together and take it apart again.
 */
#include "gui/widgets/recent_files.h"

#include "foundation/numbers.h"
#include "foundation/text.h"
#include "gui/widgets/qt_text.h"
#include "platform/files.h"
#include "platform/path.h"

#include <QAction>
#include <QMenu>
#include <algorithm>

namespace qx5 {
namespace {

// '?' separates the parts of an entry; followed by "WS:" it begins the workspace folder, otherwise
// it ends the type.
constexpr std::string_view kWorkspaceMark = "?WS:";

// "/data/ws/" and "/data/ws" become the same text, so one folder doesn't make two entries. A lone
// "/" stays, as the loop stops at one character.
std::string WithoutTrailingDelimiter(std::string folder) {
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    return folder;
}

bool IsWorkspaceAt(const std::string& entry, std::size_t question) {
    return entry.compare(question, kWorkspaceMark.size(), kWorkspaceMark) == 0;
}

} // namespace

// File "a.txt", type "T" and workspace "/ws/" give "T?a.txt?WS:/ws"; without type and workspace
// the entry is just "a.txt".
std::string TRecentFiles::EntryText(const std::string& file, const std::string& type, const std::string& workspace) {
    std::string entry = type.empty() ? file : type + "?" + file;
    if (!workspace.empty())
        entry += std::string(kWorkspaceMark) + WithoutTrailingDelimiter(workspace);
    return entry;
}

// The first '?' decides. In "a.txt?WS:/ws" it begins the workspace, so the file stands before it;
// in "T?a.txt?WS:/ws" it ends the type, so the file runs from there to the next '?' or to the end.
std::string TRecentFiles::FileNameOf(const std::string& entry) {
    const std::size_t question = entry.find('?');
    if (question == std::string::npos)
        return entry;
    if (IsWorkspaceAt(entry, question))
        return entry.substr(0, question);
    const std::string rest = entry.substr(question + 1);
    return rest.substr(0, rest.find('?'));
}

std::string TRecentFiles::FileTypeOf(const std::string& entry) {
    const std::size_t question = entry.find('?');
    return question == std::string::npos || IsWorkspaceAt(entry, question) ? std::string() : entry.substr(0, question);
}

std::string TRecentFiles::WorkSpaceOf(const std::string& entry) {
    const std::size_t question = entry.find('?');
    if (question == std::string::npos)
        return {};
    if (IsWorkspaceAt(entry, question))
        return entry.substr(question + kWorkspaceMark.size());
    // The first '?' ended a type, so a second one can only begin the workspace; skipping the
    // mark's four characters leaves the folder.
    const std::size_t second = entry.find('?', question + 1);
    return second == std::string::npos ? std::string()
                                       : WithoutTrailingDelimiter(entry.substr(second + kWorkspaceMark.size()));
}

TRecentFiles::TRecentFiles(const RegistryFile& registry, std::string key, QMenu* menu)
    : registry_(registry), key_(std::move(key)), menu_(menu) {}

void TRecentFiles::Init() {
    if (!registry_.KeyExists(key_))
        return;
    for (const std::string& name : registry_.ValueNames(key_)) {
        const auto stored = registry_.ReadAs<std::string>(key_, name);
        if (!stored)
            continue;
        // The workspace is the last part of an entry, so trimming the end of the whole text trims
        // the folder.
        std::string entry =
            stored->find(kWorkspaceMark) == std::string::npos ? *stored : WithoutTrailingDelimiter(*stored);
        if (std::ranges::none_of(entries_, [&](const std::string& e) { return SameText(e, entry); }))
            entries_.push_back(std::move(entry));
    }
    // `index` moves on only past a kept entry, since erasing brings the next one to the same
    // place. A dropped entry has no menu item yet, and its stored value stays until the next
    // `Save`.
    for (int index = 0; index < Count();) {
        if (FileExists(Path(GetFileName(index)))) {
            InsertItem(index);
            ++index;
        } else {
            entries_.erase(entries_.begin() + index);
        }
    }
}

void TRecentFiles::Add(const std::string& file, const std::string& type, const std::string& workspace) {
    const std::string entry = EntryText(file, type, workspace);
    const auto found = std::ranges::find_if(entries_, [&](const std::string& e) { return SameText(e, entry); });
    const bool listed = found != entries_.end();
    // A file already listed moves to the front, so the count stays the same and nothing has to go.
    // With a limit of 5, a new sixth entry pushes out the one at index 5. Neither case calls
    // `onItemRemoved`.
    if (listed)
        RemoveAt(static_cast<int>(found - entries_.begin()));
    entries_.insert(entries_.begin(), entry);
    InsertItem(0);
    if (!listed && Count() > max_)
        RemoveAt(Count() - 1);
    Save();
}

void TRecentFiles::Remove(const std::string& file, const std::string& type, const std::string& workspace) {
    const std::string entry = EntryText(file, type, workspace);
    const auto found = std::ranges::find_if(entries_, [&](const std::string& e) { return SameText(e, entry); });
    if (found != entries_.end()) {
        RemoveAt(static_cast<int>(found - entries_.begin()));
        if (onItemRemoved)
            onItemRemoved();
    }
    Save();
}

void TRecentFiles::RemoveWorkSpace(const std::string& workspace) {
    // Going backwards keeps the indexes still to be visited valid after a removal.
    for (int index = Count() - 1; index >= 0; --index) {
        const std::string& entry = entries_[index];
        const std::size_t mark = entry.rfind(kWorkspaceMark);
        // An entry without a workspace is compared as a whole, so a plain entry equal to
        // `workspace` goes as well.
        const std::string folder = mark == std::string::npos ? entry : entry.substr(mark + kWorkspaceMark.size());
        if (SameText(folder, workspace)) {
            RemoveAt(index);
            if (onItemRemoved)
                onItemRemoved();
        }
    }
    Save();
}

// Expects `entries_[index]` to be in place already, as the item's text is read from it.
void TRecentFiles::InsertItem(int index) {
    if (!menu_)
        return;
    const std::string file = GetFileName(index);
    const std::string name = onResolveWorkspaceName ? onResolveWorkspaceName(GetWorkSpace(index)) : std::string();
    const std::string bare = Path(file).filename().string();
    auto* item = new QAction(Q(name.empty() ? bare : "[" + name + "] " + bare), menu_);
    // The position is looked up at the click, because later additions and removals shift it; an
    // index captured here would soon name another file.
    QObject::connect(item, &QAction::triggered, menu_, [this, item] {
        const auto at = std::ranges::find(items_, item);
        if (at != items_.end() && onClickMenuItem) {
            const int index = static_cast<int>(at - items_.begin());
            onClickMenuItem(GetFileName(index), GetFileType(index), GetWorkSpace(index));
        }
    });
    // A null `before` appends to the menu, as when `Init` adds the items in order.
    QAction* before = static_cast<std::size_t>(index) < items_.size() ? items_[index] : nullptr;
    menu_->insertAction(before, item);
    menu_->setEnabled(true);
    items_.insert(items_.begin() + index, item);
    if (onAddMenuItem)
        onAddMenuItem(item, file, GetFileType(index));
}

// Without a menu `items_` is empty and only the entry goes. Deleting the action also takes it out
// of the menu.
void TRecentFiles::RemoveAt(int index) {
    entries_.erase(entries_.begin() + index);
    if (static_cast<std::size_t>(index) < items_.size()) {
        delete items_[index];
        items_.erase(items_.begin() + index);
    }
}

void TRecentFiles::Save() const {
    // Values left over from a longer list would come back at the next `Init`: with three entries,
    // "3" and above are deleted. Names that are not numbers are left alone.
    for (const std::string& name : registry_.ValueNames(key_))
        if (const auto number = TryStrToInt64(name); number && *number >= Count())
            registry_.DeleteValue(key_, name);
    for (int index = 0; index < Count(); ++index)
        registry_.Write(key_, std::to_string(index), entries_[index]);
}

} // namespace qx5
