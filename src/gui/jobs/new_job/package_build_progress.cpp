/*
 * Reduces the messages of a package run to two bars, a counter text and lines for the operator.
 * `Take` first turns the text messages into lines; what remains is progress, which `StepOf`
 * assigns to the file loop or to the compression, and progress of other steps is ignored. The
 * counter text is rebuilt from the file bar alone.
 */
#include "gui/jobs/new_job/package_build_progress.h"

#include "platform/format.h"

#include <algorithm>
#include <climits>

namespace qx5 {
namespace {

std::string FileOfFilesText(int value, int maximum) {
    return Format(Tr("Processing file %d of %d"), value, maximum);
}

} // namespace

PackageBuildProgress::PackageBuildProgress() : fileOfFiles_(FileOfFilesText(0, 0)) {}

std::string PackageBuildProgress::StepOf(const std::string& sender) {
    // The last character is cut off as the closing separator: "A|GZIP|" becomes "A|GZIP" and gives
    // "GZIP". An empty sender stays empty, which keeps `size() - 1` from wrapping around.
    const std::string path = sender.empty() ? sender : sender.substr(0, sender.size() - 1);
    const std::size_t bar = path.rfind('|');
    return bar == std::string::npos ? path : path.substr(bar + 1);
}

std::optional<std::string> PackageBuildProgress::Take(const TSWMessageData& message) {
    using enum TSWMessageType;
    switch (message.messageType) {
    case smtStatus: return message.msgText;
    case smtHint: return "[" + Tr("Hint") + "] " + message.msgText;
    case smtWarning: return "[" + Tr("Warning") + "] " + message.msgText;
    case smtError: return "[" + Tr("Error") + "] " + message.msgText;
    default: break;
    }
    const std::string step = StepOf(message.sender);
    const bool files = step == "FOREACHFILE";
    if (!files && step != "GZIP")
        return std::nullopt;
    BuildBar& bar = files ? files_ : compression_;
    std::optional<std::string> line;
    if (message.messageType == smtProgressInit) {
        // A maximum of 0 would turn the bar into a busy indicator that never ends; a step too small to count is one.
        const auto* maximum = std::get_if<std::int64_t>(&message.extraData);
        // The count is clamped before it is narrowed to int, so a larger 64-bit number ends at
        // INT_MAX; a message without a 64-bit number counts as one.
        bar.maximum = maximum ? static_cast<int>(std::clamp<std::int64_t>(*maximum, 1, INT_MAX)) : 1;
        bar.value = 0;
    } else if (message.messageType == smtProgress) {
        // Stops at the maximum: after an init with 2, three progress messages give 1, 2 and 2.
        bar.value = std::min(bar.value + 1, bar.maximum);
    } else if (message.messageType == smtProgressMax) {
        bar.value = bar.maximum;
        line = Tr("All files processed");
    }
    if (files)
        fileOfFiles_ = FileOfFilesText(files_.value, files_.maximum);
    return line;
}

std::string PackageBuildProgress::EndLine(bool succeeded) {
    return succeeded ? Tr("Job successfully created.") : Tr("Error creating Job.");
}

std::string PackageBuildProgress::RefusedLine(const std::string& contents) {
    if (contents.empty())
        return Tr("The package was refused: no job was created.");
    return Format(Tr("The package of %s was refused: no job was created."), contents);
}

} // namespace qx5
