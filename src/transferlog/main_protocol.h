#pragma once

#include "common/events/odette_interface.h"
#include "common/settings/setting.h"
#include "transferlog/protocol_format.h"
#include "transferlog/protocol_writer.h"

#include <set>

namespace qx5 {

/// The period of an archive: 0 a year, 1 a quarter, anything else a month.
inline constexpr Setting<int> kBackupInterval{"Odette|Log|BackupInterval", 0};

/// Keeps "$LOG$\QX-Protocol.txt", and turns it into a compressed archive at the end of each period. A connection that
/// is open at that moment finishes in the old file, while new ones go to a temporary one. Main thread only.
class TQXMainProtocol {
public:
    /// Takes over what an earlier run has left, and archives it when it is of an earlier period.
    /// Throws when the file cannot be opened.
    void Open();
    /// Writes what is waiting. Later events are not recorded.
    void Close();

    /// Archives the file now, or as soon as its connections have ended.
    void BeginArchive();
    /// Compresses the archives that were made before the filter engine ran.
    void CompressDelayedArchives();

private:
    void Route(JobEvent event, std::string_view line);
    void TimerProc();
    void EndArchive();
    void MoveToArchive();
    void AdoptTemporaryFile() const;
    void DoArchiveGZip(const Path& archive);

    Path file_;
    std::optional<TQXProtocolWriter> mainWriter_;
    std::optional<TQXProtocolWriter> newWriter_; ///< while the old file waits for its connections
    std::set<ConnectionId> openConnections_;
    std::set<ConnectionId> oldConnections_; ///< those that it waits for
    DateTime nextArchiveDate_;
    std::vector<Path> delayedArchives_;
    ModuleRegistration module_;
};

TQXMainProtocol& QXMainProtocol();

} // namespace qx5
