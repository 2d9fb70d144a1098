/*
 * Decides how a protocol file is read, runs the reader on it and keeps what the next load needs to
 * know. `Prepare` turns a request into a plan, `Read` starts the reader under a new serial number,
 * and `End` takes the result of that number and stores where reading stopped, from which a later
 * refresh goes on. A request made meanwhile waits in `deferred_` until `End` hands it to the
 * caller, who has to start it.
 */
#include "gui/varnwick/protocol_loading.h"

#include "foundation/text.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/format_settings.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qx5 {
namespace {

using namespace analysis;

// A file that can't be read counts as having an empty first line, so a refresh takes it for
// replaced if the remembered line was not empty.
std::string FirstLineOf(const Path& file) {
    try {
        return ReadFirstLine(file);
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

ProtocolLoading::ProtocolLoading(TLoadedProtocol& protocol, Path defaultProtocol, Reports reports)
    : protocol_(protocol), defaultProtocol_(std::move(defaultProtocol)), reports_(std::move(reports)) {}

ProtocolLoading::~ProtocolLoading() = default;

bool ProtocolLoading::Defer(const Path& file) {
    if (!reader_)
        return false;
    deferred_ = file.empty() ? currentFile_ : file;
    // This only asks the reader to stop; the waiting file is handed over when the load's end is
    // reported to `End`.
    reader_->RequestStop();
    return true;
}

// The mode may change several times on the way, so the steps that depend on it come after those
// that set it.
ProtocolLoading::Plan ProtocolLoading::Prepare(LoadMode mode, Path file) {
    deferred_.reset();
    if (file.empty())
        file = currentFile_;
    else if (mode == LoadMode::Refresh)
        mode = LoadMode::File;
    if (!FileExists(file)) {
        currentFile_.clear();
        lastFileSize_ = 0;
        return {std::move(file), mode, 0, false, false};
    }
    const std::string firstLine = FirstLineOf(file);
    if (mode == LoadMode::Refresh) {
        const auto info = StatFile(file);
        // A protocol that was replaced, by its rotation or otherwise, is read afresh.
        if (!info || info->size < lastFileSize_ || firstLine != lastFirstLine_)
            mode = LoadMode::File;
    }
    if (mode != LoadMode::AddBackup) {
        currentFile_ = file;
        if (file != defaultProtocol_)
            for (TBackupItem& backup : backups_)
                backup.loaded = false;
    } else if (std::exchange(currentOnAdd_, false)) {
        // The flag is used up by the first archive added; later ones leave the current file alone.
        currentFile_ = file;
    }
    if (file.extension() == ".gz" && mode == LoadMode::Refresh)
        mode = LoadMode::File; // an archive is never read on from where it ended
    // Stands after the last place that can turn a refresh into a full load, so such a load clears
    // the receipts too.
    if (mode == LoadMode::File)
        protocol_.receipts.Clear();
    Plan plan{file, mode, 0, false, true};
    if (mode == LoadMode::Refresh && lastFileSize_ > 0)
        plan.offset = lastFileSize_;
    else
        plan.afresh = mode == LoadMode::File;
    // An archive's first line must not be remembered, or the next refresh would take the current
    // protocol for replaced.
    if (mode != LoadMode::AddBackup)
        lastFirstLine_ = firstLine;
    return plan;
}

void ProtocolLoading::Read(const Plan& plan) {
    // Set before the reader is made, because its reports come on a thread of its own.
    started_ = SteadyNow();
    readerMode_ = plan.mode;
    const int serial = ++serial_;
    // The mode is cast by value, so `LoadMode` and `TLogLoadMode` must number the same modes
    // alike. The callbacks hold a copy of `serial`, so a late report still bears the number of its
    // own load.
    reader_ = std::make_unique<TLogReader>(TLogReader::Setup{
        .file = plan.file,
        .mode = static_cast<TLogLoadMode>(plan.mode),
        .offset = plan.offset,
        .protocol = &protocol_,
        .notify = reports_.notice,
        .finished = [this, serial](std::int64_t next, bool complete) { reports_.finished(serial, next, complete); },
        .progress = [this, serial](std::int64_t position,
                                   std::int64_t steps) { reports_.progress(serial, position, steps); }});
}

std::optional<ProtocolLoading::Finished> ProtocolLoading::End(int load, std::int64_t next) {
    if (!Current(load))
        return std::nullopt;
    Finished finished;
    // Taken before the reader goes, since the settings belong to it.
    finished.file = reader_ ? reader_->Settings().file : Path();
    reader_.reset();
    finished.seconds = std::chrono::duration<double>(SteadyNow() - started_).count();
    // The end of an archive says nothing about where the current protocol is to be read on.
    if (readerMode_ != LoadMode::AddBackup)
        lastFileSize_ = next;
    finished.next = std::exchange(deferred_, std::nullopt);
    // Either way `errors_` is empty afterwards, so the next load starts its own list.
    if (finished.next)
        errors_.clear();
    else
        finished.errors = std::exchange(errors_, {});
    return finished;
}

bool ProtocolLoading::StopReading() {
    if (!reader_)
        return false;
    // What it still reports is dropped.
    reader_.reset();
    // With the number raised, `Current` refuses reports of the stopped load that are still on
    // their way. A deferred request stays until `DropDeferred` or `Prepare`.
    ++serial_;
    return true;
}

void ProtocolLoading::Forget() {
    protocol_.jobs.Write().Clear();
    protocol_.spans.Clear();
    protocol_.sources.Clear();
    protocol_.partners.Clear();
    // A refresh after this starts at 0. The current file stays known.
    lastFileSize_ = 0;
    for (TBackupItem& backup : backups_)
        backup.loaded = false;
}

void ProtocolLoading::ListBackups(const Path& folder, std::string_view prefix) {
    // Reset first, so that a start from an earlier listing doesn't outlive a protocol that has no
    // readable time stamp.
    currentStart_ = {};
    if (const auto start = LineTimeStamp(FirstLineOf(defaultProtocol_)))
        currentStart_ = *start;
    std::vector<TBackupItem> listed = analysis::ListBackups(folder, prefix);
    // Archives are matched by file name; one that is no longer listed loses its mark.
    for (TBackupItem& item : listed)
        for (const TBackupItem& known : backups_)
            if (known.fileName == item.fileName)
                item.loaded = known.loaded;
    backups_ = std::move(listed);
}

bool ProtocolLoading::AnyBackupLoaded() const {
    return std::ranges::any_of(backups_, &TBackupItem::loaded);
}

std::string LoadedStatus(const Path& file, double seconds) {
    const FormatSettings& formats = Formats();
    // Rounded once, before the split, so that 1.999 becomes 200 hundredths and shows 2 and 00.
    const long long hundredths = std::llround(seconds * 100);
    std::string whole = std::to_string(hundredths / 100);
    // Goes from right to left, so an insertion doesn't shift the places still to come. 1234.567
    // seconds give 123457 hundredths and, with a comma and a point as separators, 1,234.57.
    for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3)
        whole.insert(static_cast<std::size_t>(at), 1, formats.thousandSeparator);
    const std::string shown = Format("%s%c%02d", whole, formats.decimalSeparator, static_cast<int>(hundredths % 100));
    // The number is finished text by now, so its placeholder in the translated message is changed
    // to one for a string.
    return Format(ReplaceAll(Tr("\"%s\" loaded (%.2ns)"), "%.2n", "%s"), file.string(), shown);
}

} // namespace qx5
