#pragma once

#include "platform/system/registry_file.h"

#include <functional>
#include <string>
#include <vector>

class QAction;
class QMenu;

namespace qx5 {

/// A short list of the files used last, each with an optional file type and workspace folder, kept in the
/// registry under a key of its own and mirrored as items of a menu when it has one. Main thread only.
class TRecentFiles {
public:
    std::function<void(QAction* item, const std::string& file, const std::string& type)> onAddMenuItem;
    std::function<void(const std::string& file, const std::string& type, const std::string& workspace)> onClickMenuItem;
    std::function<void()> onItemRemoved;
    /// The name to show for a workspace folder; empty for none.
    std::function<std::string(const std::string& workspace)> onResolveWorkspaceName;

    /// `menu` may be null: then the list has no items to show.
    TRecentFiles(const RegistryFile& registry, std::string key, QMenu* menu = nullptr);

    /// Reads the stored list; entries whose file is gone are dropped.
    void Init();
    void SetMax(int max) { max_ = max; }
    void Add(const std::string& file, const std::string& type = {}, const std::string& workspace = {});
    void Remove(const std::string& file, const std::string& type = {}, const std::string& workspace = {});
    void RemoveWorkSpace(const std::string& workspace);

    int Count() const { return static_cast<int>(entries_.size()); }
    std::string GetFileName(int index) const { return FileNameOf(entries_.at(index)); }
    std::string GetFileType(int index) const { return FileTypeOf(entries_.at(index)); }
    std::string GetWorkSpace(int index) const { return WorkSpaceOf(entries_.at(index)); }

    /// An entry is "type?file?WS:folder", type and workspace each only where given.
    static std::string EntryText(const std::string& file, const std::string& type, const std::string& workspace);
    static std::string FileNameOf(const std::string& entry);
    static std::string FileTypeOf(const std::string& entry);
    static std::string WorkSpaceOf(const std::string& entry);

private:
    void InsertItem(int index);
    void RemoveAt(int index);
    void Save() const;

    const RegistryFile& registry_;
    std::string key_;
    QMenu* menu_;
    int max_ = 5;
    std::vector<std::string> entries_; ///< most recent first
    std::vector<QAction*> items_;      ///< beside the entries, while there is a menu
};

} // namespace qx5
