#pragma once

#include "filterengine/model/pin_item.h"
#include "filterengine/poller/file_mask.h"
#include "filterengine/poller/inaccessible_files.h"

#include <list>
#include <set>
#include <stop_token>
#include <unordered_map>

namespace qx5 {

/// The files that a graph wants from a folder.
struct SearchPattern {
    Path folder;
    std::string mask; ///< this and the excludes are valid `FileMask`s
    std::vector<std::string> excludes;
    std::chrono::seconds delay{0};
    bool allowBatch = false;

    /// Names the pattern, and is the source id of its items: the folder as it is spelt, and the mask in lower case.
    std::string Key() const { return folder / AnsiLowerCase(mask); }
};

/// The poller's work, without its thread: finds the files that are new or changed, and makes items of them once they
/// are complete and their delay is over.
class FolderScanner {
public:
    using Push = std::function<void(PinItemPtr)>;
    /// A file as it was handed on: its name in the folder, and the id it was given then.
    struct HandedOn {
        std::string name;
        TGPID gpid = 0;
    };

    /// A file whose graph failed is handed on again `retryPause` later, and each further time after twice the pause
    /// before, up to 32 pauses.
    explicit FolderScanner(std::chrono::milliseconds retryPause = {}) : retryPause_(retryPause) {}

    /// A pattern that is there already is shared, and stays until each of its users has removed it.
    void AddPattern(const SearchPattern& wanted);
    void RemovePattern(const std::string& key);
    /// No graph took these files. If that is because their rule was changed meanwhile, they are found again.
    void Forget(const std::string& key, const std::vector<std::string>& fileNames);
    /// The graph that took these files ended with an error. Those that are still there unchanged, which the graph
    /// left as they came, are handed on again after a pause: what failed may have been passing, as a full disk. A file
    /// of a batch comes again in a batch of its own. One that changed and was handed on anew meanwhile is not.
    void Retry(const std::string& key, const std::vector<HandedOn>& files);

    void Scan(const Push& push, const std::stop_token& stop = {});
    /// How the last scan went, for the log.
    std::string StatusText() const;
    /// The folders of the patterns in use.
    std::set<Path> Folders() const;

    /// For any thread.
    const TInaccessibleFilesList& InaccessibleFiles() const { return inaccessible_; }

private:
    struct TFoundFile {
        std::int64_t size = 0;
        SystemTime time;
        TGPID gpid = 0;
        std::optional<SteadyTime> due; ///< when it is to be handed on; none once it was
        bool inherited = false;        ///< it was handed on before its pattern was last removed
        int failures = 0;              ///< how often its graph failed in a row
    };
    using FoundFiles = std::unordered_map<std::string, TFoundFile>;

    /// An entry outlasts its last user by one scan, so that saving a rule does not send its old files again.
    struct TPatternListItem {
        SearchPattern pattern;
        int refCount = 0;
        bool lingered = false;
        FoundFiles found;
    };

    std::list<TPatternListItem>::iterator Find(const std::string& key);
    void Search(TPatternListItem& entry, const std::stop_token& stop);
    std::optional<TFoundFile> Examine(const TPatternListItem& entry, const FileInfo& file);
    static void PushDueFiles(TPatternListItem& entry, const Push& push);

    std::list<TPatternListItem> patterns_;
    TInaccessibleFilesList inaccessible_;
    std::size_t processed_ = 0;
    const std::chrono::milliseconds retryPause_;
};

} // namespace qx5
