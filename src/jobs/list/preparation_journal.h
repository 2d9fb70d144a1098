#pragma once

#include "jobs/files/file_list.h"

#include <set>

namespace qx5 {

/// A note on disk of which files a job has in preparation, and of their flags. Preparation moves and replaces files
/// faster than the job file and the flag files follow; after a crash or a failed run, the note finds them again.
class PreparationJournal {
public:
    enum class Stage { Originals, Converted };

    explicit PreparationJournal(TGPID jobId);

    bool Exists() const;
    /// Notes the files as they are now. Throws when that fails.
    void Write(Stage stage, const TFileList& files, const Path& outDir) const;
    /// Makes `files` the noted ones again, each with its noted flags, wherever it has got to. An original that was
    /// put away returns in place of its conversion. Gives the noted stage. Throws when that fails.
    Stage Restore(TFileList& files) const;

    static void DeleteAllBut(const std::set<TGPID>& jobIds);

private:
    Path file_;
};

} // namespace qx5
