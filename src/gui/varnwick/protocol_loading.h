#pragma once

#include "platform/clock.h"
#include "transferlog/analysis/log_reader.h"
#include "transferlog/analysis/protocol_files.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qx5 {

/// Which protocol the analyser reads and how: afresh, on from where the last load of a grown protocol ended, or an
/// archive added to what is loaded. It knows the protocol's archives and which of them are loaded, runs the reader
/// and keeps what it reported, with no widget: the window shows what it decides.
class ProtocolLoading {
public:
    enum class LoadMode { File, Refresh, AddBackup };

    /// Where the reader's reports go; each is called on the reader's thread with the load's serial number.
    struct Reports {
        analysis::TLoadNoticeSink notice;
        std::function<void(int load, std::int64_t next, bool complete)> finished;
        std::function<void(int load, std::int64_t position, std::int64_t steps)> progress;
    };

    ProtocolLoading(analysis::TLoadedProtocol& protocol, Path defaultProtocol, Reports reports);
    ~ProtocolLoading();

    /// A load that is asked for while one runs: the last request wins, and is loaded afresh once the running load
    /// has stopped. False where none runs.
    bool Defer(const Path& file);

    /// What a load is to do, as `Prepare` decided it.
    struct Plan {
        Path file;
        LoadMode mode = LoadMode::File;
        std::int64_t offset = 0;
        bool afresh = false; ///< what is loaded goes first
        bool exists = true;  ///< false: the file is missing, and the current file is none now
    };
    /// Decides how `file` (none: the current one) is read.
    Plan Prepare(LoadMode mode, Path file);
    /// Starts the reader on a prepared plan.
    void Read(const Plan& plan);

    /// How a load ended (`End`).
    struct Finished {
        Path file;
        double seconds = 0;
        std::optional<Path> next;        ///< a load asked for meanwhile
        std::vector<std::string> errors; ///< the faulty lines skipped; none when another load follows
    };
    /// The reader's end of the load `load`; none for a load that has been given up.
    std::optional<Finished> End(int load, std::int64_t next);
    /// A faulty line that the reader skipped.
    void NoteError(std::string text) { errors_.push_back(std::move(text)); }
    /// Whether `load` is the load that runs or ran last; a report of an earlier one is dropped.
    bool Current(int load) const { return load == serial_; }
    bool Loading() const { return reader_ != nullptr; }

    /// Gives the running load up; gives whether one ran.
    bool StopReading();
    /// Forgets what is loaded, archives included.
    void Forget();
    /// Forgets a load that waits for the running one.
    void DropDeferred() { deferred_.reset(); }

    /// Lists the archives of the protocol anew, keeping which are loaded.
    void ListBackups(const Path& folder, std::string_view prefix);
    std::vector<analysis::TBackupItem>& Backups() { return backups_; }
    const std::vector<analysis::TBackupItem>& Backups() const { return backups_; }
    bool AnyBackupLoaded() const;
    /// When the current protocol began; zero where it cannot be read.
    DateTime CurrentStart() const { return currentStart_; }

    const Path& CurrentFile() const { return currentFile_; }
    void ForgetCurrentFile() { currentFile_.clear(); }
    bool DefaultLoaded() const { return currentFile_ == defaultProtocol_; }
    const Path& DefaultProtocol() const { return defaultProtocol_; }
    /// The next archive added is the current file (a start that asked for the current protocol by its date).
    void SetCurrentOnAdd(bool on) { currentOnAdd_ = on; }

private:
    analysis::TLoadedProtocol& protocol_;
    Path defaultProtocol_;
    Reports reports_;
    Path currentFile_;
    std::int64_t lastFileSize_ = 0;
    std::string lastFirstLine_; ///< tells a replaced protocol from a grown one
    std::vector<analysis::TBackupItem> backups_;
    DateTime currentStart_;
    std::optional<Path> deferred_;
    std::vector<std::string> errors_;
    bool currentOnAdd_ = false;
    int serial_ = 0;
    LoadMode readerMode_ = LoadMode::File;
    SteadyTime started_{};
    // Last, so that it stops before what it reports to goes.
    std::unique_ptr<analysis::TLogReader> reader_;
};

/// What the status bar says of a finished load: the file and the seconds it took, with two decimals and the whole
/// seconds grouped by thousands.
std::string LoadedStatus(const Path& file, double seconds);

} // namespace qx5
