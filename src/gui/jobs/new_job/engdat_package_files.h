#pragma once

#include "platform/file_names.h"
#include "platform/xml/xml.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qx5 {

/// The job document of an ENGDAT package and the files that it describes, in the order of the files step: the file
/// at position i has the file description with sequence number i + 2. Knows no widget.
class EngdatPackageFiles {
public:
    /// Data files of a package are numbered from 2 on; the message itself is 1.
    static constexpr int kFirstSequenceNumber = 2;

    void Start(std::shared_ptr<XmlDocument> document);
    /// Null before `Start`.
    const std::shared_ptr<XmlDocument>& Document() const { return document_; }
    const std::vector<Path>& Files() const { return files_; }

    /// Lists the files afresh, each with a default description, numbered in list order.
    void ListAfresh(const std::vector<Path>& files);
    /// Appends the copies that are not listed yet, each with a default description; a file copied over a listed one
    /// keeps its place and its description. Gives those appended. `copied` are in the outgoing folder, copied from
    /// `origins`, file by file.
    std::vector<Path> Append(const std::vector<Path>& copied, const std::vector<Path>& origins = {});
    /// After the package was refused or failed: takes the copies made for it out of the outgoing folder again, so
    /// that no other job sends them without the package. Their originals stay. Gives a line for each.
    std::vector<std::string> TakeBackCopies();
    static int SequenceNumberOf(std::size_t position) { return static_cast<int>(position) + kFirstSequenceNumber; }

private:
    std::shared_ptr<XmlDocument> document_;
    std::vector<Path> files_;
    std::map<Path, Path> copiedFrom_; ///< the copies made in the outgoing folder for the package, and their originals
};

} // namespace qx5
