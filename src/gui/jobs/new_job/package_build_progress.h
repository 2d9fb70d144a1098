#pragma once

#include "common/oplog/message_data.h"

#include <optional>
#include <string>

namespace qx5 {

/// One bar of the page that follows a package being built.
struct BuildBar {
    int maximum = 100;
    int value = -1; ///< not started
};

/// What the page of a package being built shows, as the messages of the build's run fill it: a bar for the files,
/// one for the compression of the file at hand, and the messages. Knows no widget.
class PackageBuildProgress {
public:
    PackageBuildProgress();

    /// Takes a message of the run; gives the line that it adds to the messages, if any.
    std::optional<std::string> Take(const TSWMessageData& message);
    /// The last line, once the run has ended.
    static std::string EndLine(bool succeeded);
    /// The last line of a package refused before its build, with its files (`contents`, none for a package of none).
    static std::string RefusedLine(const std::string& contents);
    /// The step of the package's graph that a message comes from: the last element of its sender path.
    static std::string StepOf(const std::string& sender);

    const BuildBar& Files() const { return files_; }
    const BuildBar& Compression() const { return compression_; }
    const std::string& FileOfFiles() const { return fileOfFiles_; }

private:
    BuildBar files_;
    BuildBar compression_;
    std::string fileOfFiles_;
};

} // namespace qx5
