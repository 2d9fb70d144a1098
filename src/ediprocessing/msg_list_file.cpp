/*
 * Reads and writes the one-line text form of a list. Reading gives the entries as raw texts, which
 * `Parse` then checks one by one, so a damaged entry can be dropped without losing the others.
 */
#include "ediprocessing/msg_list_file.h"

#include "common/oplog/sys_watch.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "platform/durable_file.h"
#include "platform/format.h"

#include <limits>

namespace qx5 {

std::vector<AnsiString> MsgListFile::ReadEntries() const {
    // The list's own file wins as soon as it exists, even when empty; the older file is not
    // consulted then.
    if (FileExists(file_)) {
        SysWatch().Status(Format(Tr("Loading message list \"%s\""), file_.native()), 1);
        const auto lines = SplitLines(AnsiString(AsAnsi(ReadFile(file_))));
        return lines.empty() ? std::vector<AnsiString>() : ParseCommaText(lines.front());
    }
    if (oldFile_.empty() || !FileExists(oldFile_))
        return {};
    SysWatch().Status(Format(Tr("Loading message list \"%s\""), oldFile_.native()), 1);
    const auto lines = SplitLines(AnsiString(AsAnsi(ReadFile(oldFile_))));
    const std::size_t line = inbox_ ? 0 : 1;
    // An older file with only one line gives the outbox no entries.
    return line < lines.size() ? ParseCommaText(lines[line]) : std::vector<AnsiString>();
}

std::optional<MsgListFile::Entry> MsgListFile::Parse(AnsiView text) {
    const bool isNew = text.starts_with('!');
    const AnsiView rest = text.substr(isNew ? 1 : 0);
    const auto colon = rest.find(':');
    if (colon == rest.npos)
        return std::nullopt;
    const auto index = TryStrToInt64(rest.substr(0, colon));
    const auto record = TryStrToInt64(rest.substr(colon + 1));
    // The range is tested before the index is narrowed to `int`. "!0:17" gives a new entry with
    // index 0 and record 17, while "0:0" is refused, as records count from 1.
    if (!index || !record || *index < 0 || *index > std::numeric_limits<int>::max() || *record < 1)
        return std::nullopt;
    return Entry{isNew, static_cast<int>(*index), *record};
}

void MsgListFile::Write(const std::vector<std::unique_ptr<TMsgListItem>>& items) const {
    // Written after every change, so it is built without formatting: entries are digits, "!" and ":", never quoted.
    std::string line;
    line.reserve(items.size() * 10 + 2);
    for (const auto& item : items) {
        if (item->viewMode == TEDIViewMode::evmDBase)
            continue;
        // Tests the text and not the position, so a skipped first entry leaves no leading comma.
        if (!line.empty())
            line += ',';
        if (item->State() == TMessageState::msNew)
            line += '!';
        line.append(std::to_string(item->dbaseIdx)).append(":").append(std::to_string(item->dbasePtr));
    }
    // An empty list still writes its line ending, so the file exists and the older one is not read
    // again.
    WriteFileDurably(file_, line + "\r\n");
}

} // namespace qx5
