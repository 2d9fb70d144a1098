/*
 * Keeps a text file with one line per logged GPID: its key, then pairs of label and value. The
 * constructor loads the file and indexes it by key before it registers the hook. From then on
 * SWHookProc changes the lines in memory under mutex_, and SaveLog rewrites the whole file.
 */
#include "ediprocessing/action_log.h"

#include "common/oplog/sys_watch.h"
#include "foundation/text.h"
#include "platform/durable_file.h"
#include "platform/files.h"
#include "platform/format.h"

namespace qx5 {
namespace {

using Pair = std::pair<AnsiString, AnsiString>;

std::vector<Pair> ReadPairs(AnsiView text) {
    std::vector<Pair> pairs;
    // Splits at the first "=", so a value may contain more of them. An item without "=" becomes a
    // name with an empty value.
    for (const AnsiString& item : ParseCommaText(AnsiString(text))) {
        const auto equals = item.find('=');
        pairs.emplace_back(item.substr(0, equals), equals == item.npos ? AnsiString() : item.substr(equals + 1));
    }
    return pairs;
}

AnsiString WritePairs(const std::vector<Pair>& pairs) {
    std::vector<AnsiString> items;
    for (const auto& [name, value] : pairs)
        items.push_back(name + "=" + value);
    return ToCommaText(items);
}

} // namespace

TSysWatchActionLog::TSysWatchActionLog(Path file) : logFName_(std::move(file)) {
    if (FileExists(logFName_))
        logFile_ = SplitLines(AnsiString(AsAnsi(ReadFile(logFName_))));
    // The index holds line positions, so lines must not be removed or reordered. For a repeated
    // key the first line counts.
    for (std::size_t line = 0; line < logFile_.size(); ++line)
        indexLst_.try_emplace(logFile_[line].substr(0, logFile_[line].find(',')), line);
    hook_ = SysWatch().RegisterGPIDHookProc({TSWMessageType::smtAction, TSWMessageType::smtNewGPID},
                                            [this](const TSWMessageData& message) { SWHookProc(message); });
}

TSysWatchActionLog::~TSysWatchActionLog() {
    // The hook's lambda holds `this`, so it is cancelled before the members go.
    hook_.Cancel();
}

// Pads to 16 hexadecimal digits: 255 gives "00000000000000FF".
AnsiString TSysWatchActionLog::KeyOf(TGPID gpid) {
    return AnsiString(AsAnsi(Format("%016X", static_cast<std::uint64_t>(gpid))));
}

void TSysWatchActionLog::SWHookProc(const TSWMessageData& message) {
    if (message.gpid.empty() || message.sender.find("EDI") == std::string::npos)
        return;
    const std::lock_guard lock(mutex_);
    const AnsiString key = KeyOf(message.gpid.front());
    if (message.messageType == TSWMessageType::smtNewGPID) {
        // size() is the position that the new line gets, so this comes before push_back.
        indexLst_.try_emplace(key, logFile_.size());
        logFile_.push_back(key + "," + WritePairs({{"source", ToAnsi(message.msgText)}}));
        SaveLog();
        return;
    }
    const auto found = indexLst_.find(key);
    // An action counts only for a GPID that already has a line.
    if (found == indexLst_.end())
        return;
    AnsiString& line = logFile_[found->second];
    const auto comma = line.find(',');
    std::vector<Pair> pairs = ReadPairs(comma == line.npos ? AnsiView() : AnsiView(line).substr(comma + 1));
    const AnsiString label = ToAnsi(message.msgText);
    const auto* result = std::get_if<std::string>(&message.extraData);
    const AnsiString value = result ? ToAnsi(*result) : AnsiString();
    const auto pair = std::ranges::find(pairs, label, &Pair::first);
    // An empty result, or extra data that is no string, takes the label out of the line.
    if (value.empty()) {
        if (pair != pairs.end())
            pairs.erase(pair);
    } else if (pair != pairs.end()) {
        pair->second = value;
    } else {
        pairs.emplace_back(label, value);
    }
    line = key + "," + WritePairs(pairs);
    SaveLog();
}

// The hook calls this with mutex_ held, so the lines cannot change while they are joined.
void TSysWatchActionLog::SaveLog() {
    ForceDirectories(logFName_.parent_path());
    WriteFileDurably(logFName_, AsBytes(JoinLines(logFile_)));
}

} // namespace qx5
