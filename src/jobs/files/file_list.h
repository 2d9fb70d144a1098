#pragma once

#include "common/partners/fixed_file_names.h"
#include "jobs/files/file_line.h"

#include <functional>
#include <unordered_map>

namespace qx5 {

enum class TFileMoveToFlag {
    fmfKeepExtInfos,
    fmfIgnoreIfNotExists,
    fmfOverwriteExisting,
    fmfRemoveOnError, ///< drops the line of a file that could not be moved, and goes on
    fmfFailIfExists,  ///< a name that is taken is an error; otherwise the file gets a running number
};
using TFileMoveToFlags = EnumSet<TFileMoveToFlag>;

enum class TEngDatFileHandling { engEXCLUDE, engIGNORE, engONLY };

/// The files of a job, a session or a partner folder, each once. Names are compared exactly. One thread at a time.
class TFileList {
public:
    using Lines = std::vector<std::unique_ptr<TFileLine>>;

    TFileList() = default;
    TFileList(const TFileList&) = delete;
    TFileList& operator=(const TFileList&) = delete;

    static TGPID GetNewUniqueFileID(const Path& file, TGPID jobId);

    std::size_t Count() const { return lines_.size(); }
    TFileLine& GetFileLine(std::size_t index) const { return *lines_.at(index); }
    auto begin() const { return lines_.begin(); }
    auto end() const { return lines_.end(); }
    /// Null past the end.
    TFileLine* GetFirst();
    TFileLine* GetNext();

    /// By full name, and by physical name; null when there is none.
    TFileLine* Find(const Path& file) const;

    /// Takes the place of a line with the same full name.
    TFileLine& AddFile(std::unique_ptr<TFileLine> line, ExtInfo extInfo = ExtInfo::Skip);
    /// Gives the line that the file has already, if any.
    TFileLine& AddFile(const Path& file, ExtInfo extInfo = ExtInfo::Skip);
    /// Adds clones of the lines whose files are not here yet.
    void AddFiles(const TFileList& other);
    std::unique_ptr<TFileLine> ExtractFileLine(std::size_t index);
    bool RemoveFile(const Path& file);
    /// These two give the number of lines removed.
    std::size_t RemoveIf(const std::function<bool(TFileLine&)>& unwanted);
    std::size_t Clear(bool regularFilesOnly = false);

    /// Adds the folder's files; with `required`, only those whose entry has all of these flags.
    void LoadDir(const Path& folder, TExtFileFlagSet required = {});
    /// The same, after dropping the lines whose files are gone or have changed.
    void RefreshFromDir(const Path& folder, TExtFileFlagSet required = {});
    bool IsIgnoredFile(std::string_view name) const;
    void SetEngFileHandling(TEngDatFileHandling handling);
    void LoadExtInfos(ExtInfo mode);

    /// Logs each failure, and gives whether there was none.
    bool MoveFilesTo(const Path& folder, TFileMoveToFlags flags);

    bool AllFilesProcessed() const;
    std::int64_t GetSize() const;
    /// Now, for an empty list.
    DateTime GetNewestFileTime() const;
    DateTime GetOldestFileTime() const;
    std::vector<std::string> FileListToStringList(bool includePath) const;
    std::vector<std::string> AsCSVList() const;

    Path destPath; ///< the folder that the files belong to or go to
    std::optional<TFixedFileNames> fixedFileNames;
    bool useFullWinChars = true; ///< otherwise derived virtual names are in upper case
    int mandantIdx = 0;          ///< of the own Odette ID that the files belong to

private:
    friend class TFileLine;

    void Renamed(TFileLine& line, const Path& former);
    void Forget(const TFileLine& line, const Path& name);
    std::vector<DateTime> FileTimes() const;

    Lines lines_;
    std::unordered_multimap<std::string, TFileLine*> byName_;
    std::size_t position_ = 0;
    TEngDatFileHandling engDatHandling_ = TEngDatFileHandling::engIGNORE;
};

} // namespace qx5
