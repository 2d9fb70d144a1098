#include "common/trace/trace_file.h"

#include "common/oplog/sys_watch.h"
#include "foundation/dates.h"
#include "foundation/text.h"
#include "platform/clock.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/services.h"

namespace qx5 {

TraceFile::TraceFile(Path merged, std::shared_ptr<std::mutex> mergeLock)
    : merged_(std::move(merged)), mergeLock_(std::move(mergeLock)) {
    try {
        Open();
    } catch (const Exception& error) {
        failure_ = error.what();
    }
}

TraceFile::~TraceFile() {
    try {
        Merge();
    } catch (const Exception& error) {
        if (auto* log = FindService<TSystemWatchEx>())
            log->Warning(Format(TrCommon("The trace could not be written: %s"), error.what()));
    }
}

void TraceFile::Open() {
    ForceDirectories(merged_.parent_path());
    for (int number = 1; !file_; ++number) {
        try {
            file_.emplace(merged_.parent_path() / Format("%s%d.tmp", merged_.stem(), number), FileMode::CreateNew,
                          FileRights::OwnerOnly);
        } catch (const EOSError& error) {
            if (error.Code() != EEXIST)
                throw;
        }
    }
}

void TraceFile::Merge() {
    const std::lock_guard lock(*mergeLock_);
    TFileStreamEx merged(merged_, FileMode::Append, FileRights::OwnerOnly);
    if (file_) {
        file_->Seek(0);
        CopyStream(*file_, merged);
        DeleteFile(file_->FileName());
    }
    if (!failure_.empty())
        merged.WriteLn(failure_);
    merged.WriteLn({});
}

void TraceFile::Write(std::string_view layer, std::string_view text, const std::vector<std::string>& details) {
    const DateTime now = Now();
    const std::string lead =
        Format("[%s.%03d] %s ", DateTimeToStrFmt("YYYY-MM-DD hh:mm:ss", now), now.Parts().millisecond, layer);
    const std::lock_guard lock(mutex_);
    indent_ = std::string(lead.size(), ' ') + "> ";
    Append(lead + "> " + JoinStrings(SplitLines(text), "\r\n" + indent_) + "\r\n", details);
}

void TraceFile::WriteDetails(const std::vector<std::string>& details) {
    const std::lock_guard lock(mutex_);
    Append({}, details);
}

void TraceFile::Append(std::string text, const std::vector<std::string>& details) {
    for (const std::string& detail : details)
        if (!detail.empty())
            text += indent_ + detail + "\r\n";
    try {
        if (failure_.empty())
            file_->Write(text);
    } catch (const Exception& error) {
        failure_ = error.what();
    }
}

std::vector<std::string> HexLines(BytesView data, std::size_t perLine) {
    std::vector<std::string> lines;
    for (std::size_t position = 0; position < data.size(); ++position) {
        if (position % perLine == 0)
            lines.emplace_back();
        else
            lines.back() += ' ';
        lines.back() += ToHex(data.substr(position, 1));
    }
    return lines;
}

} // namespace qx5
