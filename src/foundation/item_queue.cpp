#include "foundation/item_queue.h"

#include "foundation/text.h"
#include "platform/durable_file.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/format.h"

namespace qx5 {

QueueFile::QueueFile(const Path& file, const std::function<bool(AnsiView)>& accept) : file_(ResolveCaseBlind(file)) {
    ForceDirectories(file_.parent_path());
    if (!FileExists(file_))
        return;
    const Bytes content = ReadFile(file_);
    const BytesView wholeLines = BytesView(content).substr(0, content.rfind('\n') + 1);
    bool damaged = wholeLines.size() < content.size();
    for (AnsiString& line : SplitLines(AsAnsi(wholeLines))) {
        if (line.empty())
            continue;
        if (accept(line))
            lines_.push_back(std::move(line));
        else
            damaged = true;
    }
    if (damaged) {
        // A copy goes aside, so that the sound lines never leave their place.
        const Path copy = HiddenTempName(file_.parent_path());
        WriteFileDurably(copy, content);
        damagedFile_ = MoveFileToFreeName(copy, file_.native() + ".damaged");
        Rewrite(0);
    }
}

void QueueFile::Append(AnsiView line) {
    if (line.find_first_of("\r\n") != line.npos)
        throw Exception(Format(Tr("\"%s\" cannot be stored in the queue file \"%s\"."), line, file_));
    TFileStreamEx output(file_, FileMode::Append);
    const std::int64_t oldSize = output.Size();
    try {
        output.WriteLn(AsBytes(line));
        output.Sync();
        if (oldSize == 0)
            SyncFolder(file_.parent_path());
    } catch (const EOSError&) {
        output.SetSize(oldSize);
        throw;
    }
    lines_.emplace_back(line);
}

void QueueFile::RemoveFirst() {
    Rewrite(1);
    lines_.pop_front();
}

void QueueFile::Rewrite(std::size_t firstLine) {
    if (firstLine == lines_.size()) {
        DeleteFile(file_);
        SyncFolder(file_.parent_path());
    } else {
        const std::ranges::subrange kept(lines_.begin() + static_cast<std::ptrdiff_t>(firstLine), lines_.end());
        WriteFileDurably(file_, AsBytes(JoinLines(kept)));
    }
}

} // namespace qx5
