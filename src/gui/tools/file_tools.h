#pragma once

#include "filterengine/model/pin_item.h"
#include "platform/path.h"

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace qx5 {

/// The three tools that undo by hand what a partner's files went through: encryption, compression, a signature.
enum class FileTool { decrypt, decompress, verify };

/// The one-shot graph of a tool for `fileCount` files into `target`. Its values pass through `GraphText`, which
/// refuses what could change the graph's shape, such as a folder whose name holds a double quote.
std::string FileToolGraph(FileTool tool, const Path& target, std::size_t fileCount, const std::string& certHashes = {});
PinItemPtr FileToolInput(const std::vector<Path>& files);

/// Runs the tool on the files; `done` gets, on the main thread, the error's text or none. False when the filter
/// engine does not run.
bool RunFileTool(FileTool tool, const std::vector<Path>& files, const Path& target, const std::string& certHashes,
                 std::function<void(std::optional<std::string> error)> done);

/// The tool with its dialogs: the files, the target folder and, to verify, the partner.
void RunFileToolDialogs(FileTool tool, QWidget* parent);

} // namespace qx5
