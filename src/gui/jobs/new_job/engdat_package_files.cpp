/*
 * Keeps the list of package files and their descriptions in the XML document in step, and
 * remembers which files were copied in for the package. `Start` supplies the document, listing and
 * appending number the descriptions by position, and `TakeBackCopies` deletes the remembered
 * copies.
 */
#include "gui/jobs/new_job/engdat_package_files.h"

#include "engdat/engdat_processing.h"
#include "platform/files.h"
#include "platform/format.h"

#include <algorithm>

namespace qx5 {

// The record of earlier copies is dropped here, but the files themselves are not deleted.
void EngdatPackageFiles::Start(std::shared_ptr<XmlDocument> document) {
    document_ = std::move(document);
    files_.clear();
    copiedFrom_.clear();
}

// Needs a document from `Start`. Three files get the numbers 2, 3 and 4; `copiedFrom_` is kept, so
// earlier copies can still be taken back.
void EngdatPackageFiles::ListAfresh(const std::vector<Path>& files) {
    for (XmlNode efc : document_->SelectNodes("/partner/engdat/efc"))
        efc.Remove();
    files_ = files;
    std::vector<std::string> names;
    for (const Path& file : files_)
        names.push_back(file.filename().native());
    GenerateDefaultEFCs(*document_, names, kFirstSequenceNumber);
}

std::vector<Path> EngdatPackageFiles::Append(const std::vector<Path>& copied, const std::vector<Path>& origins) {
    const std::size_t before = files_.size();
    std::vector<Path> appended;
    std::vector<std::string> names;
    for (const Path& file : copied) {
        if (std::ranges::count(files_, file) > 0)
            continue; // it was in the outgoing folder before, and stays there
        const auto origin = std::ranges::find(origins, file.filename(), &Path::filename);
        // A file picked from the outgoing folder itself is its own original and is not recorded,
        // so `TakeBackCopies` leaves it alone.
        if (origin != origins.end() && *origin != file)
            copiedFrom_[file] = *origin;
        files_.push_back(file);
        appended.push_back(file);
        names.push_back(file.filename().native());
    }
    // With two files listed before, the first new one gets number 4.
    if (document_)
        GenerateDefaultEFCs(*document_, names, SequenceNumberOf(before));
    return appended;
}

std::vector<std::string> EngdatPackageFiles::TakeBackCopies() {
    std::vector<std::string> lines;
    for (const auto& [copy, origin] : copiedFrom_) {
        // A copy that is already gone gets no line.
        if (!FileExists(copy))
            continue;
        try {
            DeleteFile(copy);
            lines.push_back(Format(Tr("\"%s\" was taken out of the outgoing folder again, so that no other job sends "
                                      "it; \"%s\" keeps it."),
                                   copy.filename(), origin));
        } catch (const std::exception& error) {
            lines.push_back(Format(Tr("\"%s\" could not be taken out of the outgoing folder: %s. Remove it before "
                                      "another job sends it without its package."),
                                   copy, error.what()));
        }
    }
    copiedFrom_.clear();
    return lines;
}

} // namespace qx5
