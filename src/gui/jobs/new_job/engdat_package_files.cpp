#include "gui/jobs/new_job/engdat_package_files.h"

#include "engdat/engdat_processing.h"

#include <algorithm>

namespace qx5 {

void EngdatPackageFiles::Start(std::shared_ptr<XmlDocument> document) {
    document_ = std::move(document);
    files_.clear();
}

void EngdatPackageFiles::ListAfresh(const std::vector<Path>& files) {
    for (XmlNode efc : document_->SelectNodes("/partner/engdat/efc"))
        efc.Remove();
    files_ = files;
    std::vector<std::string> names;
    for (const Path& file : files_)
        names.push_back(file.filename().native());
    GenerateDefaultEFCs(*document_, names, kFirstSequenceNumber);
}

std::vector<Path> EngdatPackageFiles::Append(const std::vector<Path>& copied) {
    const std::size_t before = files_.size();
    std::vector<Path> appended;
    std::vector<std::string> names;
    for (const Path& file : copied) {
        if (std::ranges::count(files_, file) > 0)
            continue;
        files_.push_back(file);
        appended.push_back(file);
        names.push_back(file.filename().native());
    }
    if (document_)
        GenerateDefaultEFCs(*document_, names, SequenceNumberOf(before));
    return appended;
}

} // namespace qx5
