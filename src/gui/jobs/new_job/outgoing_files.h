#pragma once

#include "common/partners/partner_db.h"
#include "jobs/files/file_list.h"
#include "platform/archive/tar_writer.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qx5 {

/// Writes an archive of the members; false, with nothing left behind, when it was not written.
using ArchiveWriter = std::function<bool(const Path& archive, const std::vector<TarSource>& members)>;

/// What becomes of the files that the operator takes out of a job; the values are those of the prompt's choices.
enum class RemovedFile { keep = 0, toErrorFolder = 1, deleted = 2 };

/// The files that a new job sends from the partner's outgoing folder, and what its steps do to them. It knows no
/// widget: a step lists its lines and asks it.
class OutgoingFiles {
public:
    /// The partner's folder, made when missing, and its files that no other job of the partner holds. Throws
    /// `Exception` with the operator's message when there is no folder.
    void LoadForJob(const TPartnerDB& partner);
    /// The same without ENGDAT packages, for a package to be built; a folder that is missing and cannot be made has
    /// been reported and leaves the list empty, with no folder.
    void LoadForPackage(const TPartnerDB& partner);

    /// The partner whose folder is listed; empty before the first load.
    const std::string& ListedFor() const { return listedFor_; }
    const Path& Folder() const { return folder_; }
    TFileList* List() const { return list_.get(); }
    TFileLine* Find(const Path& file) const;
    std::unique_ptr<TFileList> Take() { return std::move(list_); }

    /// Gives the file its virtual name, the last part of `typed`. An OFTP dataset name has 26 characters on the wire
    /// (RFC 5024, SFIDDSN): for an OFTP partner a longer one is refused and said so, never cut.
    static void Rename(TFileLine& line, const std::string& typed, bool oftpPartner);
    /// Takes the file out of the job, done with it as chosen; false when it stays, which has been reported.
    bool Remove(const Path& file, RemovedFile how);

private:
    std::unique_ptr<TFileList> list_;
    Path folder_;
    std::string listedFor_;
};

/// The copies that "Add file(s)" makes into `folder`: of the chosen files, those that are neither folders, nor empty,
/// nor hidden, and whose namesake in the folder the operator agreed to replace.
std::vector<std::pair<Path, Path>> PlanCopies(const Path& folder, const std::vector<Path>& chosen);

/// Packs the members into the archive that `typed` names in `folder`, through `write`, and removes each original once
/// the archive holds them all; `removeOriginal` gives why one stays. False when no archive was written, which has
/// been reported; the originals then stay.
bool PackMembers(const Path& folder, const std::string& typed, const std::vector<TarSource>& members,
                 const ArchiveWriter& write,
                 const std::function<std::optional<std::string>(const Path&)>& removeOriginal);

} // namespace qx5
